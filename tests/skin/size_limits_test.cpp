// The caps of what comes from the user's skin, each met by a file (or a size)
// just inside and just beyond it, so that a cap that moves or goes missing
// shows.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "bmp_image.h"
#include "gui_host.h"
#include "image_file.h"
#include "mp_limits.h"
#include "png_files.h"
#include "skin_host_fakes.h"

namespace {

using skin_test::TempSkin;

using wh_test::greyPng;
using wh_test::pngHeaderOnly;

// A complete 1-bit BMP of w x h pixels, its pixel rows all there.
std::string bmp(std::uint32_t w, std::uint32_t h) {
    const std::uint64_t rowBytes = (std::uint64_t{w} + 31) / 32 * 4;
    std::string b(54 + 8, '\0'); // the header, then a palette of two entries
    auto put32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, 54 + 8);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 1;
    b.append(static_cast<std::size_t>(rowBytes * h), '\0');
    return b;
}

// What standard error says of a picture that is not drawn.
enum class Warns { Nothing, BeyondCap, Damaged };

struct ImageCase {
    const char* name;
    std::function<std::string()> bytes; // made when the case runs: some are megabytes
    std::uint32_t width, height;        // of the picture loaded, or 0 x 0: refused
    Warns warns;
};

// The bytes with the byte at `at` (from the end when negative) changed.
std::string damaged(std::string bytes, std::ptrdiff_t at) {
    const std::size_t i =
        at < 0 ? bytes.size() - static_cast<std::size_t>(-at) : static_cast<std::size_t>(at);
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
}

