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
#include "skin_host_fakes.h"

namespace {

using skin_test::TempSkin;

void putBig32(std::string& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void chunk(std::string& png, const char* type, const std::string& data) {
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    png += typed;
    putBig32(png, crc32(typed));
}

// A complete, valid PNG of w x h black pixels (1-bit grey), its image data in
// stored deflate blocks, so that any decoder that is not stopped by the size
// would decode all of it.
std::string blackPng(std::uint32_t w, std::uint32_t h) {
    std::string header;
    putBig32(header, w);
    putBig32(header, h);
    header +=
        std::string("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, filter 0, no interlace

    const std::size_t rowBytes = 1 + (w + 7) / 8; // a filter byte, then the bits
    const std::size_t raw = rowBytes * h;
    std::string z("\x78\x01", 2);
    std::uint32_t a = 1, b = 0; // Adler-32 of zeros: a stays 1
    for (std::size_t done = 0; done < raw;) {
        const std::size_t n = std::min<std::size_t>(65535, raw - done);
        done += n;
        z += static_cast<char>(done == raw ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(n, '\0');
        b = static_cast<std::uint32_t>((b + n % 65521 * a) % 65521);
    }
    putBig32(z, (b << 16) | a);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

// Only the signature and a header that claims the size: the reported attack.
std::string pngHeaderOnly(std::uint32_t w, std::uint32_t h) {
    std::string header;
    putBig32(header, w);
    putBig32(header, h);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    return png + std::string(140 * 1024, '\0');
}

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
    bool loads;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ImageFileLimits : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageFileLimits, DecodedOnlyWithinTheCaps) {
    const ImageCase& c = GetParam();
    TempSkin skin("limits");
    skin.write("picture", c.bytes());
    const std::string path = (skin.dir / "picture").string();
    cairo_surface_t* surface = wh_host::loadImageSurface(path.c_str());
    EXPECT_EQ(surface != nullptr, c.loads) << c.name;
    if (surface) cairo_surface_destroy(surface);
}

constexpr std::uint32_t kSide = wh::kMaxBitmapSide;
// The narrowest picture of this width that holds more pixels than the cap.
constexpr std::uint32_t kRowsBeyondPixelCap = wh::kMaxBitmapPixels / 8192 + 1;

INSTANTIATE_TEST_SUITE_P(
    Files, ImageFileLimits,
    testing::Values(
        ImageCase{"PngSmall", [] { return blackPng(3, 2); }, true},
        ImageCase{"PngAtSideCap", [] { return blackPng(kSide, 1); }, true},
        ImageCase{"PngTallAtSideCap", [] { return blackPng(1, kSide); }, true},
        ImageCase{"PngBeyondSideCap", [] { return blackPng(kSide + 1, 1); }, false},
        ImageCase{"PngBeyondPixelCap", [] { return blackPng(8192, kRowsBeyondPixelCap); }, false},
        ImageCase{"PngHeaderClaims12000Squared", [] { return pngHeaderOnly(12000, 12000); }, false},
        ImageCase{"PngHeaderClaimsZeroWidth", [] { return pngHeaderOnly(0, 1); }, false},
        ImageCase{"PngSignatureOnly", [] { return std::string("\x89PNG\r\n\x1a\n", 8); }, false},
        ImageCase{"BmpAtSideCap", [] { return bmp(kSide, 1); }, true},
        ImageCase{"BmpBeyondSideCap", [] { return bmp(kSide + 1, 1); }, false},
        ImageCase{"BmpBeyondPixelCap", [] { return bmp(8192, kRowsBeyondPixelCap); }, false}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// Offscreen targets are bitmaps too.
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
