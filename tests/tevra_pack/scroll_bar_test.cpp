// The scroll bar through the built module file: its exact drawing calls and
// a Cairo render, track clicks, drags of the thumb's body and ends, the hold
// inputs on the 17 ms timer of the manual clock, and pin values that the host
// sets near the int limits.
#include <climits>
#include <limits>

#include "pixel_probe.h"
#include "platform_timers.h"

namespace {

using namespace tevra_test;

// Each value is its place in this list and is passed as the pin number to setInt, setText,
// setBool, ints and bools, so the order fixes which pin each name reaches.
enum Pin : int32 {
    Position,
    PageSize,
    TotalSize,
    MouseDown,
    HoldBack,
    HoldForward,
    BackgroundColor,
    ThumbColor,
    GripColor,
};

// Used as a coordinate or size in press, drag and measure cases to check that a NaN changes
// nothing.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The three values the host holds for Position, PageSize and TotalSize, both as a bar's start and
// as the expected result of a drag step.
struct Span {
    int32 position, pageSize, totalSize;
};

// A scroll bar with pure red, green and blue for bar, thumb and grips, so recorded calls and
// rendered pixels tell the three apart; the span's pins are set before arrange lays it out at
// width by height.
struct Bar : DrawnModule {
    explicit Bar(float width = 200, float height = 20, Span span = {0, 100, 1000},
                 const DrawnOptions& options = {})
        : DrawnModule(L"Tevra-Scroll Bar", options) {
        module->setInt(Position, span.position);
        module->setInt(PageSize, span.pageSize);
        module->setInt(TotalSize, span.totalSize);
        module->setText(BackgroundColor, L"FF0000");
        module->setText(ThumbColor, L"00FF00");
        module->setText(GripColor, L"0000FF");
        arrange(width, height);
    }
};

TEST(ScrollBar, DrawsBarThumbAndGripsInOrder) {
    const std::string bar = "solid" + recordedColour(L"FF0000"),
                      thumb = "solid" + recordedColour(L"00FF00"),
                      grip = "solid" + recordedColour(L"0000FF");
    struct Case {
        const char* what;
        float width, height;
        Span span;
        std::vector<std::string> drawing; // after the three brushes and the clip
    };
    // Radii of 10 are half the 20 of thickness, and grips of radius 5 sit 10 in from each thumb
    // end (0 + 10 and 74 − 10); in the vertical case the thumb starts at 70, which is 500 / (1000
    // − 100) of the 200 − 74 it can travel.
    const Case cases[] = {
        {"horizontal: thumb 0 to 74, grips at 10 and 64",
         200,
         20,
         {0, 100, 1000},
         {"fillRoundedRectangle((0,0,200,20),10,10," + bar + ")",
          "fillRoundedRectangle((0,0,74,20),10,10," + thumb + ")",
          "fillEllipse((10,10),5,5," + grip + ")", "fillEllipse((64,10),5,5," + grip + ")"}},
        {"vertical: the same along y",
         20,
         200,
         {500, 100, 1000},
         {"fillRoundedRectangle((0,0,20,200),10,10," + bar + ")",
          "fillRoundedRectangle((0,70,20,144),10,10," + thumb + ")",
          "fillEllipse((10,80),5,5," + grip + ")", "fillEllipse((10,134),5,5," + grip + ")"}},
        {"sizes below 64 count as 64: the thumb covers the bar",
         200,
         20,
         {0, 2, 10},
         {"fillRoundedRectangle((0,0,200,20),10,10," + bar + ")",
          "fillRoundedRectangle((0,0,200,20),10,10," + thumb + ")",
          "fillEllipse((10,10),5,5," + grip + ")", "fillEllipse((190,10),5,5," + grip + ")"}},
        {"no travel: the thumb lies over the whole bar",
         50,
         20,
         {300, 100, 1000},
         {"fillRoundedRectangle((0,0,50,20),10,10," + bar + ")",
          "fillRoundedRectangle((0,0,50,20),10,10," + thumb + ")",
          "fillEllipse((10,10),5,5," + grip + ")", "fillEllipse((40,10),5,5," + grip + ")"}},
        {"a square is drawn vertically",
         20,
         20,
         {0, 100, 1000},
         {"fillRoundedRectangle((0,0,20,20),10,10," + bar + ")",
          "fillRoundedRectangle((0,0,20,20),10,10," + thumb + ")",
          "fillEllipse((10,10),5,5," + grip + ")", "fillEllipse((10,10),5,5," + grip + ")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar b(c.width, c.height, c.span);
        // Every drawing opens with the three brushes in background, thumb, grip order and a clip
        // to the whole bar, and ends by popping that clip; only the shapes between them differ
        // from case to case.
        std::vector<std::string> expected{
            "createSolidColorBrush(" + recordedColour(L"FF0000") + ")",
            "createSolidColorBrush(" + recordedColour(L"00FF00") + ")",
            "createSolidColorBrush(" + recordedColour(L"0000FF") + ")",
            "pushClip((0,0," + wh_host::formatFloat(c.width) + "," +
                wh_host::formatFloat(c.height) + "))"};
        expected.insert(expected.end(), c.drawing.begin(), c.drawing.end());
        expected.push_back("popClip()");
        EXPECT_EQ(b.calls(int(c.width), int(c.height)), expected);
    }
}

TEST(ScrollBar, RenderShowsThumbAndGripsWhereTheGeometryPutsThem) {
    Bar b;
    Picture p(200, 20);
    b.render(p);
    const Picture::Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_TRUE(near(p.at(10, 10), blue));
    EXPECT_TRUE(near(p.at(64, 10), blue));
    // y = 1 is close to the top edge inside the thumb's flat middle, away from its rounded ends at
    // 0 and 74.
    for (int x : {20, 37, 54}) EXPECT_TRUE(near(p.at(x, 1), green)) << x;
    EXPECT_TRUE(near(p.at(37, 10), green));
    EXPECT_TRUE(near(p.at(72, 10), green)); // inside the thumb's rounded end
    // Past the thumb's end at 74 only the red bar shows.
    for (int x : {75, 100, 189}) EXPECT_TRUE(near(p.at(x, 10), red)) << x;
    EXPECT_TRUE(near(p.at(100, 1), red));
    // The rounded corners leave the surface's corners untouched.
    EXPECT_EQ(p.at(0, 0).a, 0);
    EXPECT_EQ(p.at(199, 19).a, 0);
}

TEST(ScrollBar, PressesOnTheTrackPage) {
    struct Case {
        const char* what;
        float width, height;
        Span span;
        float x, y;
        std::vector<int32> positions; // what the press transmits
    };
    // With the default span the thumb covers 0 to 74, so x = 100 lies after it; a page moves
    // Position by PageSize, clamped to 0 and TotalSize − PageSize, so 850 + 100 = 950 stops at
    // 900. x = 200, the width itself, already misses.
    const Case cases[] = {
        {"after the thumb: one page on", 200, 20, {0, 100, 1000}, 100, 10, {100}},
        {"after the thumb, stopping at the last page", 200, 20, {850, 100, 1000}, 196, 10, {900}},
        {"before the thumb: one page back", 200, 20, {500, 100, 1000}, 30, 10, {400}},
        {"before the thumb, stopping at 0", 200, 20, {50, 100, 1000}, 2, 10, {0}},
        {"vertical bar along y", 20, 200, {0, 100, 1000}, 10, 100, {100}},
        {"vertical bar: x beyond the thickness misses", 20, 200, {0, 100, 1000}, 100, 10, {}},
        {"below the bar misses", 200, 20, {0, 100, 1000}, 100, 25, {}},
        {"left of the bar misses", 200, 20, {500, 100, 1000}, -1, 10, {}},
        {"beyond its end misses", 200, 20, {0, 100, 1000}, 200, 10, {}},
        {"NaN misses", 200, 20, {0, 100, 1000}, kNaN, 10, {}},
        // Host values near the limits: the sum and difference are taken in
        // 64 bits and clamped, where 32-bit arithmetic would wrap.
        {"Position - PageSize above the int range",
         200,
         20,
         {INT_MAX - 2, -10, INT_MAX},
         100,
         10,
         {INT_MAX}},
        {"TotalSize - PageSize below the int range",
         200,
         20,
         {INT_MIN + 1, 2000000000, -2000000000},
         100,
         10,
         {INT_MIN}},
    };
    // In the limit cases INT_MAX − 2 − (−10) is INT_MAX + 8, which lands at INT_MAX, and
    // −2000000000 − 2000000000 is −4000000000, which lands at INT_MIN.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar b(c.width, c.height, c.span);
        b.host->graphics()->clearRequests();
        // The press answers 0 whether it hits the track or misses.
        EXPECT_EQ(b.down(c.x, c.y), 0);
        EXPECT_EQ(b.ints(Position), c.positions);
        EXPECT_EQ(b.bools(MouseDown), std::vector<bool>{true}) << "every press turns it on";
        EXPECT_EQ(b.host->graphics()->captor(), nullptr) << "track clicks do not capture";
        EXPECT_EQ(b.up(c.x, c.y), 0);
        EXPECT_EQ(b.bools(MouseDown), (std::vector<bool>{true, false}));
    }
}

TEST(ScrollBar, DragsMoveAndResizeTheSpan) {
    struct Step {
        float along;
        Span after; // what the host then holds
    };
    struct Case {
        const char* what;
        float width, height;
        Span span;
        float press;
        std::vector<Step> moves;
    };
    // A press at 30 grabs the thumb's body: moving 70 along the 126 of travel gives 70 / 126 × 900
    // = 500, and 300 or −50 clamp at 900 and 0. Presses at 75 and 60 land on the start and far
    // grips of thumbs spanning 70 to 144 and 0 to 74, so they resize the span.
    const Case cases[] = {
        {"body: the thumb follows the pointer",
         200,
         20,
         {0, 100, 1000},
         30,
         {{100, {500, 100, 1000}}, {300, {900, 100, 1000}}, {-50, {0, 100, 1000}}}},
        {"body of a vertical bar", 20, 200, {0, 100, 1000}, 30, {{100, {500, 100, 1000}}}},
        {"start end: the far end stays put",
         200,
         20,
         {500, 100, 1000},
         75,
         {{50, {321, 278, 1000}}, {200, {600, 64, 1000}}}},
        {"start end: Position stops at TotalSize - 64, PageSize at 64",
         200,
         20,
         {0, 10, 100},
         5,
         {{150, {36, 64, 100}}}},
        {"far end: the start stays put",
         200,
         20,
         {0, 100, 1000},
         60,
         {{120, {0, 528, 1000}}, {0, {0, 64, 1000}}, {kNaN, {0, 64, 1000}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar b(c.width, c.height, c.span);
        const bool vertical = c.height > c.width;
        // Maps a distance along the bar to (x, y), with the cross coordinate at 10, the middle of
        // the 20-thick bar.
        auto at = [&](float along, auto f) { return vertical ? f(10, along) : f(along, 10); };
        at(c.press, [&](float x, float y) { return b.down(x, y); });
        EXPECT_NE(b.host->graphics()->captor(), nullptr) << "a thumb press captures";
        for (const Step& s : c.moves) {
            SCOPED_TRACE(s.along);
            at(s.along, [&](float x, float y) { return b.move(x, y); });
            // For the NaN step the expected values are the same 64 as the step before.
            EXPECT_EQ(b.lastInt(Position, c.span.position), s.after.position);
            EXPECT_EQ(b.lastInt(PageSize, c.span.pageSize), s.after.pageSize);
        }
        b.up(0, 0);
        EXPECT_EQ(b.host->graphics()->captor(), nullptr);
        const auto positions = b.ints(Position).size();
        b.move(0, 10);
        EXPECT_EQ(b.ints(Position).size(), positions) << "no drag after the release";
    }
}

TEST(ScrollBar, DragConversionsSaturateForHostValuesOutsideTheRange) {
    // The host moves Position or TotalSize while a drag is under way.
    {
        SCOPED_TRACE("far end with Position at the int minimum");
        Bar b;
        b.down(60, 10);
        // The span from INT_MIN to the dragged far end is wider than the int range, so PageSize
        // goes out as INT_MAX.
        b.module->setInt(Position, INT_MIN);
        b.move(100, 10);
        EXPECT_EQ(b.ints(PageSize), std::vector<int32>{INT_MAX});
    }
    {
        SCOPED_TRACE("start end with TotalSize at the int minimum");
        Bar b(200, 20, {500, 100, 1000});
        b.down(75, 10);
        b.module->setInt(TotalSize, INT_MIN);
        b.move(50, 10);
        EXPECT_EQ(b.ints(Position), std::vector<int32>{INT_MIN}); // TotalSize - 64, clamped
        EXPECT_EQ(b.ints(PageSize), std::vector<int32>{64});
    }
    {
        SCOPED_TRACE("body with TotalSize at the int maximum");
        Bar b;
        b.down(30, 10);
        b.module->setInt(TotalSize, INT_MAX);
        b.move(300, 10);
        // A single Position goes out, and it lies on the last page of the enlarged range.
        EXPECT_EQ(b.ints(Position).size(), 1u);
        EXPECT_GE(b.ints(Position).at(0), INT_MAX - 200); // the last page of the range
    }
}

TEST(ScrollBar, ABarWithoutTravelTakesNoDrag) {
    // Each of these lengths leaves the thumb over the whole bar, as in the drawing case of width
    // 50, so a press captures nothing and moves send neither Position nor PageSize.
    for (const float length : {50.0f, 60.0f, 20.0f}) {
        SCOPED_TRACE(length);
        Bar b(length, 20, {300, 100, 1000});
        b.down(length / 2, 10);
        EXPECT_EQ(b.host->graphics()->captor(), nullptr);
        b.move(length - 1, 10);
        b.move(0, 10);
        b.up(0, 10);
        EXPECT_TRUE(b.ints(Position).empty());
        EXPECT_TRUE(b.ints(PageSize).empty());
    }
    // A bar that loses its travel while a drag is under way.
    Bar b;
    b.down(30, 10);
    // Narrowing to 40 after a captured press takes the travel away, so the next move sends
    // nothing.
    b.arrange(40, 20);
    b.move(100, 10);
    EXPECT_TRUE(b.ints(Position).empty());
}

TEST(ScrollBar, EveryMoveAsksForARedraw) {
    Bar b;
    b.host->graphics()->clearRequests();
    b.move(100, 10);
    // y = 50 lies outside the bar, yet this move also asks for a redraw.
    b.move(100, 50);
    EXPECT_EQ(b.host->graphics()->redraws().size(), 2u);
}

TEST(ScrollBar, WithoutAGraphicsHostNothingIsReached) {
    DrawnOptions options;
    options.graphicsHost = false;
    Bar b(200, 20, {0, 100, 1000}, options);
    b.down(30, 10);
    b.move(100, 10);
    b.up(100, 10);
    // Without a graphics host nothing captures, yet the drag still runs: 70 of the 126 of travel
    // gives 500, the same as with a host.
    EXPECT_EQ(b.ints(Position), std::vector<int32>{500});
    EXPECT_EQ(b.bools(MouseDown), (std::vector<bool>{true, false}));
}

TEST(ScrollBar, MeasureAsksForAtLeastFour) {
    Bar b;
    struct Case {
        float w, h, wantW, wantH;
    };
    // Each side is raised to at least 4; zero, negative and NaN sides all become 4, other sides
    // pass unchanged.
    const Case cases[] = {{300, 16, 300, 16}, {0, 0, 4, 4}, {-5, 3, 4, 4}, {kNaN, 10, 4, 10}};
    for (const Case& c : cases) {
        WhDrawing_API::MP1_SIZE desired{};
        EXPECT_EQ(b.gfx->measure({c.w, c.h}, &desired), 0);
        EXPECT_EQ(desired.width, c.wantW);
        EXPECT_EQ(desired.height, c.wantH);
    }
}

// The manual clock is one instance shared by all tests; TearDown fails any test that leaves an
// interval running, so each test turns its holds off and lets one more tick fire.
struct ScrollBarTimer : ::testing::Test {
    wh_host::PlatformTimers& clock = wh_host::PlatformTimers::instance();
    void TearDown() override {
        EXPECT_TRUE(clock.runningIntervals().empty()) << "a timer outlived its bar";
    }
};

TEST_F(ScrollBarTimer, HoldsStepByAPageOverSixteenEachTick) {
    struct Case {
        const char* what;
        Span span;
        bool back, forward;
        int ticks;
        std::vector<int32> positions;
    };
    // The step is PageSize / 16 in whole numbers: 100 gives 6, 160 gives 10 and 15 gives 0. A tick
    // that leaves Position where it is sends nothing, so from 890 only 896 and 900 go out. With
    // both holds on, each tick steps back first and then forward.
    const Case cases[] = {
        {"forward by 6", {0, 100, 1000}, false, true, 3, {6, 12, 18}},
        {"forward stops at the last page", {890, 100, 1000}, false, true, 3, {896, 900}},
        {"back stops at 0", {20, 100, 1000}, true, false, 5, {14, 8, 2, 0}},
        {"a page below 16 steps by 0", {500, 15, 1000}, true, true, 3, {}},
        {"both: back, then forward, each tick",
         {500, 160, 1000},
         true,
         true,
         2,
         {490, 500, 490, 500}},
        // Near the limits: 64-bit sums, clamped.
        {"back past the int maximum", {INT_MAX - 3, INT_MIN, INT_MAX}, true, false, 2, {INT_MAX}},
        {"forward, TotalSize - PageSize above the range",
         {INT_MAX - 1, -16, INT_MAX},
         false,
         true,
         1,
         {INT_MAX - 2}},
        {"forward, TotalSize - PageSize below the range", {0, 1600, INT_MIN}, false, true, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bar b(200, 20, c.span);
        if (c.back) b.module->setBool(HoldBack, true);
        if (c.forward) b.module->setBool(HoldForward, true);
        // Turning a hold on starts a single 17 ms interval.
        EXPECT_EQ(clock.runningIntervals(), std::vector<int32>{17});
        clock.advance(16);
        EXPECT_TRUE(b.ints(Position).empty()) << "the first tick comes after 17 ms";
        // 17 × ticks ms in all since the holds came on, so exactly that many ticks have fired.
        clock.advance(17 * c.ticks - 16);
        // Near the limits INT_MIN / 16 = −134217728 is the back step, so INT_MAX − 3 + 134217728
        // clamps to INT_MAX; a PageSize of −16 gives a forward step of −1, so INT_MAX − 1 becomes
        // INT_MAX − 2.
        EXPECT_EQ(b.ints(Position), c.positions);
        // Both holds off, then one more tick lets the timer end before the next case and before
        // TearDown checks.
        b.module->setBool(HoldBack, false);
        b.module->setBool(HoldForward, false);
        clock.advance(17);
    }
}

TEST_F(ScrollBarTimer, TicksEndAtTheFirstTickAfterBothHoldsAreOff) {
    Bar b;
    b.module->setBool(HoldForward, true);
    b.module->setBool(HoldBack, true);
    clock.advance(17);
    b.module->setBool(HoldForward, false);
    clock.advance(17);
    EXPECT_EQ(clock.runningIntervals(), std::vector<int32>{17}) << "HoldBack is still on";
    b.module->setBool(HoldBack, false);
    b.host->graphics()->clearRequests();
    // Turning the last hold off does not stop the interval at once; the next tick still redraws,
    // and only that tick ends it.
    EXPECT_EQ(clock.runningIntervals(), std::vector<int32>{17});
    clock.advance(17);
    EXPECT_EQ(b.host->graphics()->redraws().size(), 1u) << "the last tick still redraws";
    EXPECT_TRUE(clock.runningIntervals().empty());
    clock.advance(170);
    EXPECT_EQ(b.host->graphics()->redraws().size(), 1u);
    // Turning a hold on again starts the timer again.
    b.module->setBool(HoldForward, true);
    clock.advance(17);
    // At 0 the first tick's back step sent nothing and its forward step sent 6; the next tick,
    // with HoldBack alone, went back to 0, and this tick forward to 6 again.
    EXPECT_EQ(b.ints(Position), (std::vector<int32>{6, 0, 6})); // forward, back, forward
    b.module->setBool(HoldForward, false);
    clock.advance(17);
}

TEST_F(ScrollBarTimer, ABarDestroyedWhileHoldingGetsNoTick) {
    {
        Bar b;
        b.module->setBool(HoldForward, true);
        clock.advance(17);
    }
    // Destroying the bar ends its interval at once, so advancing 34 ms afterwards reaches no tick.
    EXPECT_TRUE(clock.runningIntervals().empty());
    clock.advance(34);
}

} // namespace
