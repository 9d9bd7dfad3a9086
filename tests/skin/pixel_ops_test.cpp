/*
 * Tests the pixel operations used on skin images: the two premultiply paths, applying an alpha
 * mask to an image and clearing a colour key. Expected values come from reference formulas
 * evaluated in double here, and the linear path is given tables built by Tables, shared through
 * one static instance. Each image sits in a buffer sized exactly to stride times height. The tests
 * also check that bytes outside the affected pixels, row padding included, stay as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "pixel_ops.h"

namespace {

using wh_skin::PixelView;

// The tables built from their definitions, in double, stored as float.
struct Tables {
    // gamma22[j] is (j * k) raised to the power 2.2, computed in double and narrowed to float;
    // entry 0 is set to 0.
    float gamma22[256];
    // boundary[j] is toLinear taken half a step below code j, at (j - 0.5) * k; entry 0 is set to
    // 0.
    float boundary[256];
    // Hands both tables, and k narrowed to float, to the library as one MaskTables value.
    wh_skin::MaskTables view() const { return {gamma22, boundary, static_cast<float>(k)}; }
    static constexpr double k = 0.003921568859368563;
    static double toLinear(double c) {
        return c <= 0.0404482362771082 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    Tables() {
        gamma22[0] = boundary[0] = 0;
        for (int j = 1; j < 256; ++j) {
            gamma22[j] = static_cast<float>(std::pow(j * k, 2.2));
            boundary[j] = static_cast<float>(toLinear((j - 0.5) * k));
        }
    }
};

// Built once on first use and shared by every test, so the tables are computed a single time.
const Tables& tables() {
    static const Tables t;
    return t;
}

// Checks all 65536 colour and alpha pairs against c * a / 255 rounded half up: for example c 1
// with a 128 gives 0.502, so 1, and c 255 with a 255 gives 255.
TEST(Premultiply, IntegerPathRoundsTheProduct) {
    for (int c = 0; c < 256; ++c)
        for (int a = 0; a < 256; ++a) {
            const int want = static_cast<int>(std::floor(c * a / 255.0 + 0.5));
            ASSERT_EQ(wh_skin::premultiplyInteger(static_cast<std::uint8_t>(c),
                                                  static_cast<std::uint8_t>(a)),
                      want)
                << "c " << c << " a " << a;
        }
}

// The linear path is the sRGB code nearest to code^2.2 scaled by alpha in
// linear light; only values within float noise of a code boundary may differ.
TEST(Premultiply, LinearPathIsTheNearestCode) {
    auto toSrgb = [](double x) {
        return x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    };
    int checked = 0;
    for (int c = 0; c < 256; ++c)
        for (int a = 0; a < 256; ++a) {
            const double linear = std::pow(c * Tables::k, 2.2) * a * Tables::k;
            const double code = toSrgb(linear) * 255;
            // Codes within 0.001 of a half step are skipped, since float and double may round them
            // to different sides; at least 60000 of the 65536 pairs must still be checked, so the
            // skip cannot hide a broken path.
            if (std::fabs(code - std::floor(code) - 0.5) < 1e-3) continue;
            ++checked;
            ASSERT_EQ(wh_skin::premultiplyLinear(static_cast<std::uint8_t>(c),
                                                 static_cast<std::uint8_t>(a), tables().view()),
                      static_cast<int>(std::lround(code)))
                << "c " << c << " a " << a;
        }
    EXPECT_GT(checked, 60000);
}

// At alpha 0 both paths must give 0; at alpha 255 only the integer path is required to return the
// colour unchanged.
TEST(Premultiply, MaskEnds) {
    for (std::int32_t format : {0, wh_skin::kPixelFormatLinear}) {
        for (int c : {0, 1, 77, 128, 254, 255}) {
            const auto byte = static_cast<std::uint8_t>(c);
            const auto opaque = format == 0
                                    ? wh_skin::premultiplyInteger(byte, 255)
                                    : wh_skin::premultiplyLinear(byte, 255, tables().view());
            const auto clear = format == 0 ? wh_skin::premultiplyInteger(byte, 0)
                                           : wh_skin::premultiplyLinear(byte, 0, tables().view());
            EXPECT_EQ(clear, 0) << "format " << format << " c " << c;
            if (format == 0) {
                EXPECT_EQ(opaque, c) << "c " << c;
            }
        }
    }
}

// An image of w x h pixels with a row stride, in a buffer of exactly that
// size, so a read or write past it is caught by the sanitizer build.
struct Image {
    std::vector<std::uint8_t> bytes;
    PixelView view;
    Image(std::uint32_t w, std::uint32_t h, std::int32_t stride, std::uint8_t fill) {
        // Only stride * h bytes are allocated, so the last row's padding ends exactly at the end
        // of the allocation.
        bytes.assign(static_cast<std::size_t>(stride) * h, fill);
        view = {bytes.data(), stride, w, h};
    }
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        // Address of pixel x in row y, at four bytes a pixel, with rows stepped by the stride in
        // bytes; x may reach into the row padding.
        return bytes.data() + static_cast<std::size_t>(y) * view.bytesPerRow + x * 4;
    }
};

// Image and mask sizes in pixels, with strides in bytes; a stride larger than 4 * width leaves
// padding pixels at the end of each row.
struct MaskCase {
    const char* name;
    std::uint32_t imageW, imageH;
    std::int32_t imageStride;
    std::uint32_t maskW, maskH;
    std::int32_t maskStride;
};

// Cases print as their names in test listings.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class MaskSizes : public testing::TestWithParam<MaskCase> {};

// Each pixel that both have is composited from its own mask pixel; every
// other image byte, and the padding at the row ends, stays as it was.
TEST_P(MaskSizes, AppliesWhereBothHavePixels) {
    const MaskCase& c = GetParam();
    for (std::int32_t format : {0, wh_skin::kPixelFormatLinear}) {
        // Image bytes start at 200 everywhere and mask bytes at 0xEE; byte 0 of each mask pixel is
        // then set to x*40 + y*7, for example 47 at pixel 1,1.
        Image image(c.imageW, c.imageH, c.imageStride, 200);
        Image mask(c.maskW, c.maskH, c.maskStride, 0xEE);
        for (std::uint32_t y = 0; y < c.maskH; ++y)
            for (std::uint32_t x = 0; x < c.maskW; ++x)
                mask.at(x, y)[0] = static_cast<std::uint8_t>(x * 40 + y * 7);
        wh_skin::applyMask(image.view, format, mask.view, tables().view());

        // Only the overlap of the two sizes is composited; every other image pixel must stay at
        // 200.
        const std::uint32_t w = std::min(c.imageW, c.maskW), h = std::min(c.imageH, c.maskH);
        for (std::uint32_t y = 0; y < c.imageH; ++y) {
            // Walks every pixel the stride holds, padding included, so that a write past the width
            // is detected.
            for (std::uint32_t x = 0; x * 4 < static_cast<std::uint32_t>(c.imageStride); ++x) {
                const std::uint8_t* p = image.at(x, y);
                if (x < w && y < h) {
                    // Alpha is 255 minus the mask's byte 0, so mask byte 47 gives alpha 208. Bytes
                    // 0 and 2 must be 200 premultiplied by that alpha through the path the format
                    // selects; byte 1 is not checked.
                    const auto a = static_cast<std::uint8_t>(255 - (x * 40 + y * 7));
                    const auto colour = format == 0
                                            ? wh_skin::premultiplyInteger(200, a)
                                            : wh_skin::premultiplyLinear(200, a, tables().view());
                    EXPECT_EQ(p[3], a) << c.name << " " << x << "," << y;
                    EXPECT_EQ(p[0], colour) << c.name << " " << x << "," << y;
                    EXPECT_EQ(p[2], colour);
                } else {
                    for (int i = 0; i < 4; ++i)
                        EXPECT_EQ(p[i], 200) << c.name << " untouched " << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MaskSizes,
                         testing::Values(MaskCase{"Same", 4, 3, 16, 4, 3, 16},
                                         MaskCase{"MaskNarrower", 5, 3, 20, 2, 3, 8},
                                         MaskCase{"MaskWider", 2, 3, 8, 6, 3, 24},
                                         MaskCase{"MaskShorter", 3, 4, 12, 3, 1, 12},
                                         MaskCase{"MaskTaller", 3, 2, 12, 3, 6, 12},
                                         MaskCase{"ImagePadded", 3, 3, 20, 3, 3, 12},
                                         MaskCase{"MaskPadded", 3, 3, 12, 3, 3, 32},
                                         MaskCase{"BothDiffer", 6, 2, 28, 3, 5, 16}),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                             return std::string(info.param.name);
                         });

// A mask with null pixels, whatever size it claims, must leave every image byte at its fill of 9.
TEST(Mask, BrokenViewsChangeNothing) {
    const PixelView broken[] = {
        {nullptr, 16, 4, 4}, // no pixels
        {nullptr, 0, 0, 0},
    };
    for (const PixelView& maskView : broken) {
        Image image(4, 4, 16, 9);
        wh_skin::applyMask(image.view, 0, maskView, tables().view());
        for (std::uint8_t b : image.bytes) ASSERT_EQ(b, 9);
    }
    // A stride shorter than the width, or negative, never reaches past a row.
    for (std::int32_t stride : {-16, 0, 3, 8}) {
        // The mask buffer holds max(stride, 1) * 4 zero bytes, so each composited pixel gets alpha
        // 255 from a mask byte of 0.
        std::vector<std::uint8_t> maskBytes(static_cast<std::size_t>(std::max(stride, 1)) * 4, 0);
        PixelView mask{maskBytes.data(), stride, 4, 4};
        Image image(4, 4, 16, 9);
        wh_skin::applyMask(image.view, 0, mask, tables().view());
        // Only stride / 4 columns are composited: stride 8 gives columns 0 and 1 in every row,
        // while strides 3, 0 and -16 touch none.
        const std::uint32_t touched = stride >= 4 ? static_cast<std::uint32_t>(stride) / 4 : 0;
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(image.at(x, y)[3], x < touched ? 255 : 9) << "stride " << stride;
    }
}

// A colour key position, and whether it lies inside the 3 x 3 image so that the key applies.
struct KeyCase {
    const char* name;
    std::int32_t x, y;
    bool applies;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ColourKey : public testing::TestWithParam<KeyCase> {};

TEST_P(ColourKey, ClearsEqualPixels) {
    // 3 x 3 pixels in rows of 4: the padding pixel holds the key colour too.
    Image image(3, 3, 16, 0);
    // other differs from key only in byte 2, so the comparison must look at every byte.
    const std::uint8_t key[4] = {10, 20, 30, 255}, other[4] = {10, 20, 31, 255};
    // A checkerboard of key and other that includes the padding column x = 3, so every inside
    // position chosen below holds the key colour.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            std::memcpy(image.at(x, y), (x + y) % 2 == 0 ? key : other, 4);
    wh_skin::applyColourKey(image.view, GetParam().x, GetParam().y);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const bool keyed = (x + y) % 2 == 0;
            const std::uint8_t* p = image.at(x, y);
            const std::uint8_t* was = keyed ? key : other;
            // When the position is inside, each key pixel within the width becomes all zero;
            // padding pixels and other pixels keep their bytes, and a position outside changes
            // nothing.
            const bool cleared = GetParam().applies && keyed && x < 3;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(p[i], cleared ? 0 : was[i])
                    << GetParam().name << " " << x << "," << y << " byte " << i;
        }
}

// Outside positions include the padding column, x 4 (whose byte offset 16 is the start of row 1),
// a row below the last, negatives and the int maximum.
INSTANTIATE_TEST_SUITE_P(
    Positions, ColourKey,
    testing::Values(KeyCase{"TopLeft", 0, 0, true}, KeyCase{"Inside", 1, 1, true},
                    KeyCase{"BottomRight", 2, 2, true}, KeyCase{"PastRowEnd", 3, 0, false},
                    KeyCase{"PastWidthIntoNextRow", 4, 0, false},
                    KeyCase{"BelowLastRow", 0, 3, false}, KeyCase{"NegativeY", 0, -1, false},
                    KeyCase{"NegativeX", -1, 0, false},
                    KeyCase{"Huge", 2147483647, 2147483647, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

} // namespace
