/*
 * Checks how SkinMetadata reads a global.txt text into FontMetadata entries, and how an entry
 * computes its legacy vertical offset. Each key case parses one category followed by a few lines.
 * It compares every field with the parsed defaults as changed by the case's expectation, so a case
 * states only what its lines alter. Further tests cover category lines, the fallback entry for
 * unknown styles, reparsing, and offset adjustment with saturation.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "font_metadata.h"

namespace {

using Families = std::vector<std::string>;

// The defaults of a parsed entry.
FontMetadata parsedDefaults(const std::string& category) {
    // The values a category gets when its lines set nothing; the fallback from getFont differs in
    // family and colour, as CategoriesAndTheDefault shows.
    FontMetadata f;
    f.category = category;
    f.fontFamilies = {"Verdana"};
    f.flags = 0;
    f.size = 12;
    f.bodyHeight = -1.0f;
    f.heightIsCapHeight = false;
    f.pixelWidth = 8;
    f.pixelHeight = 12;
    f.color = 0xFFFFFFFF;
    f.backgroundColor = 0;
    f.verticalOffset = 0;
    f.legacy = true;
    f.wordWrapping = 1;
    f.paragraphAlignment = 0;
    return f;
}

// Compares field by field, so a failure names the field that differs.
void expectSame(const FontMetadata& got, const FontMetadata& want) {
    EXPECT_EQ(got.category, want.category);
    EXPECT_EQ(got.fontFamilies, want.fontFamilies);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.bodyHeight, want.bodyHeight);
    EXPECT_EQ(got.heightIsCapHeight, want.heightIsCapHeight);
    EXPECT_EQ(got.pixelWidth, want.pixelWidth);
    EXPECT_EQ(got.pixelHeight, want.pixelHeight);
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.backgroundColor, want.backgroundColor);
    EXPECT_EQ(got.verticalOffset, want.verticalOffset);
    EXPECT_EQ(got.legacy, want.legacy);
    EXPECT_EQ(got.wordWrapping, want.wordWrapping);
    EXPECT_EQ(got.paragraphAlignment, want.paragraphAlignment);
}

struct FontCase {
    const char* name;
    std::string lines; // after "FONT_CATEGORY Style\n"
    // Changes the defaults to what the lines should give; null means the lines change nothing.
    std::function<void(FontMetadata&)> expect;
};

// Cases print as their names in test listings.
void PrintTo(const FontCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class FontMetadataKeys : public testing::TestWithParam<FontCase> {};

TEST_P(FontMetadataKeys, Apply) {
    SkinMetadata skin("global.txt");
    // The category is written "Style" but stored lowercased, hence the expected "style".
    skin.SerialiseText("FONT_CATEGORY Style\n" + GetParam().lines);
    ASSERT_EQ(skin.entries().size(), 1u);
    FontMetadata want = parsedDefaults("style");
    if (GetParam().expect) GetParam().expect(want);
    expectSame(skin.entries()[0], want);
}

// Colours come out with the bytes of the written value reversed and the top byte made opaque:
// #0000FF gives 0xFFFF0000 and #123456 gives 0xFF563412. Decimal 255 reads as the same value as
// #0000FF, a hex value too large saturates to 0xFFFFFFFF, and a word or a negative number gives
// opaque black.
auto colour(std::uint32_t c) {
    return [c](FontMetadata& f) { f.color = c; };
}
auto flags(std::int32_t v) {
    return [v](FontMetadata& f) { f.flags = v; };
}
// Weight sets bold above 550 and light at 300 or 100, but 0 sets neither; weights, alignments and
// decorations OR into flags, so a later line never clears a bit already set.
constexpr std::int32_t kCentre = 0x08, kRight = 0x10, kUnderline = 0x40, kBold = 0x80,
                       kLight = 0x100, kItalic = 0x200;

// Keys match with case, so Font-Size and FONT-WEIGHT are ignored, while words such as Bold and
// Right are taken in any case. A number's leading digits are read and a unit such as px is
// dropped, a non-number size reads as 0, and an oversized one stops at INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Keys, FontMetadataKeys,
    testing::Values(
        FontCase{"NoKeys", "", nullptr},
        FontCase{"Families", "font-family Tahoma 'Times New Roman', Arial",
                 [](FontMetadata& f) {
                     // Families split on spaces and commas, with quotes keeping a name that holds
                     // spaces whole.
                     f.fontFamilies = {"Tahoma", "Times New Roman", "Arial"};
                 }},
        FontCase{"FamiliesAccumulate", "font-family A\nfont-family B",
                 [](FontMetadata& f) {
                     // Each font-family line adds to the list rather than replacing it, and the
                     // parsed default Verdana is dropped once any family is given.
                     f.fontFamilies = {"A", "B"};
                 }},
        FontCase{"FamilyNoValue", "font-family", nullptr},
        FontCase{"Size", "font-size 17", [](FontMetadata& f) { f.size = f.pixelHeight = 17; }},
        FontCase{"SizeThenPixelHeight", "font-size 17\nGDI_pixelHeight 20",
                 [](FontMetadata& f) {
                     // font-size sets both size and pixel height; a later GDI_pixelHeight
                     // overrides just the pixel height.
                     f.size = 17;
                     f.pixelHeight = 20;
                 }},
        FontCase{"PixelWidth", "GDI_pixelWidth 6px", [](FontMetadata& f) { f.pixelWidth = 6; }},
        FontCase{"SizeNotNumber", "font-size big",
                 [](FontMetadata& f) { f.size = f.pixelHeight = 0; }},
        FontCase{"SizeSaturates", "font-size 123456789012",
                 [](FontMetadata& f) { f.size = f.pixelHeight = INT_MAX; }},
        FontCase{"Offset", "vst3-vertical-offset -3",
                 [](FontMetadata& f) { f.verticalOffset = -3; }},
        FontCase{"LegacyOff", "legacy-vertical-offset 0",
                 [](FontMetadata& f) { f.legacy = false; }},
        FontCase{"LegacyOn", "legacy-vertical-offset 0\nlegacy-vertical-offset 2", nullptr},
        FontCase{"ColourHex", "font-color #0000FF", colour(0xFFFF0000)},
        FontCase{"ColourDecimal", "font-color 255", colour(0xFFFF0000)},
        FontCase{"ColourGreenStays", "font-color #00FF00", colour(0xFF00FF00)},
        FontCase{"ColourBgrToRgb", "font-color #123456", colour(0xFF563412)},
        // An eight-digit value: its top byte rotates onto the green byte.
        FontCase{"ColourTopByteJoinsGreen", "font-color #7F123456", colour(0xFF567F12)},
        FontCase{"ColourHexSaturates", "font-color #123456789", colour(0xFFFFFFFF)},
        FontCase{"ColourNotNumber", "font-color red", colour(0xFF000000)},
        FontCase{"ColourNegative", "font-color -5", colour(0xFF000000)},
        FontCase{"Background", "background-color #FF0000",
                 [](FontMetadata& f) { f.backgroundColor = 0xFF0000FF; }},
        FontCase{"WeightBoldWord", "font-weight Bold", flags(kBold)},
        FontCase{"WeightLightWord", "font-weight lighter", flags(kLight)},
        FontCase{"Weight600", "font-weight 600", flags(kBold)},
        FontCase{"Weight551", "font-weight 551", flags(kBold)},
        FontCase{"Weight550", "font-weight 550", nullptr},
        FontCase{"Weight400", "font-weight 400", nullptr},
        FontCase{"Weight301", "font-weight 301", nullptr},
        FontCase{"Weight300", "font-weight 300", flags(kLight)},
        FontCase{"Weight0", "font-weight 0", nullptr},
        FontCase{"WeightNormalWord", "font-weight normal", nullptr},
        FontCase{"WeightsAccumulate", "font-weight bold\nfont-weight 100", flags(kBold | kLight)},
        FontCase{"AlignRight", "text-align Right", flags(kRight)},
        FontCase{"AlignCentre", "text-align center", flags(kCentre)},
        FontCase{"AlignLeft", "text-align left", nullptr},
        FontCase{"AlignAccumulates", "text-align right\ntext-align left\ntext-align centre",
                 flags(kRight | kCentre)},
        FontCase{"Underline", "text-decoration underline", flags(kUnderline)},
        FontCase{"DecorationNone", "text-decoration none", nullptr},
        FontCase{"Italic", "font-style italic", flags(kItalic)},
        FontCase{"StyleNormal", "font-style normal", nullptr},
        FontCase{"KeysCaseSensitive", "Font-Size 30\nFONT-WEIGHT bold", nullptr},
        FontCase{"CrLf", "font-size 14\r\nfont-family Tahoma\r\n",
                 [](FontMetadata& f) {
                     // The trailing carriage returns are dropped from both the number and the
                     // family.
                     f.size = f.pixelHeight = 14;
                     f.fontFamilies = {"Tahoma"};
                 }},
        FontCase{"HighBytes", "font-family \xc3\x9c\xff\ntext-align \xff",
                 [](FontMetadata& f) { f.fontFamilies = {"\xc3\x9c\xff"}; }}),
    [](const testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

TEST(SkinMetadata, CategoriesAndTheDefault) {
    SkinMetadata skin("skin/global.txt");
    // FONT_CATEGORY lines start entries: lines before the first one are ignored, and a category
    // line without a name starts nothing.
    skin.SerialiseText(
        "font-size 40\n" // before any category: ignored
        "FONT_CATEGORY Small_Text\n"
        "FONT_CATEGORY\n" // no name: ignored
        "FONT_CATEGORY Big\n"
        "font-size 30\n"
        "font-family Arial\n");
    ASSERT_EQ(skin.entries().size(), 2u);
    expectSame(skin.entries()[0], parsedDefaults("small_text"));
    FontMetadata big = parsedDefaults("big");
    big.size = big.pixelHeight = 30;
    big.fontFamilies = {"Arial"};
    expectSame(skin.entries()[1], big);

    // Lookup ignores case: SMALL_TEXT finds the small_text entry.
    EXPECT_EQ(skin.getFont("SMALL_TEXT"), &skin.entries()[0]);
    EXPECT_EQ(skin.getFont("big"), &skin.entries()[1]);
    EXPECT_EQ(skin.path(), "skin/global.txt");

    // Any unmatched style, including one with a trailing space, gets the fallback entry named
    // default, Arial in opaque black; asking for "default" gives the same.
    FontMetadata fallback = parsedDefaults("default");
    fallback.fontFamilies = {"Arial"};
    fallback.color = 0xFF000000;
    for (const char* style : {"missing", "", "Big ", "default"})
        expectSame(*skin.getFont(style), fallback);
}

TEST(SkinMetadata, SerialiseForgetsEarlierEntries) {
    // Each SerialiseText call replaces the entries rather than adding to them.
    SkinMetadata skin;
    skin.SerialiseText("FONT_CATEGORY a\nFONT_CATEGORY b");
    skin.SerialiseText("FONT_CATEGORY c");
    ASSERT_EQ(skin.entries().size(), 1u);
    EXPECT_EQ(skin.entries()[0].category, "c");
}

TEST(FontMetadata, LegacyVerticalOffset) {
    struct Case {
        Families families;
        // pixelHeight and verticalOffset go in; offset is the expected result.
        std::int32_t pixelHeight, verticalOffset, offset;
    } cases[] = {
        {{"Arial"}, 24, 2, 1},
        {{"Arial"}, 19, 0, 0},
        {{"Arial"}, 40, 0, -2},
        {{"Arial"}, -40, 0, 2},
        {{"MS Sans Serif"}, 13, 0, -1},
        {{"MS Sans Serif"}, 14, 3, 1},
        {{"Verdana", "Arial"}, 24, 5, 5}, // only the first family counts
        {{"arial"}, 24, 5, 5},
        {{}, 24, 7, 7},
        {{"Arial"}, 20, INT_MAX, INT_MAX - 1},
        {{"Arial"}, -100, INT_MAX, INT_MAX}, // saturates instead of wrapping
        {{"MS Sans Serif"}, INT_MAX, INT_MIN, INT_MIN},
    };
    // Arial at 24 with offset 2 gives 1, at 40 with 0 gives -2 and at -40 gives 2, and MS Sans
    // Serif at 13 gives -1. Only a first family spelt exactly Arial or MS Sans Serif is adjusted,
    // so arial, Verdana first or no family return the stored offset. Results past the int range
    // stop at INT_MAX or INT_MIN.
    for (const Case& c : cases) {
        FontMetadata f;
        f.fontFamilies = c.families;
        f.pixelHeight = c.pixelHeight;
        f.verticalOffset = c.verticalOffset;
        EXPECT_EQ(f.getLegacyVerticalOffset(), c.offset)
            << (c.families.empty() ? "" : c.families[0]) << " " << c.pixelHeight;
    }
}

} // namespace
