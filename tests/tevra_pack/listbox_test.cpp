// The list box through the module file: exact call lists, a Cairo render
// checked by pixel probes, pointer and wheel sequences, picks, context items,
// and hostile row pitches and list sizes.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "gui_control.h"
#include "mp_string.h"

namespace {

using namespace tevra_test;

const std::string kFormat = "format(\"Arial\",400,0,5,12 align 0 paragraph 2 wrap 1 spacing -512)";
const std::string kText = "solid" + colour(0, 0, 0), kBackground = "solid" + colour(255, 255, 255),
                  kSelectedText = "solid" + colour(255, 255, 255),
                  kSelectedRow = "solid" + colour(0x30, 0x60, 0xC0),
                  kThumb = "solid" + colour(0x80, 0x80, 0x80);

// The calls every pass starts with: the text format, five brushes, the ground.
std::vector<std::string> opening(float w, float h) {
    return {"createTextFormat(\"Arial\",400,0,5,12)",
            "createSolidColorBrush(" + colour(0, 0, 0) + ")",
            "createSolidColorBrush(" + colour(255, 255, 255) + ")",
            "createSolidColorBrush(" + colour(255, 255, 255) + ")",
            "createSolidColorBrush(" + colour(0x30, 0x60, 0xC0) + ")",
            "createSolidColorBrush(" + colour(0x80, 0x80, 0x80) + ")",
            "fillRectangle(" + wh_host::formatRect({0, 0, w, h}) + "," + kBackground + ")"};
}

std::string row(const std::string& text, float y, float w, float pitch, bool chosen) {
    return "drawTextUtf8(\"" + text + "\"," + kFormat + "," +
           wh_host::formatRect({4, y, w - 14, y + pitch}) + "," + (chosen ? kSelectedText : kText) +
           ",2)";
}

struct RecordCase {
    const char* name;
    std::string items;
    std::string rowHeight;
    std::string choice;
    std::vector<std::string> after; // the calls after the opening ones
};

TEST(ListboxDrawing, CallListsAreExact) {
    // 100 x 50: rows of 20 leave room for two whole rows.
    const float w = 100, h = 50;
    const std::string fillB =
        "fillRectangle(" + wh_host::formatRect({0, 20, 90, 40}) + "," + kSelectedRow + ")";
    const std::string clip = "pushClip(" + wh_host::formatRect({0, 0, 90, 50}) + ")";
    const RecordCase cases[] = {
        // Rows A and B (the separator gets none); C would pass the bottom.
        // The thumb: 2 of 4 entries, so half the height.
        {"separator and a chosen row",
         "A,B,----,C",
         "20",
         "1",
         {clip, row("A", 0, w, 20, false), fillB, row("B", 20, w, 20, true), "popClip()",
          "fillRectangle(" + wh_host::formatRect({90, 0, 100, 25}) + "," + kThumb + ")"}},
        // No item with that value: nothing highlighted. All items fit: no thumb.
        {"no chosen row, no thumb",
         "A,B",
         "20",
         "7",
         {clip, row("A", 0, w, 20, false), row("B", 20, w, 20, false), "popClip()"}},
        {"empty list", "", "20", "0", {clip, "popClip()"}},
        // Pitches that are no pitch draw the ground alone.
        {"pitch 0", "A,B", "0", "0", {}},
        {"negative pitch", "A,B", "-20", "0", {}},
        {"NaN pitch", "A,B", "nan", "0", {}},
        // An infinite pitch: no row fits and no whole row is visible, so
        // Choice 0 scrolls its row past the top; the thumb has no height.
        {"infinite pitch",
         "A,B",
         "inf",
         "0",
         {clip, "popClip()",
          "fillRectangle(" + wh_host::formatRect({90, 25, 100, 25}) + "," + kThumb + ")"}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // As a host does it: arranged first, then the pins.
        Control box(L"Tevra-Listbox");
        box.arrange(w, h);
        box.set("RowHeight", c.rowHeight);
        box.set("ItemList", c.items);
        box.set("Choice", c.choice);
        std::vector<std::string> expected = opening(w, h);
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(box.record(), expected);
    }
}

TEST(ListboxDrawing, ChosenRowAndThumbShowInCairo) {
    // 100 items in 200 x 400 with rows of 20: choosing item 49 scrolls it to
    // the last whole row, so firstRow is 30 and the thumb runs from 120 to 200.
    Control box(L"Tevra-Listbox");
    box.set("ItemList", "range 0,99");
    box.arrange(200, 400);
    box.set("Choice", "49");
    const auto pixels = box.render();
    const Rgb thumb{0x80, 0x80, 0x80}, ground{255, 255, 255}, chosen{0x30, 0x60, 0xC0};
    for (int y : {120, 160, 199}) {
        EXPECT_TRUE(pixels->at(190, y).near(thumb, 0)) << y;
        EXPECT_TRUE(pixels->at(199, y).near(thumb, 0)) << y;
    }
    for (int y : {119, 200, 10, 390}) EXPECT_TRUE(pixels->at(195, y).near(ground, 0)) << y;
    EXPECT_TRUE(pixels->at(189, 150).near(ground, 0));
    // Item 49 is the 20th row shown (380 to 400); the row above is plain.
    for (int y : {380, 390, 399}) EXPECT_TRUE(pixels->at(150, y).near(chosen, 0)) << y;
    EXPECT_TRUE(pixels->at(150, 379).near(ground, 0));
    // The rows' texts are inked at the left of their rows.
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 4; x < 40; ++x) inked += pixels->at(x, y).r < 128;
    EXPECT_GT(inked, 10);
}

// The first row shown, read from the first row text of a drawing pass (the
// items of "range 0,N" are their own row numbers).
std::optional<int> firstRowShown(Control& box) {
    for (const std::string& call : box.record())
        if (call.rfind("drawTextUtf8(\"", 0) == 0) return std::stoi(call.substr(14));
    return std::nullopt;
}

struct Step {
    enum Kind { Down, Move, Up, Wheel, WheelHost, Choose } kind;
    float x, y;       // pointer; wheel: y is the delta
    int32 answer = 0; // of the call
    int32 flags = 0x10;
};

struct PointerCase {
    const char* name;
    std::vector<Step> steps;
    int firstRow;
};

TEST(ListboxPointer, ScrollColumnAndWheelMoveTheFirstRow) {
    // 200 x 400, rows of 20, 100 items: 20 visible rows, firstRow 0 to 80;
    // the thumb is 80 high and starts at firstRow * 4.
    const PointerCase cases[] = {
        {"page down", {{Step::Down, 195, 300}, {Step::Up, 195, 300}}, 20},
        {"page down twice",
         {{Step::Down, 195, 300},
          {Step::Up, 195, 300},
          {Step::Down, 195, 300},
          {Step::Up, 195, 300}},
         40},
        {"page down stops at the end",
         {{Step::Choose, 0, 95}, {Step::Down, 195, 399}, {Step::Up, 195, 399}},
         80},
        {"page up", {{Step::Choose, 0, 49}, {Step::Down, 195, 50}, {Step::Up, 195, 50}}, 10},
        {"page up stops at 0",
         {{Step::Choose, 0, 49},
          {Step::Down, 195, 50},
          {Step::Up, 195, 50},
          {Step::Down, 195, 10},
          {Step::Up, 195, 10}},
         0},
        {"above and below the column do nothing",
         {{Step::Choose, 0, 49}, {Step::Down, 195, -1}, {Step::Down, 195, 400}},
         30},
        {"right of the column does nothing", {{Step::Down, 200, 300}}, 0},
        {"other buttons do nothing", {{Step::Down, 195, 300, 0, 0}}, 0},
        // Grabbed 40 below the thumb's top; 160 further is half the travel (320).
        {"thumb drag", {{Step::Down, 195, 40}, {Step::Move, 195, 200}}, 40},
        {"thumb drag past the end", {{Step::Down, 195, 40}, {Step::Move, 195, 5000}}, 80},
        {"thumb drag above the top",
         {{Step::Choose, 0, 49}, {Step::Down, 195, 130}, {Step::Move, 195, -300}},
         0},
        {"moves after the release do not drag",
         {{Step::Down, 195, 40}, {Step::Up, 195, 40}, {Step::Move, 195, 200}},
         0},
        {"moves without a thumb press do not drag",
         {{Step::Down, 10, 40}, {Step::Move, 195, 200}},
         0},
        // Two rows' worth down the list: a negative delta moves toward the end.
        {"wheel toward the end", {{Step::Wheel, 0, -40}}, 2},
        {"wheel toward the start", {{Step::Choose, 0, 49}, {Step::Wheel, 0, 119}}, 25},
        {"wheel stops at 0", {{Step::Wheel, 0, 1000}}, 0},
        {"wheel stops at the end", {{Step::Wheel, 0, -100000}}, 80},
        {"wheel left to the host", {{Step::WheelHost, 0, -40, -1}}, 0},
    };
    for (const PointerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Control box(L"Tevra-Listbox");
        box.set("ItemList", "range 0,99");
        box.arrange(200, 400);
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Down: EXPECT_EQ(box.down(s.x, s.y, s.flags), 0); break;
            case Step::Move: EXPECT_EQ(box.move(s.x, s.y), 0); break;
            case Step::Up: EXPECT_EQ(box.up(s.x, s.y), 0); break;
            case Step::Wheel: EXPECT_EQ(box.wheel(int32(s.y)), s.answer); break;
            case Step::WheelHost: EXPECT_EQ(box.wheel(int32(s.y), 0x10000), s.answer); break;
            case Step::Choose: box.set("Choice", std::to_string(int(s.y))); break;
            }
        }
        EXPECT_EQ(firstRowShown(box), c.firstRow);
    }
}

