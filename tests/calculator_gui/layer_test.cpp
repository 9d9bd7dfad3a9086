// The window layer's own behaviour that the forms rely on.
#include "calculator_harness.h"
#include "decimal_comma_locale.h"

#include <QApplication>
#include <QWidget>

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

using namespace vcl;

// A bare form with the hand-driven timers installed and every message box recorded and answered
// with OK. It tests the window layer without the calculator's forms.
class Layer : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the form exists, so any timer it starts runs on the manual clock.
        setTimerPlatform(&timers);
        setMessageBoxHandler([this](const MessageBoxRequest& r) {
            messages.push_back(r.text);
            return IDOK;
        });
        form = std::make_unique<TForm>();
    }
    // The form is destroyed while the manual timers and the handler are still installed, and only
    // then are they cleared.
    void TearDown() override {
        form.reset();
        setMessageBoxHandler({});
        setTimerPlatform(nullptr);
    }
    ManualTimers timers;
    std::vector<std::wstring> messages;
    std::unique_ptr<TForm> form;
};

// virtualKeyFromQt takes the keypad flag into account. Keypad plus, minus and 5 give 107, 109 and
// 101, while their main-row keys give 187, 189 and 53. Plus and equal share 187, arrows ignore the
// flag and an unknown key gives 0.
TEST(Keys, QtKeysMapToTheVirtualKeyCodes) {
    const struct {
        int key;
        bool keypad;
        std::uint16_t code;
    } cases[] = {
        {Qt::Key_Escape, false, 27}, {Qt::Key_Space, false, 32},    {Qt::Key_Plus, true, 107},
        {Qt::Key_Plus, false, 187},  {Qt::Key_Equal, false, 187},   {Qt::Key_F, false, 70},
        {Qt::Key_D, false, 68},      {Qt::Key_T, false, 84},        {Qt::Key_C, false, 67},
        {Qt::Key_Up, false, 38},     {Qt::Key_Down, false, 40},     {Qt::Key_Return, false, 13},
        {Qt::Key_Enter, true, 13},   {Qt::Key_Backspace, false, 8}, {Qt::Key_Minus, true, 109},
        {Qt::Key_Minus, false, 189}, {Qt::Key_5, true, 101},        {Qt::Key_5, false, 53},
        {Qt::Key_Up, true, 38},      {Qt::Key_unknown, false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(virtualKeyFromQt(c.key, c.keypad), c.code)
            << std::hex << c.key << " " << c.keypad;
    // keyCharFromQt passes a key's own character through, supplies \r and \b for Return and
    // Backspace, and gives 0 for keys that type nothing.
    EXPECT_EQ(keyCharFromQt(Qt::Key_Return, U'\r'), L'\r');
    EXPECT_EQ(keyCharFromQt(Qt::Key_Backspace, 0), L'\b');
    EXPECT_EQ(keyCharFromQt(Qt::Key_Minus, U'-'), L'-');
    EXPECT_EQ(keyCharFromQt(Qt::Key_Up, 0), 0);
}

// An exception escaping a click handler must not reach the caller. Click returns, and the message
// box shows the exception's text, or empty text for a thrown int.
TEST_F(Layer, AnEscapedExceptionIsShownAndTheCallerGoesOn) {
    auto* button = form->make<TButton>(form.get());
    int after = 0;
    const struct {
        std::function<void()> thrower;
        std::wstring shown;
    } cases[] = {{[] { throw Exception(L"bad value"); }, L"bad value"},
                 {[] { throw std::runtime_error("out of range"); }, L"out of range"},
                 {[] { throw 7; }, L""}};
    for (const auto& c : cases) {
        button->OnClick = [&](TObject*) { c.thrower(); };
        button->Click();
        ++after;
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), c.shown);
    }
    // The counter reaching 3 proves the loop ran on after every one of the three throws.
    EXPECT_EQ(after, 3);
}

