/*
 * Builds BMP files in memory and checks that the host's decoder and image loaders read them
 * correctly or refuse them. encode writes the fixed 5 x 3 picture of colourAt in a chosen Layout,
 * storing whatever raw value a callback gives for each pixel. The parameterised suites then run
 * decodeBmp on the bytes: BmpFormats compares every pixel with an expected ARGB value, BmpMasks
 * checks how bit-field masks map to channel bytes, and HostileBmp corrupts a valid 24-bit file and
 * expects a refusal with no pixels left behind. The last two tests go through loadImageFile to a
 * cairo surface and through CairoFactory on the skin folder's files.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bmp_image.h"
#include "cairo_drawing.h"
#include "image_file.h"
#include "mp_drawing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits little-endian, so 0x1234 at 0 gives b[0]=0x34 and b[1]=0x12; at + 1 must
// lie inside b.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
// Little-endian 32-bit store; at + 3 must lie inside b.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// The picture every encoding below carries: w x h, colour of (x, y) as
// 0xAARRGGBB (opaque unless the format has alpha).
constexpr std::uint32_t kW = 5, kH = 3;
std::uint32_t colourAt(std::uint32_t x, std::uint32_t y) {
    // Indexing by (x + 2 * y) % 4 shifts each row by two colours, so (1, 1) picks index 3,
    // 0xFF2040A0, and neighbouring rows differ.
    const std::uint32_t palette[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF2040A0};
    return palette[(x + 2 * y) % 4];
}

// Describes one BMP encoding; the setters return *this so a case can be built in one expression,
// such as Layout(40, 24).rows(true).
struct Layout {
    std::uint32_t headerSize;
    std::uint32_t bits;
    std::uint32_t compression = 0;
    bool topDown = false;
    std::vector<std::uint32_t> masks; // after the plain header or inside a later one
    bool palette = false;
    Layout(std::uint32_t header, std::uint32_t bitsPerPixel)
        : headerSize(header), bits(bitsPerPixel) {}
    Layout& rows(bool down) {
        topDown = down;
        return *this;
    }
    Layout& withPalette() {
        palette = true;
        return *this;
    }
    Layout& fields(std::uint32_t c, std::vector<std::uint32_t> m) {
        compression = c;
        masks = std::move(m);
        return *this;
    }
};

// Encodes colourAt as a BMP in the given layout (palette index = colour index).
Bytes encode(const Layout& l,
             const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& raw) {
    // Rows are padded to whole 32-bit words: at 24 bits 5 * 24 = 120 bits round up to 4 words, 16
    // bytes; at 1 bit the 5 bits still take 4 bytes.
    const std::size_t rowBytes = ((kW * l.bits + 31) / 32) * 4;
    // Only the 40-byte header gets separate space for masks after it; a larger header already has
    // room for them from offset 54.
    const std::size_t maskBytes = l.headerSize == 40 ? 4 * l.masks.size() : 0;
    // Room for every one of the 2^bits entries, 3 bytes each after the 12-byte core header and 4
    // otherwise, so 8 bits with a 40-byte header take 1024 bytes.
    const std::size_t paletteBytes =
        l.palette ? (std::size_t{1} << l.bits) * (l.headerSize == 12 ? 3 : 4) : 0;
    // For Layout(40, 24) this is 14 + 40 = 54, and the whole file is 54 + 16 * 3 = 102 bytes.
    const std::size_t offset = 14 + l.headerSize + maskBytes + paletteBytes;
    // Zero-filled, so row padding, unused palette entries and the fourth byte of each palette
    // entry stay 0, and the sub-byte packing below can OR bits in.
    Bytes b(offset + rowBytes * kH, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, static_cast<std::uint32_t>(offset));
    put32(b, 14, l.headerSize);
    // The 12-byte core header has 16-bit width, height, planes and bit count and no compression
    // field.
    if (l.headerSize == 12) {
        put16(b, 18, kW);
        put16(b, 20, kH);
        put16(b, 22, 1);
        put16(b, 24, l.bits);
    } else {
        put32(b, 18, kW);
        // A negative height marks top-down rows; -3 is stored as 0xFFFFFFFD.
        put32(b, 22, l.topDown ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(kH)) : kH);
        put16(b, 26, 1);
        put16(b, 28, l.bits);
        put32(b, 30, l.compression);
        // Offset 54 is right after a 40-byte header, and inside a 124-byte header it is where its
        // mask fields are, so one write serves both.
        for (std::size_t i = 0; i < l.masks.size(); ++i) put32(b, 54 + 4 * i, l.masks[i]);
    }
    if (l.palette) {
        // Entries are blue, green, red and go straight after the header, ahead of any masks.
        const std::size_t entry = l.headerSize == 12 ? 3 : 4;
        const std::size_t at = 14 + l.headerSize;
        // Only the colours that occur are filled: four, or two at one bit per pixel.
        for (std::uint32_t i = 0; i < 4 && i < (1u << l.bits); ++i) {
            const std::uint32_t c = colourAt(i, 0);
            b[at + i * entry] = c & 0xFF;
            b[at + i * entry + 1] = (c >> 8) & 0xFF;
            b[at + i * entry + 2] = (c >> 16) & 0xFF;
        }
    }
    for (std::uint32_t y = 0; y < kH; ++y) {
        // Bottom-up files store picture row 0 last: with kH = 3, y = 0 goes to file row 2.
        const std::uint32_t fileRow = l.topDown ? y : kH - 1 - y;
        const std::size_t row = offset + fileRow * rowBytes;
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::uint32_t v = raw(x, y);
            switch (l.bits) {
            // The leftmost pixel takes the most significant bit, x = 0 at bit 7; v must be 0 or 1
            // here.
            case 1: b[row + x / 8] |= static_cast<std::uint8_t>(v << (7 - x % 8)); break;
            // Even x goes in the high nibble, odd x in the low one.
            case 4: b[row + x / 2] |= static_cast<std::uint8_t>(v << (x % 2 ? 0 : 4)); break;
            case 8: b[row + x] = static_cast<std::uint8_t>(v); break;
            case 16: put16(b, row + 2 * x, v); break;
            case 24:
                b[row + 3 * x] = v & 0xFF;
                b[row + 3 * x + 1] = (v >> 8) & 0xFF;
                b[row + 3 * x + 2] = (v >> 16) & 0xFF;
                break;
            // All four bytes are stored, including whatever the raw value puts in the top one.
            case 32: put32(b, row + 4 * x, v); break;
            }
        }
    }
    return b;
}

// The same index as colourAt uses, so palette entry i decodes to colourAt of a pixel whose index
// is i.
std::uint32_t paletteIndex(std::uint32_t x, std::uint32_t y) { return (x + 2 * y) % 4; }

// raw gives the value encode stores for a pixel; expected gives the ARGB value decodeBmp must
// produce there.
struct FormatCase {
    const char* name;
    Layout layout;
    std::function<std::uint32_t(std::uint32_t, std::uint32_t)> raw;
    std::function<std::uint32_t(std::uint32_t, std::uint32_t)> expected;
};

// Cases print as their names in test listings.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class BmpFormats : public testing::TestWithParam<FormatCase> {};

// pixels.argb is checked row-major with the top row first, whatever the file's row order.
TEST_P(BmpFormats, Decode) {
    const FormatCase& c = GetParam();
    const Bytes bytes = encode(c.layout, c.raw);
    wh_host::BmpPixels pixels;
    ASSERT_TRUE(wh_host::decodeBmp(bytes.data(), bytes.size(), pixels)) << c.name;
    ASSERT_EQ(pixels.width, kW);
    ASSERT_EQ(pixels.height, kH);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x)
            EXPECT_EQ(pixels.argb[y * kW + x], c.expected(x, y))
                << c.name << " at " << x << "," << y << std::hex;
}

const auto kOpaque = [](std::uint32_t x, std::uint32_t y) { return colourAt(x, y); };
// A 24-bit pixel has no alpha byte, so the stored value drops it while kOpaque expects it back as
// 0xFF.
const auto kRgb24 = [](std::uint32_t x, std::uint32_t y) { return colourAt(x, y) & 0xFFFFFF; };
// Two-colour picture for one bit per pixel.
const auto kTwo = [](std::uint32_t x, std::uint32_t y) { return colourAt((x + 2 * y) % 2, 0); };

// Among these, Rgb16Plain555 has 16 bits and no masks, so 5-5-5 applies: 0x7C00 is every red bit
// and must decode as 0xFFFF0000, 0x7FFF as white.
INSTANTIATE_TEST_SUITE_P(
    Formats, BmpFormats,
    testing::Values(
        FormatCase{"Rgb24BottomUp", Layout(40, 24), kRgb24, kOpaque},
        FormatCase{"Rgb24TopDown", Layout(40, 24).rows(true), kRgb24, kOpaque},
        FormatCase{"CoreHeader24", Layout(12, 24), kRgb24, kOpaque},
        FormatCase{"Palette8", Layout(40, 8).withPalette(), paletteIndex, kOpaque},
        FormatCase{"Palette4", Layout(40, 4).withPalette(), paletteIndex, kOpaque},
        FormatCase{"CorePalette8", Layout(12, 8).withPalette(), paletteIndex, kOpaque},
        FormatCase{"Palette1", Layout(40, 1).withPalette(),
                   [](std::uint32_t x, std::uint32_t y) { return (x + 2 * y) % 2; }, kTwo},
        // The fourth byte of a plain 32-bit pixel is not alpha.
        FormatCase{"Rgb32IgnoresFourthByte", Layout(40, 32), kRgb24, kOpaque},
        FormatCase{"Rgb32FourthByteSet", Layout(40, 32),
                   [](std::uint32_t x, std::uint32_t y) {
                       // 0x12 in the top byte must not reach the decoded alpha; the expected
                       // colour stays opaque.
                       return (colourAt(x, y) & 0xFFFFFF) | 0x12000000;
                   },
                   kOpaque},
        FormatCase{"Bitfields565", Layout(40, 16).fields(3, {0xF800, 0x07E0, 0x001F}),
                   [](std::uint32_t x, std::uint32_t y) {
                       const std::uint32_t c = colourAt(x, y);
                       // Packs the top 5, 6 and 5 bits of red, green and blue as 5-6-5; 0xFF2040A0
                       // gives red 4, green 16, blue 20.
                       return (((c >> 16) & 0xFF) >> 3 << 11) | (((c >> 8) & 0xFF) >> 2 << 5) |
                              ((c & 0xFF) >> 3);
                   },
                   [](std::uint32_t x, std::uint32_t y) {
                       // Each channel scaled back from its field width with rounding.
                       const std::uint32_t c = colourAt(x, y);
                       auto back = [](std::uint32_t v, std::uint32_t bits) {
                           const std::uint32_t max = (1u << bits) - 1;
                           // Scales a field back to 0..255 with rounding: red 4 in 5 bits gives (4
                           // * 255 + 15) / 31 = 33, 0x21.
                           return (v * 255 + max / 2) / max;
                       };
                       return 0xFF000000u | (back(((c >> 16) & 0xFF) >> 3, 5) << 16) |
                              (back(((c >> 8) & 0xFF) >> 2, 6) << 8) | back((c & 0xFF) >> 3, 5);
                   }},
        FormatCase{
            "Rgb16Plain555", Layout(40, 16),
            [](std::uint32_t x, std::uint32_t) { return x % 2 ? 0x7FFFu : 0x7C00u; },
            [](std::uint32_t x, std::uint32_t) { return x % 2 ? 0xFFFFFFFFu : 0xFFFF0000u; }},
        // A later header with an alpha mask: colours come out premultiplied.
        FormatCase{
            "V5Alpha", Layout(124, 32).fields(3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
            [](std::uint32_t x, std::uint32_t) { return (x * 60u) << 24 | 0xFF8000u; },
            [](std::uint32_t x, std::uint32_t) {
                // Alpha is x * 60, 0 to 240, over colour 0xFF8000; red premultiplies to a itself
                // and blue to 0.
                const std::uint32_t a = x * 60;
                // For x = 2, a = 120: green (128 * 120 + 127) / 255 = 60, so the pixel is
                // 0x78783C00.
                return a << 24 | ((255 * a + 127) / 255) << 16 | ((128 * a + 127) / 255) << 8;
            }}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Bit-field masks, also with gaps (invalid, but in files all the same): the
// channel reads 0 with none of its bits set, 255 with all, at least half with
// its top bit alone and at most half without it, and never touches the other
// channels of the pixel.
struct MaskCase {
    const char* name;
    std::uint32_t bits; // 16 or 32 per pixel
    int channel;        // 0 red, 1 green, 2 blue, 3 alpha
    std::uint32_t mask;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class BmpMasks : public testing::TestWithParam<MaskCase> {};

TEST_P(BmpMasks, ChannelStaysInItsByte) {
    const MaskCase& c = GetParam();
    const std::uint32_t m = c.mask;
    // Scans down from bit 31 to the highest set bit of m; this needs m nonzero, as in every case
    // below.
    std::uint32_t top = 0x80000000u;
    while (!(m & top)) top >>= 1;
    // All mask bits, none, the top one alone, all but the top one, the complement, and all ones;
    // for RedByte top is 0x00800000 and m & ~top is 0x007F0000.
    const std::uint32_t raws[] = {m, 0, top, m & ~top, ~m, 0xFFFFFFFFu};
    constexpr std::size_t kRaws = sizeof raws / sizeof raws[0];
    // Cycles the six values in row-major pixel order, the same order as index i in the checks
    // below.
    auto raw = [&](std::uint32_t x, std::uint32_t y) { return raws[(x + kW * y) % kRaws]; };

    // The other channels have no bits: colour 0, alpha opaque unless it is tested.
    std::vector<std::uint32_t> masks(c.channel == 3 ? 4 : 3, 0);
    // Every other channel gets an empty mask, so its byte has nothing to read.
    masks[static_cast<std::size_t>(c.channel)] = m;
    // The 40-byte header takes three masks after it; an alpha mask needs the 124-byte header,
    // where four masks fit inside it.
    const Bytes bytes = encode(Layout(c.channel == 3 ? 124 : 40, c.bits).fields(3, masks), raw);
    wh_host::BmpPixels pixels;
    ASSERT_TRUE(wh_host::decodeBmp(bytes.data(), bytes.size(), pixels)) << c.name;

    // Red sits in bits 16-23, green 8-15, blue 0-7 and alpha 24-31 of the ARGB value.
    const int byteShift = c.channel == 3 ? 24 : 16 - 8 * c.channel;
    // Testing a colour channel leaves alpha opaque and the other colours 0; testing alpha leaves
    // all colours 0.
    const std::uint32_t others = c.channel == 3 ? 0u : 0xFF000000u;
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        // The bits of the mask actually stored, cut to 16 bits at 16 bits per pixel since encode
        // keeps only the low half; for BlueSpanningTheWord16, ~m gives 0.
        const std::uint32_t v = raws[i % kRaws] & m & (c.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu);
        const std::uint32_t pixel = pixels.argb[i];
        const std::uint32_t value = (pixel >> byteShift) & 0xFF;
        EXPECT_EQ(pixel & ~(0xFFu << byteShift), others) << c.name << " pixel " << i << std::hex;
        // The complement and all-ones values reduce to 0 or m, so they are bounded too; the order
        // decides overlaps, so BlueOneBit with m equal to top expects 255, and there m & ~top is 0
        // and expects 0.
        const bool inRange = v == m            ? value == 255
                             : v == 0          ? value == 0
                             : v == top        ? value >= 128
                             : v == (m & ~top) ? value <= 128
                                               : true;
        EXPECT_TRUE(inRange) << c.name << " pixel " << i << ": " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, BmpMasks,
                         testing::Values(MaskCase{"RedByte", 32, 0, 0x00FF0000},
                                         MaskCase{"Green565", 16, 1, 0x07E0},
                                         MaskCase{"RedWithAGap", 32, 0, 0x00F0F000},
                                         MaskCase{"GreenScattered", 32, 1, 0x0000A5A5},
                                         MaskCase{"BlueAlternateBits", 32, 2, 0x55555555},
                                         MaskCase{"BlueOneBit", 32, 2, 0x00000100},
                                         MaskCase{"RedAllBits", 32, 0, 0xFFFFFFFF},
                                         MaskCase{"RedTopBitAndBottomBit", 32, 0, 0x80000001},
                                         MaskCase{"GreenWithAGap16", 16, 1, 0x0F0F},
                                         MaskCase{"BlueSpanningTheWord16", 16, 2, 0x8001},
                                         MaskCase{"AlphaWithAGap", 32, 3, 0xF00F0000},
                                         MaskCase{"AlphaScattered", 32, 3, 0x11111111}),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                             return std::string(info.param.name);
                         });

// spoil corrupts a valid 24-bit 5 x 3 file of 102 bytes.
struct HostileCase {
    const char* name;
    std::function<void(Bytes&)> spoil;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class HostileBmp : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileBmp, Refused) {
    Bytes bytes = encode(Layout(40, 24), kRgb24);
    GetParam().spoil(bytes);
    wh_host::BmpPixels pixels;
    EXPECT_FALSE(wh_host::decodeBmp(bytes.data(), bytes.size(), pixels)) << GetParam().name;
    // A refused file must leave no pixels in the output.
    EXPECT_TRUE(pixels.argb.empty());
}

// At 30 bytes the file ends inside the info header; TruncatedPixels leaves 101 of the 102 bytes;
// 32 bits per pixel would need rows of 20 bytes, 60 in all, where only 48 exist.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileBmp,
    testing::Values(HostileCase{"Empty", [](Bytes& b) { b.clear(); }},
                    HostileCase{"MagicOnly", [](Bytes& b) { b.resize(2); }},
                    HostileCase{"NotBmp", [](Bytes& b) { b[0] = 0x89; }},
                    HostileCase{"TruncatedHeader", [](Bytes& b) { b.resize(30); }},
                    HostileCase{"TruncatedPixels", [](Bytes& b) { b.pop_back(); }},
                    HostileCase{"HeaderSizeBeyondFile", [](Bytes& b) { put32(b, 14, 0x7FFFFFFF); }},
                    HostileCase{"UnknownHeaderSize", [](Bytes& b) { put32(b, 14, 20); }},
                    HostileCase{"DataOffsetBeyondFile", [](Bytes& b) { put32(b, 10, 0xFFFFFFF0); }},
                    HostileCase{"ZeroWidth", [](Bytes& b) { put32(b, 18, 0); }},
                    HostileCase{"NegativeWidth", [](Bytes& b) { put32(b, 18, 0xFFFFFFFB); }},
                    HostileCase{"HugeSides",
                                [](Bytes& b) {
                                    // Both sides at the largest positive 32-bit value while the
                                    // file still holds only 48 pixel bytes.
                                    put32(b, 18, 0x7FFFFFFF);
                                    put32(b, 22, 0x7FFFFFFF);
                                }},
                    HostileCase{"TooManyPixels",
                                [](Bytes& b) {
                                    // 16384 x 16384 is 268435456 pixels.
                                    put32(b, 18, 16384);
                                    put32(b, 22, 16384);
                                }},
                    HostileCase{"MinHeight", [](Bytes& b) { put32(b, 22, 0x80000000); }},
                    HostileCase{"TwoBits", [](Bytes& b) { put16(b, 28, 2); }},
                    HostileCase{"ThirtyTwoBitsInShortFile", [](Bytes& b) { put16(b, 28, 32); }},
                    HostileCase{"RunLength", [](Bytes& b) { put32(b, 30, 1); }},
                    HostileCase{"Planes", [](Bytes& b) { put16(b, 26, 2); }},
                    HostileCase{"PaletteBeyondFile",
                                [](Bytes& b) {
                                    // Eight bits per pixel need a 1024-byte palette from offset
                                    // 54, but the file is cut to 60 bytes.
                                    put16(b, 28, 8);
                                    b.resize(60);
                                }}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(BmpSurface, LoadsFileAndRefusesOthers) {
    // A random suffix keeps concurrent runs out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) /
        ("wh_bmp_image_test_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const Bytes& bytes) {
        // The stream is a temporary, so it is flushed and closed before the path is returned and
        // loaded.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    };
    const std::string good = write("good.bmp", encode(Layout(40, 24), kRgb24));
    wh_host::LoadedImage image;
    ASSERT_TRUE(wh_host::loadImageFile(good.c_str(), image));
    cairo_surface_t* s = image.surface;
    ASSERT_NE(s, nullptr);
    // Pixels are compared as native 32-bit ARGB words; with every colour opaque, premultiplication
    // changes nothing.
    EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(cairo_image_surface_get_width(s), static_cast<int>(kW));
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            std::uint32_t v;
            std::memcpy(&v, data + y * stride + 4 * x, 4);
            EXPECT_EQ(v, colourAt(x, y));
        }
    // The test takes the surface from image and destroys it.
    cairo_surface_destroy(s);

    Bytes truncated = encode(Layout(40, 24), kRgb24);
    truncated.resize(truncated.size() / 2);
    // A half file, a file with a PNG signature, an empty file, an absent file and an empty path
    // must all fail.
    for (const std::string& path :
         {write("half.bmp", truncated), write("png.bmp", Bytes{0x89, 'P', 'N', 'G'}),
          write("empty.bmp", Bytes{}), (dir / "absent.bmp").string(), std::string()})
        EXPECT_FALSE(wh_host::loadImageFile(path.c_str(), image)) << path;
    EXPECT_FALSE(wh_host::loadImageFile(nullptr, image));
    // After the failed loads, image holds no surface.
    EXPECT_EQ(image.surface, nullptr);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// The skin folder's pictures through the stand-in drawing factory.
TEST(CairoFactoryImages, LoadsBmpAndPng) {
    // Each case names a skin file, its size and one expected pixel.
    struct Case {
        const char* file;
        std::uint32_t width, height;
        std::uint32_t x, y, argb;
    } cases[] = {
        {"button.bmp", 4, 3, 0, 0, 0xFFC86400}, // rows are stored bottom-up
        {"button.bmp", 4, 3, 3, 2, 0xFFC88264},      {"lonely.bmp", 2, 2, 1, 1, 0xFF010203},
        {"button_mask.bmp", 4, 3, 1, 0, 0xFF404040}, {"knob.png", 4, 2, 1, 1, 0xFF3246C8},
    };
    // Created with new and given back through release() at the end, not deleted.
    auto* factory = new wh_host::CairoFactory();
    for (const Case& c : cases) {
        const std::string path = std::string(WH_SKIN_DIR) + "/" + c.file;
        WhDrawing::Bitmap bitmap;
        ASSERT_EQ(factory->loadImage(path.c_str(), bitmap.put()), wh::MP_OK) << c.file;
        const WhDrawing_API::MP1_SIZE_U size = bitmap.GetSize();
        EXPECT_EQ(size.width, c.width) << c.file;
        EXPECT_EQ(size.height, c.height) << c.file;
        const WhDrawing::BitmapPixels pixels = bitmap.lockPixels(WhDrawing_API::LOCK_READ);
        ASSERT_TRUE(pixels);
        std::uint32_t v;
        // Rows are bytesPerRow apart and pixels 4 bytes each within a row.
        std::memcpy(&v, pixels.getAddress() + c.y * pixels.getBytesPerRow() + 4 * c.x, 4);
        EXPECT_EQ(v, c.argb) << c.file << std::hex;
    }
    for (const char* bad : {"absent.bmp", "global.txt", ""}) {
        WhDrawing::Bitmap bitmap;
        // An empty name gives an empty path, not the skin folder.
        const std::string path = *bad ? std::string(WH_SKIN_DIR) + "/" + bad : std::string();
        EXPECT_NE(factory->loadImage(path.c_str(), bitmap.put()), wh::MP_OK) << bad;
        // A failed load leaves the bitmap empty.
        EXPECT_FALSE(bitmap);
    }
    factory->release();
}

} // namespace
