/*
 * Checks how ImageMetadata::SerialiseText reads its key-and-values text. Each parameterised case
 * gives a text and a function that edits the expected defaults, so a case spells out only what its
 * lines change. Apply builds those defaults by hand, lets the case alter them and compares field
 * by field through expectSame. A separate test shows that each SerialiseText call starts again
 * from the defaults rather than building on an earlier call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>

#include "image_metadata.h"

namespace {

// Compares every field on its own line, so a failing case names the field that differs, and the
// index for the padding and handle rect arrays, instead of reporting two whole structs unequal.
void expectSame(const ImageMetadata& got, const ImageMetadata& want) {
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.frameWidth, want.frameWidth);
    EXPECT_EQ(got.frameHeight, want.frameHeight);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.padding[i], want.padding[i]) << "padding " << i;
    EXPECT_EQ(got.handleRange[0], want.handleRange[0]);
    EXPECT_EQ(got.handleRange[1], want.handleRange[1]);
    EXPECT_EQ(got.responseMode, want.responseMode);
    EXPECT_EQ(got.lineEndLength, want.lineEndLength);
    EXPECT_EQ(got.transparentPixelX, want.transparentPixelX);
    EXPECT_EQ(got.transparentPixelY, want.transparentPixelY);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.handleRect[i], want.handleRect[i]) << "handle rect " << i;
    EXPECT_EQ(got.imageWidth, want.imageWidth);
    EXPECT_EQ(got.imageHeight, want.imageHeight);
}

// One parsing case: its printable name, the text given to SerialiseText, and an edit of the
// expected defaults; a null edit means the text must leave every field at its default.
struct MetaCase {
    const char* name;
    std::string text;
    std::function<void(ImageMetadata&)> expect; // changes from the defaults
};

// Cases print as their names in test listings.
void PrintTo(const MetaCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ImageMetadataLines : public testing::TestWithParam<MetaCase> {};

TEST_P(ImageMetadataLines, Apply) {
    ImageMetadata got;
    got.SerialiseText(GetParam().text);
    ImageMetadata want;
    // The values a freshly parsed text starts from: type 1, 10 x 10 frames, handle range 50 then
    // 0, -1 for the response mode and both transparent pixel coordinates, line end 5 and a handle
    // rect of 0, 0, 10, 10; padding and image size stay as a default-constructed ImageMetadata
    // holds them.
    want.type = 1;
    want.frameWidth = want.frameHeight = 10;
    want.handleRange[0] = 50;
    want.handleRange[1] = 0;
    want.responseMode = -1;
    want.lineEndLength = 5.0f;
    want.transparentPixelX = want.transparentPixelY = -1;
    want.handleRect[2] = want.handleRect[3] = 10.0f;
    // Null for cases whose text must change nothing, such as unknown keys, a wrong count of values
    // or a key written in another case.
    if (GetParam().expect) GetParam().expect(want);
    expectSame(got, want);
}

// Expected edits for the many cases that change only the response mode or only the type.
auto response(std::int32_t mode) {
    return [mode](ImageMetadata& m) { m.responseMode = mode; };
}
auto type(std::int32_t t) {
    return [t](ImageMetadata& m) { m.type = t; };
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ImageMetadataLines,
    testing::Values(
        MetaCase{"Empty", "", nullptr},
        MetaCase{"Several", "type button\nframe_size 40 20\npadding 1 2 3 4",
                 [](ImageMetadata& m) {
                     // The four padding values land rotated: text 1 2 3 4 gives slots 3, 4, 1, 2,
                     // with the last two values filling slots 0 and 1.
                     m.type = 2;
                     m.frameWidth = 40;
                     m.frameHeight = 20;
                     m.padding[0] = 3;
                     m.padding[1] = 4;
                     m.padding[2] = 1;
                     m.padding[3] = 2;
                 }},
        MetaCase{"TypeSlider", "type slider", type(0)},
        MetaCase{"TypeAnimated", "type slider\ntype animated", type(1)},
        MetaCase{"TypeKnob", "type bargraph\ntype knob", type(1)},
        MetaCase{"TypeBargraph", "type bargraph", type(3)},
        MetaCase{"TypeUnknownLeaves", "type slider\ntype Button\ntype dial", type(0)},
        MetaCase{"TypeNoValue", "type", nullptr},
        MetaCase{"KeyIsCaseSensitive", "Type button\nFRAME_SIZE 3 3", nullptr},
        MetaCase{"FrameSizeOneValueIgnored", "frame_size 40", nullptr},
        MetaCase{"FrameSizeCommas", "frame_size 40, 20",
                 [](ImageMetadata& m) {
                     m.frameWidth = 40;
                     m.frameHeight = 20;
                 }},
        MetaCase{"FrameSizeNotNumbers", "frame_size wide 7x",
                 [](ImageMetadata& m) {
                     // A value that is not a number reads as 0, while 7x keeps its leading digits,
                     // so the pair becomes 0 and 7.
                     m.frameWidth = 0;
                     m.frameHeight = 7;
                 }},
        MetaCase{"FrameSizeSaturates", "frame_size 99999999999 -99999999999",
                 [](ImageMetadata& m) {
                     // Values beyond the int range clamp to its ends instead of wrapping.
                     m.frameWidth = INT_MAX;
                     m.frameHeight = INT_MIN;
                 }},
        MetaCase{"PaddingThreeIgnored", "padding 1 2 3", nullptr},
        MetaCase{"HandleRangeSwapped", "handle_range 7 9",
                 [](ImageMetadata& m) {
                     // The two values are stored in reverse order: 7 9 gives handleRange[0] = 9
                     // and handleRange[1] = 7.
                     m.handleRange[0] = 9;
                     m.handleRange[1] = 7;
                 }},
        MetaCase{"Segment", "segment -1 2",
                 [](ImageMetadata& m) {
                     // segment fills the same two slots as handle_range, reversed in the same way.
                     m.handleRange[0] = 2;
                     m.handleRange[1] = -1;
                 }},
        MetaCase{"SegmentOneIgnored", "segment 1", nullptr},
        MetaCase{"ResponseHorizontal", "mouse_response horizontal", response(1)},
        MetaCase{"ResponseVertical", "mouse_response vertical", response(0)},
        MetaCase{"ResponseRotary", "mouse_response rotary", response(3)},
        MetaCase{"ResponseReverse", "mouse_response reverse", response(5)},
        MetaCase{"ResponseR", "mouse_response r", response(3)},
        MetaCase{"ResponseCircular", "orientation circular", response(2)},
        MetaCase{"ResponseStepped", "orientation stepped", response(4)},
        MetaCase{"TiledFalse", "tiled false", response(1)},
        MetaCase{"TiledTrue", "tiled true", response(0)},
        MetaCase{"ResponseUnknownLeaves", "tiled true\nmouse_response Horizontal", response(0)},
        MetaCase{"ResponseEmptyQuoted", "mouse_response \"\"", nullptr},
        MetaCase{"LineEnd", "line_end_length 12",
                 [](ImageMetadata& m) { m.lineEndLength = 12.0f; }},
        MetaCase{"SegmentCount", "segment_count -3",
                 [](ImageMetadata& m) { m.lineEndLength = -3.0f; }},
        MetaCase{"KeyPixelOneValueIgnored", "transparent_pixel 5", nullptr},
        MetaCase{"KeyPixel", "transparent_pixel 0 0",
                 [](ImageMetadata& m) { m.transparentPixelX = m.transparentPixelY = 0; }},
        MetaCase{"HandleRect", "handle_rect 1 2 3 4",
                 [](ImageMetadata& m) {
                     for (int i = 0; i < 4; ++i) m.handleRect[i] = static_cast<float>(i + 1);
                 }},
        MetaCase{"HandleRectThreeIgnored", "handle_rect 1 2 3", nullptr},
        MetaCase{"CrLfAndLastLine", "type button\r\nframe_size 3 4\r\nhandle_range 1 2",
                 [](ImageMetadata& m) {
                     // CR LF line ends are stripped, and the last line is applied even though no
                     // line end follows it.
                     m.type = 2;
                     m.frameWidth = 3;
                     m.frameHeight = 4;
                     m.handleRange[0] = 2;
                     m.handleRange[1] = 1;
                 }},
        // A lone CR is no line end: it is a blank inside the line.
        MetaCase{"LoneCr", "type button\rframe_size 3 4", type(2)},
        MetaCase{"LaterLineWins", "frame_size 1 2\nframe_size 5 6",
                 [](ImageMetadata& m) {
                     // When a key repeats, the values from the later line replace the earlier
                     // ones.
                     m.frameWidth = 5;
                     m.frameHeight = 6;
                 }},
        MetaCase{"UnknownKeysAndBlankLines", "\n\n  \nwidth 5\n# frame_size 1 1\n", nullptr}),
    [](const testing::TestParamInfo<MetaCase>& info) { return std::string(info.param.name); });

// The second call starts from the defaults: the type and transparent pixel set by the first text
// go back to 1 and -1, and imageWidth, set by hand between the calls, is cleared to 0, while
// frame_size 1 1 still applies.
TEST(ImageMetadata, SerialiseResetsEarlierValues) {
    ImageMetadata meta;
    meta.SerialiseText("type button\ntransparent_pixel 3 4");
    meta.imageWidth = 9;
    meta.SerialiseText("frame_size 1 1");
    EXPECT_EQ(meta.type, 1);
    EXPECT_EQ(meta.transparentPixelX, -1);
    EXPECT_EQ(meta.imageWidth, 0u);
    EXPECT_EQ(meta.frameWidth, 1);
}

} // namespace