// Program writes raise the same change and click events as the user's input, except a combo box's
// setText. Writing the same text or the same checked state again raises nothing.
TEST_F(Layer, ProgramWritesRaiseTheEventsTypingRaises) {
    auto* edit = form->make<TEdit>(form.get());
    auto* box = form->make<TCheckBox>(form.get());
    auto* combo = form->make<TComboBox>(form.get());
    auto* memo = form->make<TMemo>(form.get());
    int edits = 0, clicks = 0, combos = 0, memos = 0;
    edit->OnChange = [&](TObject*) { ++edits; };
    box->OnClick = [&](TObject*) { ++clicks; };
    combo->OnChange = [&](TObject*) { ++combos; };
    memo->OnChange = [&](TObject*) { ++memos; };
    edit->setText(L"1");
    edit->setText(L"1"); // unchanged: no event
    box->setChecked(true);
    box->setChecked(true);
    combo->setText(L"4/4"); // the combo box raises nothing for program writes
    memo->Lines().Add(L"a");
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(combos, 0);
    EXPECT_EQ(memos, 1);
    typeText(edit, "2");
    typeText(combo, "5");
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(combos, 1);
    combo->Items().Add(L"2/4");
    // Choosing from the drop-down raises the change event and puts the item's text in the box.
    chooseItem(combo, 0);
    EXPECT_EQ(combos, 2);
    EXPECT_EQ(combo->Text(), L"2/4");
}

// The length limit cuts typed input to 3 characters but lets setText store all 9.
TEST_F(Layer, LengthLimitHoldsForTypingOnly) {
    auto* edit = form->make<TEdit>(form.get());
    edit->setMaxLength(3);
    typeText(edit, "12345");
    EXPECT_EQ(edit->Text(), L"123");
    edit->setText(L"123456789");
    EXPECT_EQ(edit->Text(), L"123456789");
}

// The OnChangingEx handler sees each proposed position before the range is applied, and it can
// refuse the step. setPosition(5) reports 5 and ends at 3. stepUp at the top proposes nothing. One
// allowed and one refused stepDown leave 2, so the proposals are 5, 2, 1.
TEST_F(Layer, UpDownRaisesTheProposedPositionAndKeepsItsRange) {
    auto* ud = form->make<TUpDown>(form.get());
    ud->setRange(0, 3);
    std::vector<int> proposed;
    bool allow = true;
    ud->OnChangingEx = [&](TObject*, bool& a, int v, TUpDownDirection) {
        proposed.push_back(v);
        a = allow;
    };
    ud->setPosition(5);
    EXPECT_EQ(ud->Position(), 3);
    ud->stepUp(); // at the top: nothing
    ud->stepDown();
    allow = false;
    ud->stepDown();
    EXPECT_EQ(ud->Position(), 2);
    EXPECT_EQ(proposed, (std::vector<int>{5, 2, 1}));
}

// A trailing newline does not add an empty line, but each newline before it does: "\n" is one
// empty line and "a\n\n" is "a" and "". Reads and writes outside 0..Count-1 throw Exception.
TEST_F(Layer, MemoLinesCountAsTheTextShowsThem) {
    auto* memo = form->make<TMemo>(form.get());
    const struct {
        std::wstring text;
        std::vector<std::wstring> lines;
    } cases[] = {{L"", {}},        {L"a", {L"a"}},
                 {L"a\n", {L"a"}}, {L"a\n\nb", {L"a", L"", L"b"}},
                 {L"\n", {L""}},   {L"a\n\n", {L"a", L""}}};
    for (const auto& c : cases) {
        memo->setText(c.text);
        std::vector<std::wstring> got;
        for (int i = 0; i < memo->Lines().Count(); ++i) got.push_back(memo->Lines()[i]);
        EXPECT_EQ(got, c.lines);
    }
    memo->setText(L"");
    memo->Lines().Add(L"x");
    memo->Lines().Add(L"");
    memo->Lines().Add(L"y");
    EXPECT_EQ(memo->Lines().Count(), 3);
    EXPECT_THROW(memo->Lines().Get(3), Exception);
    EXPECT_THROW(memo->Lines().Put(-1, L"z"), Exception);
}

