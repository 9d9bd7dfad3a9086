// The caps of what comes from the user's skin, each met by a file (or a size)
// just inside and just beyond it, so that a cap that moves or goes missing
// shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

struct ImageCase {
    const char* name;
    std::function<std::string()> bytes; // made when the case runs: some are megabytes
    std::uint32_t width, height;        // of the picture loaded, or 0 x 0: refused
    bool warns;                         // that the picture is beyond the cap
};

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
    if (c.warns) {
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(std::to_string(wh::kMaxBitmapPixels) + " pixels"), std::string::npos)
            << err;
    } else {
        EXPECT_EQ(err, "");
    }
}

// The narrowest picture of this width that holds more pixels than the cap.
constexpr std::uint32_t kRowsBeyondPixelCap = wh::kMaxBitmapPixels / 8192 + 1;
// Longer than one cairo surface may be.
constexpr std::uint32_t kLong = 40000;

INSTANTIATE_TEST_SUITE_P(
    Files, ImageFileLimits,
    testing::Values(
        ImageCase{"PngSmall", [] { return greyPng(3, 2); }, 3, 2, false},
        // 101 frames of 200 x 200.
        ImageCase{"PngFilmStrip", [] { return greyPng(200, 20200); }, 200, 20200, false},
        ImageCase{"PngLongerThanASurface", [] { return greyPng(1, kLong); }, 1, kLong, false},
        ImageCase{"PngWiderThanASurface", [] { return greyPng(kLong, 2); }, kLong, 2, false},
        ImageCase{"PngLongAndCutShort",
                  [] {
                      const std::string whole = greyPng(8, kLong);
                      return whole.substr(0, whole.size() / 2);
                  },
                  0, 0, false},
        ImageCase{"PngBeyondPixelCap", [] { return greyPng(8192, kRowsBeyondPixelCap); }, 0, 0,
                  true},
        ImageCase{"PngHeaderClaims12000Squared", [] { return pngHeaderOnly(12000, 12000); }, 0, 0,
                  true},
        ImageCase{"PngHeaderClaimsAllPixelsInALine",
                  [] { return pngHeaderOnly(wh::kMaxBitmapPixels + 1, 1); }, 0, 0, true},
        ImageCase{"PngHeaderClaimsZeroWidth", [] { return pngHeaderOnly(0, 1); }, 0, 0, false},
        ImageCase{"PngSignatureOnly", [] { return std::string("\x89PNG\r\n\x1a\n", 8); }, 0, 0,
                  false},
        ImageCase{"BmpFilmStrip", [] { return bmp(200, 20200); }, 200, 20200, false},
        ImageCase{"BmpLongerThanASurface", [] { return bmp(1, kLong); }, 1, kLong, false},
        ImageCase{"BmpBeyondPixelCap", [] { return bmp(8192, kRowsBeyondPixelCap); }, 0, 0, true}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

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

} // namespace