void PrintTo(const ImageCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ImageFileLimits : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageFileLimits, DecodedOnlyWithinTheCaps) {
    const ImageCase& c = GetParam();
    TempSkin skin("limits");
    skin.write("picture", c.bytes());
    const std::string path = (skin.dir / "picture").string();
    wh_host::LoadedImage image;
    testing::internal::CaptureStderr();
    const bool loaded = wh_host::loadImageFile(path.c_str(), image);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, c.width > 0) << c.name;
    if (image.surface) {
        EXPECT_EQ(cairo_image_surface_get_width(image.surface), static_cast<int>(c.width));
        EXPECT_EQ(cairo_image_surface_get_height(image.surface), static_cast<int>(c.height));
        cairo_surface_destroy(image.surface);
    } else if (loaded) {
        EXPECT_GT(std::max(c.width, c.height), static_cast<std::uint32_t>(wh::kMaxBitmapSide));
        EXPECT_EQ(image.pixels.width, c.width);
        EXPECT_EQ(image.pixels.height, c.height);
        EXPECT_EQ(image.pixels.argb.size(), std::size_t{c.width} * c.height);
    }
    const bool beyondCap =
        err.find(std::to_string(wh::kMaxBitmapPixels) + " pixels") != std::string::npos;
    switch (c.warns) {
    case Warns::Nothing: EXPECT_EQ(err, ""); break;
    case Warns::BeyondCap: EXPECT_TRUE(beyondCap) << err; break;
    case Warns::Damaged: EXPECT_FALSE(beyondCap) << err; break;
    }
    if (c.warns != Warns::Nothing) {
        // One line that names the file.
        EXPECT_EQ(err.rfind("wh-host: skin image " + path + " ", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_NE(err.find("it is not drawn"), std::string::npos) << err;
    }
}

// The narrowest picture of this width that holds more pixels than the cap.
constexpr std::uint32_t kRowsBeyondPixelCap = wh::kMaxBitmapPixels / 8192 + 1;
// Longer than one cairo surface may be.
constexpr std::uint32_t kLong = 40000;

// Wider or longer than libpng's own limit of a million pixels a side.
constexpr std::uint32_t kBeyondAMillion = 1100000;

INSTANTIATE_TEST_SUITE_P(
    Files, ImageFileLimits,
    testing::Values(
        ImageCase{"PngSmall", [] { return greyPng(3, 2); }, 3, 2, Warns::Nothing},
        // 101 frames of 200 x 200.
        ImageCase{"PngFilmStrip", [] { return greyPng(200, 20200); }, 200, 20200, Warns::Nothing},
        ImageCase{"PngLongerThanASurface", [] { return greyPng(1, kLong); }, 1, kLong,
                  Warns::Nothing},
        ImageCase{"PngWiderThanASurface", [] { return greyPng(kLong, 2); }, kLong, 2,
                  Warns::Nothing},
        ImageCase{"PngLongerThanAMillion", [] { return greyPng(1, kBeyondAMillion); }, 1,
                  kBeyondAMillion, Warns::Nothing},
        ImageCase{"PngWiderThanAMillion", [] { return greyPng(kBeyondAMillion, 1); },
                  kBeyondAMillion, 1, Warns::Nothing},
        ImageCase{"PngLongAndCutShort",
                  [] {
                      const std::string whole = greyPng(8, kLong);
                      return whole.substr(0, whole.size() / 2);
                  },
                  0, 0, Warns::Damaged},
        ImageCase{"PngSmallAndCutShort", [] { return greyPng(3, 2).substr(0, 40); }, 0, 0,
                  Warns::Damaged},
        // The checksum of the pixel data (before IEND's 12 bytes) no longer fits.
        ImageCase{"PngDataDamaged", [] { return damaged(greyPng(3, 2), -14); }, 0, 0,
                  Warns::Damaged},
        ImageCase{"PngLongDataDamaged", [] { return damaged(greyPng(3, kLong), -14); }, 0, 0,
                  Warns::Damaged},
        ImageCase{"PngBeyondPixelCap", [] { return greyPng(8192, kRowsBeyondPixelCap); }, 0, 0,
                  Warns::BeyondCap},
        ImageCase{"PngHeaderClaims12000Squared", [] { return pngHeaderOnly(12000, 12000); }, 0, 0,
                  Warns::BeyondCap},
        ImageCase{"PngHeaderClaimsAllPixelsInALine",
                  [] { return pngHeaderOnly(wh::kMaxBitmapPixels + 1, 1); }, 0, 0,
                  Warns::BeyondCap},
        ImageCase{"PngHeaderClaimsZeroWidth", [] { return pngHeaderOnly(0, 1); }, 0, 0,
                  Warns::Damaged},
        ImageCase{"PngSignatureOnly", [] { return std::string("\x89PNG\r\n\x1a\n", 8); }, 0, 0,
                  Warns::Damaged},
        ImageCase{"Empty", [] { return std::string(); }, 0, 0, Warns::Damaged},
        ImageCase{"Text", [] { return std::string("not a picture\n"); }, 0, 0, Warns::Damaged},
        ImageCase{"BmpFilmStrip", [] { return bmp(200, 20200); }, 200, 20200, Warns::Nothing},
        ImageCase{"BmpLongerThanASurface", [] { return bmp(1, kLong); }, 1, kLong, Warns::Nothing},
        ImageCase{"BmpCutShort", [] { return bmp(40, 30).substr(0, 100); }, 0, 0, Warns::Damaged},
        ImageCase{"BmpHeaderCutShort", [] { return bmp(40, 30).substr(0, 20); }, 0, 0,
                  Warns::Damaged},
        // 7 bits a pixel: no such BMP.
        ImageCase{"BmpOfNoKnownDepth",
                  [] {
                      std::string b = bmp(40, 30);
                      b[28] = 7;
                      return b;
                  },
                  0, 0, Warns::Damaged},
        ImageCase{"BmpBeyondPixelCap", [] { return bmp(8192, kRowsBeyondPixelCap); }, 0, 0,
                  Warns::BeyondCap}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// A picture that is not drawn is said once, however often it is asked for.
TEST(ImageFileLimits, WarnsOnceForEachFile) {
    TempSkin skin("limits");
    skin.write("cut.png", greyPng(3, 2).substr(0, 40));
    skin.write("huge.png", pngHeaderOnly(12000, 12000));
    const std::string cut = (skin.dir / "cut.png").string();
    const std::string huge = (skin.dir / "huge.png").string();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        for (const std::string& path : {cut, huge}) {
            wh_host::LoadedImage image;
            EXPECT_FALSE(wh_host::loadImageFile(path.c_str(), image));
        }
    const std::string err = testing::internal::GetCapturedStderr();
    for (const std::string& path : {cut, huge}) {
        const std::size_t first = err.find("skin image " + path + " ");
        EXPECT_NE(first, std::string::npos) << err;
        EXPECT_EQ(err.find("skin image " + path + " ", first + 1), std::string::npos) << err;
    }
}

// A picture too long for one surface is decoded to the same pixel words.
TEST(ImageFileLimits, LongPngDecodesEveryRow) {
    TempSkin skin("limits");
    skin.write("long.png", greyPng(3, kLong, [](std::uint32_t x, std::uint32_t y) {
                   return (x + y) % 7 == 0;
               }));
    wh_host::LoadedImage image;
    ASSERT_TRUE(wh_host::loadImageFile((skin.dir / "long.png").string().c_str(), image));
    ASSERT_EQ(image.surface, nullptr);
    ASSERT_EQ(image.pixels.argb.size(), std::size_t{3} * kLong);
    for (std::uint32_t y = 0; y < kLong; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            ASSERT_EQ(image.pixels.argb[std::size_t{y} * 3 + x],
                      (x + y) % 7 == 0 ? 0xFFFFFFFFu : 0xFF000000u)
                << x << ", " << y;
}

// A bitmap longer than one surface draws as one would: whole and shrunk (in
// parts, each pixel painted once, opaque), and a frame of it at its size.
TEST(LongBitmap, DrawsWholeAndByFrame) {
    constexpr std::uint32_t kRows = 70000; // three surfaces long
    TempSkin skin("limits");
    // White above row 35000; below, black but for white bands of 10 rows from
    // row 40015 on, every 20 rows (so that the rows read when it is shrunk
    // 1000 times, about 40500 and on, lie inside them).
    skin.write("long.png", greyPng(2, kRows, [](std::uint32_t, std::uint32_t y) {
                   return (y < 35000) != (y >= 40005 && (y - 40005) / 10 % 2 == 1);
               }));
    auto* factory = new wh_host::CairoFactory();
    WhDrawing_API::IMpBitmap* bitmap = nullptr;
    ASSERT_EQ(factory->loadImage((skin.dir / "long.png").string().c_str(), &bitmap), wh::MP_OK);
    WhDrawing_API::MP1_SIZE_U size{};
    ASSERT_EQ(bitmap->getPixelSize(&size), wh::MP_OK);
    EXPECT_EQ(size.width, 2u);
    EXPECT_EQ(size.height, kRows);

    constexpr std::int32_t kNearest = WhDrawing_API::INTERPOLATION_NEAREST;
    constexpr std::int32_t kLinear = WhDrawing_API::INTERPOLATION_LINEAR;
    struct Case {
        const char* name;
        WhDrawing_API::MP1_RECT source;
        int rows;
        int firstBlack, firstWhiteAgain; // rows of the window
        std::int32_t interpolation;
    } cases[] = {
        // name, source, window rows, first black row, first white again, filter
        {"whole, nearest", {0, 0, 2, float(kRows)}, 70, 35, 40, kNearest},
        {"whole, linear", {0, 0, 2, float(kRows)}, 70, 35, 40, kLinear},
        {"a frame far down", {0, 40000, 2, 40020}, 20, 0, 15, kLinear},
        {"a frame where the white ends", {0, 34990, 2, 35010}, 20, 10, 20, kLinear},
    };
    for (const Case& c : cases) {
        cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, c.rows);
        auto* dc = new wh_host::CairoDeviceContext(factory, window, false);
        const WhDrawing_API::MP1_RECT dest{0, 0, 2, float(c.rows)};
        EXPECT_EQ(dc->drawBitmap(bitmap, &dest, 1, c.interpolation, &c.source), wh::MP_OK)
            << c.name;
        dc->release();
        cairo_surface_flush(window);
        const unsigned char* data = cairo_image_surface_get_data(window);
        const int stride = cairo_image_surface_get_stride(window);
        for (int y = 0; y < c.rows; ++y) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + y * stride, 4);
            const bool white = y < c.firstBlack || y >= c.firstWhiteAgain;
            EXPECT_EQ(pixel, white ? 0xFFFFFFFFu : 0xFF000000u) << c.name << ", row " << y;
        }
        cairo_surface_destroy(window);
    }
    bitmap->release();
    factory->release();
}

constexpr std::uint32_t kSide = wh::kMaxBitmapSide;

// Offscreen targets are bitmaps too: they keep the side cap.
TEST(OffscreenTargetLimits, WithinTheCapsOnly) {
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    auto* factory = new wh_host::CairoFactory();
    auto* dc = new wh_host::CairoDeviceContext(factory, window, false);
    struct Case {
        float width, height;
        bool made;
    } cases[] = {
        {float(kSide), 1, true},
        {1, float(kSide), true},
        {float(kSide) + 1, 1, false},
        {8192, float(kRowsBeyondPixelCap), false},
        {float(kSide), float(kSide), false},
    };
    for (const Case& c : cases) {
        WhDrawing_API::IMpBitmapRenderTarget* target = nullptr;
        const WhDrawing_API::MP1_SIZE size{c.width, c.height};
        EXPECT_EQ(dc->createOffscreenTarget(&size, &target) == wh::MP_OK, c.made)
            << c.width << " x " << c.height;
        EXPECT_EQ(target != nullptr, c.made);
        if (target) target->release();
    }
    dc->release();
    factory->release();
    cairo_surface_destroy(window);
}

// The host opens no resource file that a module would refuse to read.
TEST(ResourceFileLimits, HostAndModulesAgree) {
    TempSkin skin("limits");
    const std::size_t cap = static_cast<std::size_t>(wh::kMaxSkinTextBytes);
    skin.write("at_cap.txt", std::string(cap, 'x'));
    skin.write("beyond_cap.txt", std::string(cap + 1, 'x'));
    EXPECT_TRUE(wh_host::ProtectedFile::open(skin.dir / "at_cap.txt"));
    EXPECT_FALSE(wh_host::ProtectedFile::open(skin.dir / "beyond_cap.txt"));
}

#if defined(__SANITIZE_ADDRESS__)
#define WH_UNDER_ASAN 1
#endif

#ifndef WH_UNDER_ASAN
// Address space in use by this process, in bytes.
rlim_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * 4096;
}