// Changes made between BeginUpdate and EndUpdate can be read back at once, but they reach the memo
// and its OnChange only at the outermost EndUpdate. The text written there ends every line with a
// newline.
TEST_F(Layer, MemoLinesChangedInAnUpdateReachTheMemoOnceAtItsEnd) {
    auto* memo = form->make<TMemo>(form.get());
    memo->setText(L"x\n");
    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    auto& lines = memo->Lines();
    lines.BeginUpdate();
    lines.Clear();
    for (const wchar_t* l : {L"a", L"b", L"c"}) lines.Add(l);
    lines.Put(1, L"B");
    lines.BeginUpdate(); // nested: only the outer end writes
    lines.Insert(0, L"z");
    lines.EndUpdate();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[2], L"B");
    lines.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(memo->Text(), L"z\na\nB\nc\n");
    lines.BeginUpdate(); // an update that changes nothing raises nothing
    lines.EndUpdate();
    EXPECT_EQ(changes, 1);
    // Ctrl+End puts the caret after the final newline, so the typed "d" becomes a fifth line, seen
    // on the next read of the lines.
    pressKey(memo, Qt::Key_End, Qt::ControlModifier);
    typeText(memo, "d"); // typing is seen by the next read
    EXPECT_EQ(lines.Count(), 5);
    EXPECT_EQ(lines[4], L"d");
}

// Close() and the widget's own close both ask OnCloseQuery. While it refuses, the form stays
// visible, and three closes mean three queries.
TEST_F(Layer, CloseQueryCanRefuseEveryClosePath) {
    bool allow = false;
    int queries = 0;
    form->OnCloseQuery = [&](TObject*, bool& can) {
        ++queries;
        can = allow;
    };
    form->Show();
    form->Close();
    form->widget()->close();
    EXPECT_TRUE(form->Visible());
    allow = true;
    form->widget()->close();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(queries, 3);
}

// The timer starts once its interval is set, so 800 ms give two ticks. Disabling and enabling it
// 300 ms into the next period restarts the count. Without the restart, a tick would fall due 100
// ms later.
TEST_F(Layer, TimerRestartsWhenStoppedAndStarted) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    timer.setInterval(400);
    timers.advance(800);
    EXPECT_EQ(ticks, 2);
    timers.advance(300);
    timer.setEnabled(false);
    timer.setEnabled(true);
    timers.advance(399);
    EXPECT_EQ(ticks, 2);
    timers.advance(1);
    EXPECT_EQ(ticks, 3);
}

// The height grows from 200 to 260. The bottom panel moves to 260 - 50 = 210, the panel above it
// to 210 - 30 = 180, and the top panel stays at 0.
TEST_F(Layer, AlignedPanelsFollowTheClientArea) {
    form->setClientWidth(300);
    form->setClientHeight(200);
    auto* top = form->make<TPanel>(form.get());
    top->SetBounds(0, 0, 300, 40);
    top->setAlign(alTop);
    auto* upper = form->make<TPanel>(form.get());
    upper->SetBounds(0, 120, 300, 30);
    upper->setAlign(alBottom);
    auto* lower = form->make<TPanel>(form.get());
    lower->SetBounds(0, 150, 300, 50);
    lower->setAlign(alBottom);
    form->setClientHeight(260);
    EXPECT_EQ(top->Top(), 0);
    EXPECT_EQ(lower->Top(), 210);
    EXPECT_EQ(upper->Top(), 180);
    EXPECT_EQ(upper->Width(), 300);
}

// ---- what the layer draws, probed on the pixels ----

// Where the text's ink lies inside a rectangle of a picture: its leftmost
// column, its baseline (the lowest row that holds a good share of the ink:
// descenders and overshoots hold little) and its darkest grey.
struct Ink {
    // INT_MAX means no pixel was dark enough to count as ink.
    int left = INT_MAX;
    // -1 means no baseline was found.
    int bottom = -1;
    // 255 is white, so a lower value means something darker was seen.
    int darkest = 255;
};

// Works only on the part of the area inside the image. A pixel counts as ink when its grey is
// below 140. The baseline is the lowest row holding at least a third of the fullest row's ink:
// with 30 in the fullest row, a row of 10 qualifies and a row of 9 does not.
Ink inkIn(const QImage& image, const QRect& area) {
    Ink ink;
    const QRect r = area.intersected(image.rect());
    std::vector<int> perRow(static_cast<size_t>(std::max(0, r.height())), 0);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            ink.darkest = std::min(ink.darkest, grey);
            if (grey < 140) {
                ink.left = std::min(ink.left, x);
                ++perRow[static_cast<size_t>(y - r.top())];
            }
        }
    const int most = perRow.empty() ? 0 : *std::max_element(perRow.begin(), perRow.end());
    for (size_t i = 0; i < perRow.size(); ++i)
        if (most > 0 && perRow[i] * 3 >= most) ink.bottom = r.top() + static_cast<int>(i);
    return ink;
}

