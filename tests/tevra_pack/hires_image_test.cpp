// The hi-res image through the built module file, over the film strips of
// the test skin (frames of 100 x 100 pixels, frame k in colour k and numbered
// by k + 1 black squares; strip4.png holds 4 x 1 frames, sheet3x2.png 3 x 2;
// drawn by film_strips.py beside them):
// its exact drawing calls and Cairo renders, the layout from its pins, the
// vertical drag with its fine modifier, context items, tooltip and hover,
// and host values that cannot lay out or divide.
#include <climits>
#include <filesystem>
#include <fstream>
#include <limits>

#include "../support/scratch_dir.h"
#include "mp_string.h"
#include "pixel_probe.h"
#include "program_run.h"

namespace {

using namespace tevra_test;

// Pin indices in declaration order, from 0 to 12. They are passed to setText, setFloat and setInt,
// and to the readers of transmitted values.
enum Pin : int32 {
    ImageFile,
    AnimationPosition,
    MouseDown,
    FramesAcross,
    FramesDown,
    Scale,
    DragRange,
    FineFactor,
    Tooltip,
    ContextItems,
    ContextPick,
    FrameCount,
    Hover,
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// A pointer flag bit that asks for fine dragging. It is OR'ed with the first-button flag in the
// drag cases.
constexpr int32 kFine = 0x20000;

// The pins set first: the skin image name, the frames across and down, and the scale.
struct Layout {
    const wchar_t* image;
    int32 across, down;
    float scale;
};

// A module with its pins set in index order, as the host sets them, and
// arranged at the size it measures.
struct Image : DrawnModule {
    // By default a 4 x 1 strip at scale 1 and position 0. DragRange 200 and FineFactor 4 are set
    // after the layout, and a test may set other values afterwards.
    explicit Image(Layout layout = {L"strip4.png", 4, 1, 1}, float position = 0,
                   const DrawnOptions& options = skin())
        : DrawnModule(L"Tevra-Hi-Res Image", options) {
        module->setText(ImageFile, layout.image);
        module->setFloat(AnimationPosition, position);
        module->setInt(FramesAcross, layout.across);
        module->setInt(FramesDown, layout.down);
        module->setFloat(Scale, layout.scale);
        module->setFloat(DragRange, 200);
        module->setFloat(FineFactor, 4);
        // Measuring happens only after every pin is set, so the control is arranged at the size of
        // a frame of the final layout.
        const WhDrawing_API::MP1_SIZE size = measured();
        arrange(size.width, size.height);
    }
    static DrawnOptions skin() {
        DrawnOptions o;
        o.skinFolder = WH_SKIN_DIR;
        return o;
    }
    WhDrawing_API::MP1_SIZE measured() const {
        // Starts at -1,-1, so a measure that writes no size shows up as -1 rather than 0.
        WhDrawing_API::MP1_SIZE desired{-1, -1};
        gfx->measure({1000, 1000}, &desired);
        return desired;
    }
};

// The calls for one drawn frame. The clip is the control's rectangle, and a translation brings the
// chosen frame to the origin. The whole bitmap is then drawn, and the transform and clip are
// restored.
std::vector<std::string> framed(const std::string& translation, const std::string& bitmap,
                                const std::string& destination, const std::string& source) {
    return {"pushClip((0,0,100,100))",
            "getTransform()",
            "setTransform(1,0,0,1," + translation + ")",
            "drawBitmap(" + bitmap + "," + destination + ",1,1," + source + ")",
            "setTransform(1,0,0,1,0,0)",
            "popClip()"};
}

TEST(HiresImage, DrawsTheChosenFrameThroughATranslation) {
    const std::string strip = "bitmap(400x100)", sheet = "bitmap(300x200)";
    const std::vector<std::string> empty{"pushClip((0,0,100,100))", "popClip()"};
    struct Case {
        const char* what;
        Layout layout;
        float position;
        std::vector<std::string> calls;
    };
    // The expected frames fit round(position × (frames − 1)). For 0.5 of 4 frames, 1.5 rounds to
    // 2, so the translation is −200. On the 3 x 2 sheet, position 1 gives 5, which is column 2,
    // row 1, at −200,−100. On the strip, 1.5 gives 4.5, which rounds to 5 and lies past its last
    // frame. A position of −0.2 gives −0.6, which rounds to −1.
    const Case cases[] = {
        {"0.5 of 4 frames rounds to frame 2",
         {L"strip4.png", 4, 1, 1},
         0.5f,
         framed("-200,0", strip, "(0,0,400,100)", "(0,0,400,100)")},
        {"frame 0",
         {L"strip4.png", 4, 1, 1},
         0,
         framed("0,0", strip, "(0,0,400,100)", "(0,0,400,100)")},
        {"the last frame of a sheet: column 2, row 1",
         {L"sheet3x2.png", 3, 2, 1},
         1,
         framed("-200,-100", sheet, "(0,0,300,200)", "(0,0,300,200)")},
        {"1.5 picks frame 5, beyond the strip: not drawn", {L"strip4.png", 4, 1, 1}, 1.5f, empty},
        {"a negative position picks a frame before the first",
         {L"strip4.png", 4, 1, 1},
         -0.2f,
         empty},
        {"an infinite position", {L"strip4.png", 4, 1, 1}, kInf, empty},
        {"a position that is not a number shows nothing", {L"strip4.png", 4, 1, 1}, kNaN, empty},
        {"an image that cannot be loaded shows nothing", {L"missing.png", 4, 1, 1}, 0.5f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image m(c.layout, c.position);
        // Only the missing image case has no expected calls. It measures 0 x 0, so it is arranged
        // at 100 x 100 to show that just the clip pair is drawn.
        if (c.calls.empty()) {
            m.arrange(100, 100);
            EXPECT_EQ(m.calls(100, 100), empty);
        } else {
            EXPECT_EQ(m.calls(100, 100), c.calls);
        }
    }
    // At scale 2 the frames are 50 x 50 and the image is drawn at half size.
    Image half({L"strip4.png", 4, 1, 2}, 0.5f);
    const auto calls = half.calls(50, 50);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "pushClip((0,0,50,50))");
    EXPECT_EQ(calls[2], "setTransform(1,0,0,1,-100,0)");
    EXPECT_EQ(calls[3], "drawBitmap(bitmap(400x100),(0,0,200,50),1,1,(0,0,400,100))");
}

TEST(HiresImage, RendersOnlyTheChosenFrame) {
    // Frame k is numbered by k + 1 squares. Frame 2 therefore has black squares at x 12, 24 and
    // 36, and stays blue at 48. The 120 x 120 picture is larger than the 100 x 100 frame, so the
    // pixels at 105 test the clip.
    const Picture::Pixel blue{0, 0, 255, 255}, black{0, 0, 0, 255}, none{0, 0, 0, 0};
    {
        SCOPED_TRACE("frame 2 of the strip at scale 1");
        Image m({L"strip4.png", 4, 1, 1}, 0.5f);
        Picture p(120, 120);
        m.render(p);
        EXPECT_TRUE(near(p.at(50, 50), blue));
        EXPECT_TRUE(near(p.at(99, 99), blue));
        for (int x : {12, 24, 36}) EXPECT_TRUE(near(p.at(x, 12), black)) << "square at " << x;
        EXPECT_TRUE(near(p.at(48, 12), blue)) << "frame 2 has three squares";
        EXPECT_TRUE(near(p.at(105, 50), none)) << "the clip ends at the frame";
        EXPECT_TRUE(near(p.at(50, 105), none));
    }
    {
        SCOPED_TRACE("the same frame at half size");
        Image m({L"strip4.png", 4, 1, 2}, 0.5f);
        // Everything is halved: the first square moves from 12 to 6, and x 55 lies past the
        // 50-pixel frame.
        Picture p(60, 60);
        m.render(p);
        EXPECT_TRUE(near(p.at(30, 40), blue));
        EXPECT_TRUE(near(p.at(6, 6), black)) << "the first square, halved";
        EXPECT_TRUE(near(p.at(55, 20), none));
    }
    {
        SCOPED_TRACE("a frame beyond the image");
        Image m({L"strip4.png", 4, 1, 1}, 1.5f);
        Picture p(100, 100);
        m.render(p);
        for (int y : {0, 50, 99})
            for (int x : {0, 50, 99}) EXPECT_TRUE(near(p.at(x, y), none)) << x << "," << y;
    }
}

TEST(HiresImage, KeyedPixelsOfAStripShowWhatLiesBeneath) {
    // keyed_strip.png: magenta, its key colour, around a square of colour k.
    Image m({L"keyed_strip.png", 2, 1, 1}, 1);
    // The picture starts opaque black. The strip's magenta key pixels must leave that ground
    // showing, not magenta.
    Picture p(100, 100, {0, 0, 0, 255});
    m.render(p);
    EXPECT_TRUE(near(p.at(50, 50), {0, 255, 0, 255})) << "frame 1's square";
    for (int at : {5, 25, 75, 95})
        EXPECT_TRUE(near(p.at(at, at), {0, 0, 0, 255})) << "the ground, not the key, at " << at;
}

TEST(HiresImage, LayoutFollowsTheFramePins) {
    struct Case {
        const char* what;
        Layout first;
        // Then set by the host: FramesAcross, FramesDown, Scale.
        int32 across, down;
        float scale;
        std::vector<int32> frameCounts;
        float width, height; // measured afterwards
    };
    // For 2 x 1 of the strip, the count goes from 4 to 2 and each frame becomes 200 x 100. A zero,
    // negative or NaN value keeps the layout and sends no new count. In the overflow case,
    // FramesAcross 100000 first gives 100000. FramesDown 100000 then exceeds the int range and is
    // clamped to INT_MAX, while the frames shrink to 400/100000 by 100/100000.
    const Case cases[] = {
        {"strip", {L"strip4.png", 4, 1, 1}, 4, 1, 1, {4}, 100, 100},
        {"sheet", {L"sheet3x2.png", 3, 2, 1}, 3, 2, 1, {6}, 100, 100},
        {"scale 2 halves the frames", {L"strip4.png", 4, 1, 1}, 4, 1, 2, {4}, 50, 50},
        {"2 x 1 of the strip", {L"strip4.png", 4, 1, 1}, 2, 1, 1, {4, 2}, 200, 100},
        {"FramesAcross 0 keeps the layout", {L"strip4.png", 4, 1, 1}, 0, 1, 1, {4}, 100, 100},
        {"negative counts keep it", {L"strip4.png", 4, 1, 1}, -4, -1, 1, {4}, 100, 100},
        {"Scale 0 keeps it", {L"strip4.png", 4, 1, 1}, 4, 1, 0, {4}, 100, 100},
        {"a negative Scale keeps it", {L"strip4.png", 4, 1, 1}, 4, 1, -2, {4}, 100, 100},
        {"a NaN Scale keeps it", {L"strip4.png", 4, 1, 1}, 4, 1, kNaN, {4}, 100, 100},
        {"a product beyond the int range is clamped",
         {L"strip4.png", 4, 1, 1},
         100000,
         100000,
         1,
         {4, 100000, INT_MAX},
         0.004f,
         0.001f},
        {"no image: nothing is laid out", {L"missing.png", 4, 1, 1}, 4, 1, 1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image m(c.first);
        m.module->setInt(FramesAcross, c.across);
        m.module->setInt(FramesDown, c.down);
        m.module->setFloat(Scale, c.scale);
        EXPECT_EQ(m.ints(FrameCount), c.frameCounts);
        EXPECT_FLOAT_EQ(m.measured().width, c.width);
        EXPECT_FLOAT_EQ(m.measured().height, c.height);
    }
}

// Position 1 over the 4 laid-out frames stays frame 3, at −300, whatever FrameCount the host
// writes, even INT_MIN.
TEST(HiresImage, FramesAreChosenFromTheLayoutNotFromAFrameCountTheHostSets) {
    Image m({L"strip4.png", 4, 1, 1}, 1);
    m.module->setInt(FrameCount, 1);
    EXPECT_EQ(m.calls(100, 100).at(2), "setTransform(1,0,0,1,-300,0)");
    m.module->setInt(FrameCount, INT_MIN);
    EXPECT_EQ(m.calls(100, 100).at(2), "setTransform(1,0,0,1,-300,0)");
}

TEST(HiresImage, InfinitePositionsPickNoFrameInsideTheImage) {
    for (const float position : {kInf, -kInf}) {
        SCOPED_TRACE(position);
        Image m({L"strip4.png", 4, 1, 1}, position);
        Picture p(100, 100);
        m.render(p);
        // The control draws nothing at its centre, so the pixel's alpha stays 0.
        EXPECT_EQ(p.at(50, 50).a, 0);
    }
}

TEST(HiresImage, VerticalDragsMoveThePosition) {
    struct Move {
        float y;
        int32 flags;
    };
    struct Case {
        const char* what;
        float dragRange, fineFactor, start;
        float pressY;
        std::vector<Move> moves;
        std::vector<float> positions; // transmitted
    };
    const int32 first = wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON;
    // Each pixel moved up adds 1/DragRange, and only changed values are sent. From the press at y
    // 300, a move to 200 gives 0.5 and a move to 100 gives 1. At 0 the position is held at 1, so
    // nothing is sent, and at 400 it is held at 0. With the fine flag, 200 pixels give 200/200/4 =
    // 0.25. After the flag is released, the move at 100 takes a new anchor. The move at 50 then
    // adds 50/200 for 0.5. A NaN start drags from 0, so 100 pixels give 0.5.
    const Case cases[] = {
        {"200 pixels up reach 1, further up stays",
         200,
         4,
         0,
         300,
         {{200, first}, {100, first}, {0, first}, {400, first}},
         {0.5f, 1, 0}},
        {"x plays no part", 200, 4, 0.25f, 300, {{300, first}}, {}},
        {"the fine modifier: 200 pixels move by 0.25",
         200,
         4,
         0,
         300,
         {{300, first | kFine}, {100, first | kFine}},
         {0.25f}},
        {"releasing the modifier takes the anchor again: no jump",
         200,
         4,
         0,
         300,
         {{300, first | kFine}, {100, first | kFine}, {100, first}, {50, first}},
         {0.25f, 0.5f}},
        {"a DragRange of 0 moves nothing", 0, 4, 0, 300, {{100, first}}, {}},
        {"a NaN DragRange moves nothing", kNaN, 4, 0, 300, {{100, first}}, {}},
        {"a FineFactor of 0 moves nothing",
         200,
         0,
         0,
         300,
         {{300, first | kFine}, {100, first | kFine}},
         {}},
        {"a NaN FineFactor moves nothing",
         200,
         kNaN,
         0,
         300,
         {{300, first | kFine}, {100, first | kFine}},
         {}},
        {"a NaN position drags from 0", 200, 4, kNaN, 300, {{200, first}}, {0.5f}},
        {"a NaN pointer moves nothing", 200, 4, 0, 300, {{kNaN, first}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image m({L"strip4.png", 4, 1, 1}, c.start);
        m.module->setFloat(DragRange, c.dragRange);
        m.module->setFloat(FineFactor, c.fineFactor);
        // A first-button press answers 0 and takes pointer capture. The release gives it up, and
        // MouseDown is sent true and then false.
        EXPECT_EQ(m.down(10, c.pressY), 0);
        EXPECT_NE(m.host->graphics()->captor(), nullptr);
        // Moves go straight to the graphics interface with x fixed at 50, while the press was at x
        // 10.
        for (const Move& mv : c.moves) m.gfx->onPointerMove(mv.flags, {50, mv.y});
        EXPECT_EQ(m.floats(AnimationPosition), c.positions);
        m.up(0, 0);
        EXPECT_EQ(m.bools(MouseDown), (std::vector<bool>{true, false}));
        EXPECT_EQ(m.host->graphics()->captor(), nullptr);
    }
}

TEST(HiresImage, OnlyAFirstButtonPressStartsADrag) {
    Image m;
    // Flag 0x20 is not the first button; the helpers' default is 0x10. The press answers −1, takes
    // no capture and sends no MouseDown.
    EXPECT_EQ(m.down(10, 300, 0x20), -1);
    EXPECT_TRUE(m.bools(MouseDown).empty());
    EXPECT_EQ(m.host->graphics()->captor(), nullptr);
    m.move(10, 0);
    EXPECT_TRUE(m.floats(AnimationPosition).empty()) << "no drag while MouseDown is off";
}

TEST(HiresImage, ContextItemsTooltipAndHover) {
    Image m;
    // Items without "=n" are numbered from 0. "Open=7" sets its own id, and the item after it
    // continues at 8.
    m.module->setText(ContextItems, L"Reset,Open=7,Close");
    m.module->setText(Tooltip, L"Gr\u00fc\u00dfe");
    auto sink = wh_host::ContextItemSink::create();
    EXPECT_EQ(m.module->second()->populateContextMenu(1, 2, sink.get()), 0);
    EXPECT_EQ(sink->items, (std::vector<wh_host::ContextItem>{
                               {"Reset", 0, 0}, {"Open", 7, 0}, {"Close", 8, 0}}));

    m.module->second()->onContextMenu(7);
    // A pick sends its id and then −1.
    EXPECT_EQ(m.ints(ContextPick), (std::vector<int32>{7, -1}));

    wh_sdk::MpString text;
    EXPECT_EQ(m.gfx->getToolTip({500, 500}, &text), 0);
    // The UTF-8 form of the wide tooltip. The literal is split because "e" would otherwise be read
    // as part of the \x9f hex escape.
    EXPECT_EQ(text.str(),
              "Gr\xc3\xbc\xc3\x9f"
              "e");

    EXPECT_EQ(m.gfx->setHover(true), 0);
    EXPECT_EQ(m.gfx->setHover(false), 0);
    EXPECT_EQ(m.bools(Hover), (std::vector<bool>{true, false}));
}

TEST(HiresImage, AContextMenuOfTwoBillionEntriesOffersABoundedNumber) {
    Image m;
    // Two billion items asked for, but 4096 are offered, with ids 0 to 4095.
    m.module->setText(ContextItems, L"range 0,2000000000");
    auto sink = wh_host::ContextItemSink::create();
    EXPECT_EQ(m.module->second()->populateContextMenu(0, 0, sink.get()), 0);
    ASSERT_EQ(sink->items.size(), 4096u);
    EXPECT_EQ(sink->items.front(), (wh_host::ContextItem{"0", 0, 0}));
    EXPECT_EQ(sink->items.back(), (wh_host::ContextItem{"4095", 4095, 0}));
}

TEST(HiresImage, WithoutAGraphicsHostOrDrawingFactoryNothingIsReached) {
    DrawnOptions options = Image::skin();
    // Without a drawing factory, no image is loaded: no FrameCount is sent and only the clip pair
    // is drawn.
    options.drawingFactory = false;
    {
        SCOPED_TRACE("a graphics host without a drawing factory");
        Image m({L"strip4.png", 4, 1, 1}, 0.5f, options);
        EXPECT_TRUE(m.ints(FrameCount).empty()) << "no drawing factory, no image";
        m.arrange(100, 100);
        EXPECT_EQ(m.calls(100, 100),
                  (std::vector<std::string>{"pushClip((0,0,100,100))", "popClip()"}));
    }
    options.graphicsHost = false;
    Image m({L"strip4.png", 4, 1, 1}, 0.5f, options);
    EXPECT_TRUE(m.ints(FrameCount).empty()) << "no drawing factory, no image";
    m.arrange(100, 100);
    EXPECT_EQ(m.calls(100, 100),
              (std::vector<std::string>{"pushClip((0,0,100,100))", "popClip()"}));
    // Without a graphics host the press still answers 0, and dragging still works. From 0.5, the
    // 50 pixels up from 300 to 250 add 50/200, which gives 0.75.
    EXPECT_EQ(m.down(10, 300), 0);
    m.move(10, 250);
    m.up(10, 250);
    EXPECT_EQ(m.floats(AnimationPosition), std::vector<float>{0.75f});
}

// An ImageFile that cannot be read, through wh-host gui: the module's report
// on standard error (the name and why) and exit 3, before the picture of the
// next step is written.
TEST(HiresImageThroughWhHost, AnImageThatCannotBeReadIsReported) {
    const wh_test::ScratchDir dir("hires-image-host");
    { std::ofstream(dir / "broken.png", std::ios::binary) << "no picture"; }
    const std::string skin = WH_SKIN_DIR, scratch = dir.path().string();
    const struct {
        const char* name;
        std::string skin; // empty: no --skin
        std::string image;
        int code;
        std::string said; // the module's report, after "wh-host gui: module ID: "
    } cases[] = {
        {"not in the skin", skin, "missing.png", 3,
         "cannot read image \"missing.png\": the skin has no image of that name"},
        {"a skin folder that does not exist", scratch + "/none", "strip4.png", 3,
         "cannot read image \"strip4.png\": the skin has no image of that name"},
        {"no skin", "", "strip4.png", 3,
         "cannot read image \"strip4.png\": the skin has no image of that name"},
        {"no picture in the file", scratch, "broken.png", 3,
         "cannot read image \"broken.png\": the host cannot load " + scratch +
             "/broken.png as an image"},
        {"in the skin", skin, "strip4.png", 0, ""},
        {"no image asked for", skin, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path png = dir / "after.png";
        std::vector<std::string> args{"gui", std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm",
                                      "Tevra-Hi-Res Image"};
        // An empty skin in a case means that no --skin argument is passed at all.
        if (!c.skin.empty()) args.insert(args.end(), {"--skin", c.skin});
        args.insert(args.end(), {"--pin", "FramesAcross=4", "--pin", "ImageFile=" + c.image,
                                 "--png", png.string()});
        // Runs in the scratch folder with the arguments passed one by one, so names with spaces
        // stay whole.
        const wh_test::ProgramOutcome o = wh_test::runProgram(WH_HOST_EXE, args, dir.path());
        EXPECT_EQ(o.code, c.code) << o.err;
        const std::string line = "wh-host gui: module Tevra-Hi-Res Image: " + c.said + "\n";
        if (c.said.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_NE(o.err.find(line), std::string::npos) << o.err;
        }
        // --png comes after ImageFile, so the picture file exists only for the runs that exit with
        // 0.
        EXPECT_EQ(std::filesystem::exists(png), c.code == 0) << "the picture after it";
        std::filesystem::remove(png);
    }
}

} // namespace
