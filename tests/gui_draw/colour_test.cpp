// Colours from hex texts and 32-bit values, and the sRGB lookup tables.
#include <gtest/gtest.h>

#include <cmath>

#include "mp_drawing.h"

namespace {

using WhDrawing::Color;

constexpr float kF = 0.003921568859368563f; // 1/255 as float

// sRGB code to linear light, written out here as the reference.
float linearOf(int code) {
    const double c = code * 0.003921568859368563;
    return static_cast<float>(c <= 0.0404482362771082 ? c / 12.92
                                                      : std::pow((c + 0.055) / 1.055, 2.4));
}

struct HexCase {
    const wchar_t* text;
    int r, g, b; // expected sRGB codes
    float alpha;
};

void PrintTo(const HexCase& c, std::ostream* os) {
    for (const wchar_t* t = c.text; *t; ++t) *os << static_cast<char>(*t);
}

class HexColour : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexColour, ReadsCodesAndAlpha) {
    const HexCase& c = GetParam();
    const Color colour = Color::FromHexString(c.text);
    EXPECT_EQ(colour.r, linearOf(c.r));
    EXPECT_EQ(colour.g, linearOf(c.g));
    EXPECT_EQ(colour.b, linearOf(c.b));
    EXPECT_EQ(colour.a, c.alpha);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexColour,
    ::testing::Values(HexCase{L"FFFFFF", 255, 255, 255, 255 * kF},
                      HexCase{L"7F000000", 0, 0, 0, 127 * kF},
                      HexCase{L"", 0, 0, 0, 255 * kF},         // no digits: opaque black
                      HexCase{L"zz", 0, 0, 0, 255 * kF},       // no digits either
                      HexCase{L"FF0000", 255, 0, 0, 255 * kF}, // opaque red
                      HexCase{L"80FF0000", 255, 0, 0, 128 * kF},
                      HexCase{L"0x00FF00", 0, 255, 0, 0.0f},   // 8 characters: alpha from text
                      HexCase{L"0xFF00", 0, 255, 0, 255 * kF}, // 6 characters: opaque
                      HexCase{L"  ff8000", 255, 128, 0, 0.0f}, // blanks count as characters
                      HexCase{L"204080", 0x20, 0x40, 0x80, 255 * kF},
                      HexCase{L"c08040zz", 0xC0, 0x80, 0x40, 0.0f}, // digits stop at z
                      HexCase{L"12345678", 0x34, 0x56, 0x78, 0x12 * kF},
                      // More than 32 bits of digits: the low 32 bits are kept.
                      HexCase{L"AB12345678", 0x34, 0x56, 0x78, 0x12 * kF}));

TEST(ArgbColour, MatchesTheHexReader) {
    const std::uint32_t values[] = {0xFF000000u, 0x80FF8040u, 0x00123456u, 0xFFFFFFFFu};
    for (std::uint32_t v : values) {
        wchar_t text[16];
        std::swprintf(text, 16, L"%08X", v);
        const Color a = Color::FromArgb(v), b = Color::FromHexString(text);
        EXPECT_EQ(a.r, b.r) << std::hex << v;
        EXPECT_EQ(a.g, b.g) << std::hex << v;
        EXPECT_EQ(a.b, b.b) << std::hex << v;
        EXPECT_EQ(a.a, b.a) << std::hex << v;
    }
}

TEST(GammaTables, KnownEntries) {
    const auto& t = wh_sdk::gammaTables();
    EXPECT_EQ(t.srgbToLinear[0], 0.0f);
    EXPECT_EQ(t.gamma22ToLinear[0], 0.0f);
    EXPECT_EQ(t.srgbBoundary[0], 0.0f);
    EXPECT_NEAR(t.srgbToLinear[255], 1.0f, 1e-6f);
    EXPECT_NEAR(t.gamma22ToLinear[255], 1.0f, 1e-6f);
    EXPECT_EQ(t.srgbToLinear[1], static_cast<float>(0.003921568859368563 / 12.92));
    EXPECT_EQ(t.srgbBoundary[1], static_cast<float>(0.5 * 0.003921568859368563 / 12.92));
    // Published values of sRGB 128 and of 128/255 to the power 2.2.
    EXPECT_NEAR(t.srgbToLinear[128], 0.2158605f, 1e-6f);
    EXPECT_NEAR(t.gamma22ToLinear[128], 0.2195197f, 1e-6f);
}

TEST(GammaTables, BoundariesLieBetweenNeighbouringCodes) {
    const auto& t = wh_sdk::gammaTables();
    for (int j = 1; j < 256; ++j) {
        EXPECT_LT(t.srgbToLinear[j - 1], t.srgbToLinear[j]) << j;
        EXPECT_LT(t.gamma22ToLinear[j - 1], t.gamma22ToLinear[j]) << j;
        EXPECT_GT(t.srgbBoundary[j], t.srgbToLinear[j - 1]) << j;
        EXPECT_LT(t.srgbBoundary[j], t.srgbToLinear[j]) << j;
    }
}

} // namespace