struct PeakCase {
    const char* name;
    std::function<std::string()> bytes;
    std::size_t besides; // bytes that decoding may take besides the pixels
};

// In a process of its own: the picture at the pixel cap is made, then the
// address space is limited to what the README says its decoding takes (with
// 8 MiB for the allocator's rounding). Exits 0 when it decodes whole.
void decodeWithinItsFigure(const PeakCase& c) {
    TempSkin skin("peak");
    skin.write("picture", c.bytes());
    const std::string path = (skin.dir / "picture").string();
    constexpr auto kPixels = static_cast<rlim_t>(wh::kMaxBitmapPixels) * 4;
    const rlimit limit{addressSpaceInUse() + kPixels + c.besides + (8u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
    wh_host::LoadedImage image;
    if (!wh_host::loadImageFile(path.c_str(), image) || !image.surface) std::exit(1);
    std::exit(cairo_image_surface_get_width(image.surface) == 8192 ? 0 : 3);
}
#endif

// A picture at the cap takes its 256 MiB of pixels and little more: a PNG a
// few rows of libpng's (16 bytes a pixel of a row at most), a BMP its file.
TEST(ImageFileLimits, DecodingAtTheCapTakesThePixelsOnce) {
#ifdef WH_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing an allocation";
#else
    const PeakCase cases[] = {
        {"grey PNG", [] { return greyPng(8192, 8192); }, 16 * 8192},
        {"1-bit BMP", [] { return bmp(8192, 8192); }, 8192 / 8 * 8192 + 4096},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const PeakCase& c : cases)
        EXPECT_EXIT(decodeWithinItsFigure(c), ::testing::ExitedWithCode(0), "") << c.name;
#endif
}

} // namespace
