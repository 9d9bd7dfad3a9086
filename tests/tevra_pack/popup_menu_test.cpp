// The popup menu through the module file: its face in a skin font style
// (call lists and Cairo pixels), the menus it builds, picks, cancels,
// momentary and latched presses, and menus whose completion comes late.
#include <gtest/gtest.h>

#include "gui_control.h"

namespace {

using namespace tevra_test;
using wh_host::Completion;
using wh_host::MenuAnswer;
using wh_host::MenuItem;

// The path comes from the build and supplies the font style the face is drawn with.
const std::filesystem::path kSkin = TEVRA_TEST_SKIN;

// A click as a person makes it: over the face, pressed and released.
void click(Control& popup) {
    // The move comes first, so hover is on before the press, as it would be for a person.
    popup.move(10, 10);
    popup.down(10, 10);
    popup.up(10, 10);
}

const std::vector<MenuItem>& lastMenu(Control& popup) {
    // The static empty list lets a case take size() or back() even when no menu was opened.
    static const std::vector<MenuItem> none;
    const auto& menus = popup.host->platform().menus();
    return menus.empty() ? none : menus.back()->items;
}

TEST(PopupDrawing, FaceCallListsAreExact) {
    // The style: Arial 20, white on (0x20, 0x40, 0x80), legacy offset of
    // 20 / -20 = -1 pixel.
    const std::string face = colour(0x20, 0x40, 0x80), white = colour(255, 255, 255),
                      grey = colour(128, 128, 128);
    const std::string format =
        "format(\"Arial\",400,0,5,20 align 2 paragraph 0 wrap 1 spacing -512)";
    struct Case {
        const char* name;
        float w, h;
        bool greyed;
        WhDrawing_API::MP1_RECT face;
    };
    const Case cases[] = {
        {"typical", 120, 24, false, {3, 3, 117, 21}},
        {"greyed", 120, 24, true, {3, 3, 117, 21}},
        // Half the size where that is less than 3: a line, never inverted.
        {"4 high", 120, 4, false, {3, 2, 117, 2}},
        {"2 by 2", 2, 2, false, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control popup(L"Tevra-Popup Menu", {.skin = kSkin, .graphicsHost = true});
        popup.set("DisplayText", "Face");
        popup.set("Greyed", c.greyed ? "true" : "false");
        popup.arrange(c.w, c.h);
        const std::vector<std::string> first = popup.record();
        WhDrawing_API::MP1_RECT text = c.face;
        // The text rectangle is the face moved up by the -1 pixel offset.
        text.top -= 1;
        text.bottom -= 1;
        const std::vector<std::string> drawing{
            "createSolidColorBrush(" + face + ")",
            "fillRectangle(" + wh_host::formatRect(c.face) + ",solid" + face + ")",
            "drawTextUtf8(\"Face\"," + format + "," + wh_host::formatRect(text) + ",solid" +
                (c.greyed ? grey : white) + ",2)",
        };
        // The first pass makes the style's format; the next takes it from the cache.
        std::vector<std::string> expected{"createTextFormat(\"Arial\",400,0,5,20)"};
        expected.insert(expected.end(), drawing.begin(), drawing.end());
        EXPECT_EQ(first, expected);
        // A second pass makes no createTextFormat call.
        EXPECT_EQ(popup.record(), drawing);
    }
}

TEST(PopupDrawing, FaceAndGreyTextInCairo) {
    for (bool greyed : {false, true}) {
        SCOPED_TRACE(greyed);
        Control popup(L"Tevra-Popup Menu", {.skin = kSkin, .graphicsHost = true});
        popup.set("DisplayText", "MMMMMM");
        popup.set("Greyed", greyed ? "true" : "false");
        popup.arrange(120, 24);
        const auto pixels = popup.render();
        const Rgb face{0x20, 0x40, 0x80};
        // The inset: nothing drawn in the outer 3 pixels.
        for (auto [x, y] : {std::pair{1, 12}, {118, 12}, {60, 1}, {60, 22}})
            EXPECT_TRUE(pixels->at(x, y).near({0, 0, 0}, 0)) << x << "," << y;
        EXPECT_TRUE(pixels->at(3, 3).near(face, 0));
        EXPECT_TRUE(pixels->at(116, 20).near(face, 0));
        // Fully inked pixels take the text colour.
        const Rgb ink = greyed ? Rgb{128, 128, 128} : Rgb{255, 255, 255};
        int inked = 0, other = 0;
        for (int y = 3; y < 21; ++y)
            for (int x = 3; x < 117; ++x) {
                const Rgb p = pixels->at(x, y);
                inked += p.near(ink, 2);
                // Pixels near the other state's text colour are counted as well; there must be
                // none, so the greyed and plain faces cannot be mixed up.
                other += p.near(greyed ? Rgb{255, 255, 255} : Rgb{128, 128, 128}, 2);
            }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(other, 0);
    }
}

struct MenuCase {
    const char* name;
    std::string items;
    int choice;
    std::vector<MenuItem> expected;
};

TEST(PopupMenu, MenusAreBuiltFromTheItemList) {
    std::vector<MenuItem> forty;
    // Item 32, the 33rd, carries flag 2 and starts the second column, so a column holds 32 items.
    for (int i = 0; i < 40; ++i) forty.push_back({std::to_string(i), i, i == 32 ? 2 : 0});
    std::string fortyText = "range 0,39";
    // Flags as the cases show them: 4 is the tick, 2 starts a column, 16 starts a submenu, 32 ends
    // one; the separator's 12 is 8 plus the tick.
    const MenuCase cases[] = {
        // The separator's value 2 minus 0 specials is Choice: it carries the tick too.
        {"ticks and a separator",
         "A,B,----,C",
         2,
         {{"A", 0, 0}, {"B", 1, 0}, {"----", 1, 12}, {"C", 2, 4}}},
        {"40 items in two columns", fortyText, -1, forty},
        {"a column break",
         "A,||||,B,C",
         0,
         {{"A", 0, 4}, {"||||", 0, 2}, {"B", 1, 0}, {"C", 2, 0}}},
        {"a ticked column break", "A,||||,B", 1, {{"A", 0, 0}, {"||||", 0, 6}, {"B", 1, 4}}},
        {"a submenu",
         "A,>>>>More,X,Y,<<<<,B",
         2,
         {{"A", 0, 0}, {"More", 0, 16}, {"X", 1, 0}, {"Y", 2, 4}, {"<<<<", 2, 32}, {"B", 3, 0}}},
        {"explicit values", "Low=10,High=20", 20, {{"Low", 10, 0}, {"High", 20, 4}}},
        {"empty", "", 0, {}},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        Control popup(L"Tevra-Popup Menu");
        popup.set("ItemList", c.items);
        popup.set("Choice", std::to_string(c.choice));
        popup.arrange(120, 24);
        click(popup);
        const auto& menus = popup.host->platform().menus();
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(menus[0]->items, c.expected);
        EXPECT_EQ(menus[0]->shows, 1);
        EXPECT_EQ(menus[0]->alignments, std::vector<int32>{0});
        // The menu rectangle is the control's width by 20, whatever the control's height.
        EXPECT_EQ(wh_host::formatRect(menus[0]->rect), wh_host::formatRect({0, 0, 120, 20}));
    }
}

TEST(PopupMenu, ASubmenuStartsAFreshColumnCount) {
    // 31 items, a submenu start (column count back to 0), then 33 items: the
    // 33rd after the start is the one that begins a column.
    std::string items;
    for (int i = 0; i < 31; ++i) items += "a,";
    items += ">>>>Sub";
    for (int i = 0; i < 33; ++i) items += ",b";
    Control popup(L"Tevra-Popup Menu");
    popup.set("ItemList", items);
    popup.arrange(120, 24);
    click(popup);
    const auto& menu = lastMenu(popup);
    ASSERT_EQ(menu.size(), 65u);
    // Items 32 to 64 follow the submenu start, so item 64 is the 33rd after it and the only one
    // that begins a column.
    for (size_t i = 0; i < menu.size(); ++i) EXPECT_EQ(menu[i].flags & 2, i == 64 ? 2 : 0) << i;
    EXPECT_EQ(menu[31].flags, 16);
}

TEST(PopupMenu, AHugeRangeListBuildsTheCappedMenu) {
    Control popup(L"Tevra-Popup Menu");
    popup.set("ItemList", "range 1,2000000000");
    popup.arrange(120, 24);
    click(popup);
    // The two-billion-item range is cut to 4096 items.
    ASSERT_EQ(lastMenu(popup).size(), 4096u);
    EXPECT_EQ(lastMenu(popup).back(), (MenuItem{"4096", 4096, 0}));
    // Item index 4064 is 127 columns of 32 in, so it begins column 128.
    EXPECT_EQ(lastMenu(popup)[4064].flags, 2); // item 4065 begins column 128
}

struct PickCase {
    const char* name;
    bool momentary;
    MenuAnswer answer;
    std::vector<int32> sent;
};

TEST(PopupMenu, PicksAndCancels) {
    // A nonzero second field in the answer cancels, whether 1 or -1; a Later answer holds the menu
    // open until completePending.
    const PickCase cases[] = {
        {"pick", false, {Completion::AtOnce, 0, 3}, {3}},
        {"momentary pick returns to -1", true, {Completion::AtOnce, 0, 3}, {3, -1}},
        {"cancel", false, {Completion::AtOnce, 1, 3}, {}},
        {"momentary cancel", true, {Completion::AtOnce, -1, 3}, {}},
        {"late pick", false, {Completion::Later, 0, 2}, {2}},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Control popup(L"Tevra-Popup Menu");
        popup.set("ItemList", "a,b,c,d");
        popup.set("Momentary", c.momentary ? "true" : "false");
        popup.arrange(120, 24);
        popup.clearSent();
        popup.host->platform().answerNextMenu(c.answer);
        click(popup);
        popup.host->platform().completePending();
        // A momentary pick sends the choice and then falls back to -1; a cancel sends nothing.
        EXPECT_EQ(popup.sentInts("Choice"), c.sent);
        EXPECT_EQ(popup.sentBools("Hover"), (std::vector<bool>{true, false}));
    }
}

TEST(PopupMenu, MomentaryModeRestsAtMinusOneFromInitialize) {
    for (bool momentary : {false, true}) {
        Control popup(L"Tevra-Popup Menu");
        popup.set("Choice", "5");
        popup.set("Momentary", momentary ? "true" : "false");
        popup.clearSent();
        // In momentary mode, initialize sends -1 whatever Choice held; otherwise it sends nothing.
        EXPECT_EQ(popup.module->initialize(), 0);
        EXPECT_EQ(popup.sentInts("Choice"),
                  momentary ? std::vector<int32>{-1} : std::vector<int32>{});
    }
}

TEST(PopupMenu, LatchedPressKeepsHoverOutsideTheFace) {
    struct Case {
        bool latch;
        std::vector<bool> hover;
        size_t menus;
    };
    // With a latch, the capture holds, Hover stays on outside the face, and the release out there
    // still opens the menu; without one, there is no capture, Hover turns off and no menu opens.
    for (const Case& c : {Case{true, {true}, 1}, Case{false, {true, false}, 0}}) {
        SCOPED_TRACE(c.latch);
        Control popup(L"Tevra-Popup Menu");
        popup.set("LatchPress", c.latch ? "true" : "false");
        popup.arrange(120, 24);
        popup.clearSent();
        popup.move(10, 10);
        popup.down(10, 10);
        popup.move(300, 300); // outside, held by the capture
        EXPECT_EQ(popup.host->graphics()->captor() != nullptr, c.latch);
        std::vector<bool> hover = popup.sentBools("Hover");
        EXPECT_EQ(hover, c.hover);
        popup.up(300, 300);
        EXPECT_EQ(popup.host->platform().menus().size(), c.menus);
        EXPECT_EQ(popup.host->graphics()->captor(), nullptr);
        // The release clears the latch: the next move outside turns Hover off.
        popup.move(300, 300);
        hover = popup.sentBools("Hover");
        EXPECT_FALSE(hover.back());
    }
}

TEST(PopupMenu, AClickWhileAMenuIsOpenDropsTheOlderMenu) {
    Control popup(L"Tevra-Popup Menu");
    popup.set("ItemList", "a,b,c");
    popup.arrange(120, 24);
    popup.clearSent();
    popup.host->platform().answerNextMenu({Completion::Later, 0, 1});
    popup.host->platform().answerNextMenu({Completion::Later, 0, 2});
    click(popup);
    click(popup);
    // The second click opens a second menu while the first is still pending.
    ASSERT_EQ(popup.host->platform().menus().size(), 2u);
    // Both completions come; only the newer menu's pick counts.
    popup.host->platform().completePending();
    EXPECT_EQ(popup.sentInts("Choice"), std::vector<int32>{2});
}

TEST(PopupMenu, ACompletionAfterTheModuleIsGoneDoesNothing) {
    auto popup = std::make_unique<Control>(L"Tevra-Popup Menu");
    popup->set("ItemList", "a,b,c");
    popup->arrange(120, 24);
    // The Ref keeps the host alive after the control is gone, so the pending completion can still
    // run.
    wh_host::Ref<wh_host::GuiHost> host = popup->host;
    host->platform().answerNextMenu({Completion::Later, 0, 1});
    click(*popup);
    // The pin id is read before the control is destroyed.
    const int32 choice = popup->pin("Choice");
    popup.reset();
    host->transmissions.clear();
    // The one pending completion runs, but nothing is sent on Choice.
    EXPECT_EQ(host->platform().completePending(), 1);
    for (const wh_host::Transmission& t : host->transmissions) EXPECT_NE(t.pinId, choice);
}

TEST(PopupMenu, NoGraphicsHostOpensNothingAndDrawsWithoutCrashing) {
    Control popup(L"Tevra-Popup Menu", {.skin = kSkin, .graphicsHost = false});
    popup.set("ItemList", "a,b");
    popup.set("DisplayText", "Face");
    popup.arrange(120, 24);
    click(popup);
    EXPECT_TRUE(popup.host->platform().menus().empty());
    // Without a graphics host no menu opens; drawing only has to return.
    popup.record();
}

} // namespace