TEST(ListboxPointer, ChoiceBringsItsRowIntoView) {
    // 20 items, 4 whole rows (80 / 20), firstRow 5 (shows 5 to 8).
    struct Case {
        int choice, firstRow;
    };
    const Case cases[] = {{12, 9}, {8, 5}, {3, 3}, {5, 5}, {19, 16}, {77, 5}};
    for (const Case& c : cases) {
        Control box(L"Tevra-Listbox");
        box.set("ItemList", "range 0,19");
        box.arrange(100, 80);
        box.wheel(-100); // 5 rows down
        ASSERT_EQ(firstRowShown(box), 5);
        box.host->graphics()->clearRequests();
        box.set("Choice", std::to_string(c.choice));
        EXPECT_EQ(firstRowShown(box), c.firstRow) << c.choice;
        EXPECT_EQ(box.host->graphics()->redraws().size(), 1u) << c.choice;
    }
}

TEST(ListboxPointer, ReleasePicksTheRowUnderThePointer) {
    // 100 x 50 with rows of 20: A (0..20), B (20..40), then C cut off at 50.
    struct Case {
        const char* name;
        float downX, downY, upX, upY;
        std::vector<int32> sent;
    };
    const Case cases[] = {
        {"a row", 10, 5, 10, 25, {5}},
        {"the release decides, x is not looked at", 10, 25, 400, 5, {0}},
        {"just above the object picks the first row shown", 10, 5, 10, -3, {0}},
        {"a row cut off at the bottom", 10, 45, 10, 45, {9}},
        {"below the last item", 10, 5, 10, 65, {}},
        {"a press in the scroll column picks nothing", 95, 45, 95, 45, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control box(L"Tevra-Listbox");
        box.set("ItemList", "A,----,B=5,C=9");
        box.arrange(100, 50);
        box.clearSent();
        box.down(c.downX, c.downY);
        box.up(c.upX, c.upY);
        EXPECT_EQ(box.sentInts("Choice"), c.sent);
        EXPECT_EQ(box.host->graphics()->captor(), nullptr); // the release gave it back
    }
}

TEST(ListboxPointer, ReleaseWithoutTheCapturePicksNothing) {
    Control box(L"Tevra-Listbox");
    box.set("ItemList", "A,B");
    box.arrange(100, 50);
    box.clearSent();
    box.up(10, 25); // no press before it
    EXPECT_TRUE(box.sentInts("Choice").empty());
    box.down(10, 25, 0); // not the first button: no capture
    box.up(10, 25);
    EXPECT_TRUE(box.sentInts("Choice").empty());
}

TEST(ListboxPointer, AReleaseWithoutTheCaptureLeavesThePressFlags) {
    Control box(L"Tevra-Listbox");
    box.set("ItemList", "range 0,9");
    box.arrange(100, 100); // 5 rows; thumb 0 to 50
    box.down(95, 80);      // page down
    auto other = box.host->graphics()->seat();
    other->capturePointer(); // another object takes the pointer
    box.up(95, 80);
    other->releasePointer();
    box.clearSent();
    // The page-down flag is still set, so this press and release pick nothing.
    box.down(10, 5);
    box.up(10, 5);
    EXPECT_TRUE(box.sentInts("Choice").empty());
    // That release cleared it: the next one picks.
    box.down(10, 5);
    box.up(10, 5);
    EXPECT_EQ(box.sentInts("Choice"), std::vector<int32>{5});
}

// Both list controls offer their context items, write the pick back and
// answer their tooltip.
TEST(ListControlMenus, ContextItemsPicksAndTooltips) {
    for (const wchar_t* id : {L"Tevra-Listbox", L"Tevra-Popup Menu"}) {
        SCOPED_TRACE(wh::utf8FromWide(id));
        Control control(id);
        control.set("ContextItems", "Copy=10,----,Paste=20");
        control.set("Tooltip", "Pick \xc3\xa9");
        auto sink = wh_host::ContextItemSink::create();
        EXPECT_EQ(control.module->second()->populateContextMenu(3, 4, sink.get()), 0);
        const std::vector<wh_host::ContextItem> expected{
            {"Copy", 10, 0}, {"----", 11, 0}, {"Paste", 20, 0}};
        EXPECT_EQ(sink->items, expected);

        control.clearSent();
        EXPECT_EQ(control.module->second()->onContextMenu(3), 0);
        EXPECT_EQ(control.sentInts("ContextPick"), (std::vector<int32>{3, -1}));
        control.clearSent();
        EXPECT_EQ(control.module->second()->onContextMenu(-1), 0);
        EXPECT_TRUE(control.sentInts("ContextPick").empty());

        // A sink object without the sink interface gets nothing, and no crash.
        auto host = wh_host::GuiHost::create();
        EXPECT_EQ(control.module->second()->populateContextMenu(0, 0, host->unknown()), 0);
        EXPECT_EQ(control.module->second()->populateContextMenu(0, 0, nullptr), 0);

        wh_sdk::MpString text;
        EXPECT_EQ(control.gfx->getToolTip({-50, 9999}, &text), 0);
        EXPECT_EQ(text.str(), "Pick \xc3\xa9");
        EXPECT_EQ(control.gfx->getToolTip({0, 0}, nullptr), 0);
    }
}

TEST(ListboxMenu, AHugeContextListOffersTheCappedNumberOfItems) {
    Control box(L"Tevra-Listbox");
    box.set("ContextItems", "range 1,2000000000");
    auto sink = wh_host::ContextItemSink::create();
    box.module->second()->populateContextMenu(0, 0, sink.get());
    ASSERT_EQ(sink->items.size(), 4096u);
    EXPECT_EQ(sink->items.back(), (wh_host::ContextItem{"4096", 4096, 0}));
}

TEST(ListboxFaults, PitchesThatAreNoPitchPickAndScrollNothing) {
    for (const char* pitch : {"0", "-20", "nan", "-inf"}) {
        SCOPED_TRACE(pitch);
        Control box(L"Tevra-Listbox");
        box.set("RowHeight", pitch);
        box.set("ItemList", "range 0,99");
        box.arrange(200, 400);
        box.clearSent();
        box.down(10, 30);
        box.up(10, 30);
        EXPECT_TRUE(box.sentInts("Choice").empty());
        EXPECT_EQ(box.wheel(-400), 0);
        box.set("RowHeight", "20");
        box.arrange(200, 401); // takes the pitch in
        EXPECT_EQ(firstRowShown(box), 0);
    }
}

TEST(ListboxFaults, ExtremePitchesAndListsStayInRange) {
    // Each runs under the sanitizers: an int overflow or an undefined float
    // conversion fails there.
    struct Case {
        const char* name;
        std::string items, pitch, choice;
        float releaseY;
        std::vector<int32> sent;
        std::optional<int> firstRow;
    };
    const int32 top = std::numeric_limits<int32>::max();
    const Case cases[] = {
        // Rows of 1e-30: H / pitch and y / pitch far beyond the int range.
        {"tiny pitch", "range 0,2", "1e-30", "2", 30, {}, 0},
        // No whole row is visible, so Choice scrolls its row past the top.
        {"infinite pitch", "range 0,2", "inf", "2", 30, {}, std::nullopt},
        // Two billion items: a pass costs the rows shown, not those above.
        {"huge range near its end",
         "range 1,2000000000",
         "20",
         "1999999990",
         5,
         {1999999971},
         1999999971},
        {"range at the int limit",
         "range 2147483000,2147483647",
         "20",
         std::to_string(top),
         399,
         {top},
         2147483628},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control box(L"Tevra-Listbox");
        box.set("RowHeight", c.pitch);
        box.set("ItemList", c.items);
        box.arrange(200, 400);
        box.set("Choice", c.choice);
        EXPECT_EQ(firstRowShown(box), c.firstRow);
        box.clearSent();
        box.set("Choice", "-5"); // so that a pick always differs
        box.down(10, c.releaseY);
        box.up(10, c.releaseY);
        EXPECT_EQ(box.sentInts("Choice"), c.sent);
        box.wheel(std::numeric_limits<int32>::min());
        box.wheel(top);
        box.down(195, 399);
        box.up(195, 399);
        box.down(195, 1);
        box.move(195, 1e30f);
        box.up(195, 1e30f);
        box.record();
    }
}

TEST(ListboxFaults, ATinyPitchOverAHugeListDrawsAtMostTheBoundOfRows) {
    Control box(L"Tevra-Listbox");
    box.set("RowHeight", "1e-30");
    box.set("ItemList", "range 1,2000000000");
    box.arrange(200, 400);
    int rows = 0;
    for (const std::string& call : box.record()) rows += call.rfind("drawTextUtf8(", 0) == 0;
    EXPECT_EQ(rows, 4096);
}

TEST(ListboxFaults, HostileSizesColoursAndTextsStillDraw) {
    struct Case {
        const char* pin;
        std::string value;
    };
    const Case cases[] = {
        {"FontSize", "nan"}, {"FontSize", "-12"},     {"FontSize", "inf"},
        {"FontSize", "0"},   {"TextInset", "nan"},    {"TextInset", "-1e30"},
        {"TextColor", "zz"}, {"BackgroundColor", ""}, {"ItemList", "\xff\xfe,,,=,==,range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pin) + "=" + c.value);
        Control box(L"Tevra-Listbox");
        box.arrange(200, 100);
        box.set("ItemList", "A,B,C");
        box.set(c.pin, c.value);
        box.render();
        box.record();
    }
    // Sizes that are no size: measure and arrange keep to their rules.
    Control box(L"Tevra-Listbox");
    WhDrawing_API::MP1_SIZE desired{};
    EXPECT_EQ(box.gfx->measure({std::nanf(""), -5}, &desired), 0);
    EXPECT_EQ(desired.width, 8);
    EXPECT_EQ(desired.height, 8);
    box.set("ItemList", "range 0,99");
    box.arrange(std::nanf(""), -400);
    box.down(195, 10);
    box.up(195, 10);
    box.wheel(-100);
}

TEST(ListboxFaults, NoGraphicsHostIsNoCrash) {
    Control box(L"Tevra-Listbox", {.skin = {}, .graphicsHost = false});
    box.set("ItemList", "A,B");
    box.arrange(100, 50);
    const auto calls = box.record();
    // Without a drawing factory there is no text format: the texts are not drawn.
    for (const std::string& call : calls) EXPECT_EQ(call.find("drawTextUtf8"), std::string::npos);
    box.down(10, 5);
    box.move(10, 5);
    box.up(10, 5);
    box.wheel(-20);
}

} // namespace