// Renders the control's widget to a pixmap and reads it back as an image to probe.
QImage picture(vcl::TControl* c) { return c->widget()->grab().toImage(); }

// The label's probe area runs from its top down to the edit's bottom, so a baseline set lower than
// the label's own box is still found.
TEST_F(CalculatorTest, LabelsStandOnTheBaselineOfTheEditsBesideThem) {
    start();
    frmMain->edInputMs->setText(L"2000");
    frmMain->btnTap->SetFocus(); // no edit shows a selection
    const QImage form = picture(frmMain);
    // The black labels: the grey units are too faint for the probe's threshold.
    for (auto [label, edit] : {std::pair{frmMain->labTempo, frmMain->edInputBpm},
                               std::pair{frmMain->labMeasure, frmMain->edInputMs}}) {
        const QRect l = label->widget()->geometry(), e = edit->widget()->geometry();
        const Ink labelInk = inkIn(form, QRect(l.left(), l.top(), l.width(), e.bottom() - l.top()));
        // Inside the edit's frame, so that its border is no ink.
        const Ink editInk = inkIn(form, e.adjusted(3, 3, -3, -3));
        ASSERT_GE(labelInk.bottom, 0);
        ASSERT_GE(editInk.bottom, 0);
        EXPECT_EQ(labelInk.bottom, editInk.bottom) << shown(label);
    }
}

// Columns are taken to be 90 pixels wide from the row's left edge, and each probe starts one pixel
// in to skip the grid line. The heading probe covers the header above the first row.
TEST_F(CalculatorTest, CellTextsStandUnderTheirColumnHeadings) {
    start();
    const QImage list = picture(frmMain->lvData);
    vcl::TRect row;
    ASSERT_TRUE(frmMain->lvData->GetItemRect(0, row));
    for (int c = 0; c < 4; ++c) {
        const int left = row.Left + 90 * c + 1; // past the grid line
        const Ink heading = inkIn(list, QRect(left, 0, 60, row.Top - 1));
        const Ink cellInk = inkIn(list, QRect(left, row.Top, 60, row.Height() - 1));
        ASSERT_NE(heading.left, INT_MAX) << c;
        ASSERT_NE(cellInk.left, INT_MAX) << c;
        // Glyphs differ in their side bearings by a pixel at most.
        EXPECT_LE(std::abs(heading.left - cellInk.left), 1) << "column " << c;
    }
}

// Inset by 4 pixels so the button's frame does not count as ink. Enabled text must be near black,
// and disabled text a visible mid grey.
TEST_F(CalculatorTest, ADisabledButtonShowsGreyText) {
    start();
    frmOptions->Show();
    vcl::TButton* plus = frmOptions->btnHeightPlus;
    const QRect inside(4, 4, plus->Width() - 8, plus->Height() - 8);
    const Ink enabled = inkIn(picture(plus), inside);
    plus->setEnabled(false);
    const Ink disabled = inkIn(picture(plus), inside);
    EXPECT_LT(enabled.darkest, 60);
    EXPECT_GT(disabled.darkest, 90);
    EXPECT_LT(disabled.darkest, 200); // still shown
}

// Number texts keep "." under a locale whose decimal point is ",".
TEST_F(CalculatorTest, NumbersIgnoreTheProcessLocale) {
    // Puts a decimal-comma locale in force for the process while this object lives, and the test
    // skips if none can be made.
    wh_test::DecimalCommaLocale locale;
    if (!locale.inForce()) GTEST_SKIP() << "no de_DE locale can be made here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5"); // the locale is in force
    // 98.5 bpm gives a quarter of 609.14 ms, so a sixteenth is 152.28 ms and its dotted value
    // 228.43 ms, all written with dots.
    start(nullptr, {"-tempo=98.5"});
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"98.5");
    EXPECT_EQ(frmMain->edInputHz->Text(), L"1.642");
    EXPECT_EQ(cell(rowOf(L"1/16"), 2), L"228.43");
    // With the precision at 0, 2.5 Hz becomes 150 bpm, and the settings file must store it with no
    // comma.
    frmMain->udPrec->setPosition(0);
    frmMain->edInputHz->setText(L"2.5");
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"150");
    closeMain();
    EXPECT_NE(readFile(settingsPath()).find("lastTempo=\"150\""), std::string::npos);
}

} // namespace
