// Tap tempo through the Tap button and the keys, with a test-set counter.
#include "calculator_harness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

// A tap sequence: the counter time of each tap, whether averaging is on, and the tempo text
// expected after each tap.
struct TapCase {
    const char* name;
    friend void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }
    std::vector<double> timesMs;
    bool averaging;
    std::vector<std::wstring> shown; // the tempo field after each tap
};

class TapSequences : public CalculatorTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapSequences, WriteTheTappedTempo) {
    // Averaging is set before any tap, so the whole sequence runs in one mode.
    const TapCase& c = GetParam();
    start();
    frmOptions->chkTapAveraging->setChecked(c.averaging);
    ASSERT_EQ(c.timesMs.size(), c.shown.size());
    for (size_t i = 0; i < c.timesMs.size(); ++i) {
        // The counter supplies the tap's time stamp, so the intervals are exact and do not depend
        // on real time.
        counter.setMs(c.timesMs[i]);
        mousePress(frmMain->btnTap, QPoint(5, 5));
        EXPECT_EQ(frmMain->edInputBpm->Text(), c.shown[i]) << "tap " << i;
        // The big beat panel shows the same text as the tempo field after every tap.
        EXPECT_EQ(shown(frmMain->panBigBeat), c.shown[i]) << "tap " << i;
        // Never an infinite, negative or zero tempo.
        EXPECT_TRUE(std::isfinite(tapTimer.bpm) && tapTimer.bpm >= 0);
        // The field always holds a positive number; even the first tap shows 1, not 0.
        EXPECT_GT(std::wcstod(frmMain->edInputBpm->Text().c_str(), nullptr), 0.0);
    }
}

// Tempo = (taps so far - 1) × 60000 / (ms since the sequence's first tap): 2 × 60000 / 1100 =
// 109.1 for "late". In "justInTime" the last interval is 1999 ms, under the limit, so the result
// is 2 × 60000 / 2499 = 48. In "gap" the third tap comes 2001 ms after the second and restarts the
// sequence at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TapSequences,
    ::testing::Values(TapCase{"steady", {0, 500, 1000}, false, {L"1", L"120", L"120"}},
                      TapCase{"late", {0, 500, 1100}, false, {L"1", L"120", L"109.1"}},
                      // The mean of 120, 120 and 109.1.
                      TapCase{"averaged", {0, 500, 1100}, true, {L"1", L"120", L"116.4"}},
                      // A gap over 2000 ms starts a new sequence; one under it does not.
                      TapCase{"gap", {0, 500, 2501, 3001}, false, {L"1", L"120", L"1", L"120"}},
                      TapCase{"justInTime", {0, 500, 2499}, false, {L"1", L"120", L"48"}},
                      // Taps that come no later than the first of their sequence count for nothing.
                      TapCase{"sameInstant", {1000, 1000, 1500}, false, {L"1", L"1", L"120"}},
                      TapCase{"counterBack", {1000, 400, 1500}, false, {L"1", L"1", L"120"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalculatorTest, TapConvertsAndTheBigPanelHidesTwoSecondsAfterTheLastTap) {
    start();
    // The counter times the taps, while timers drives the hide timeout, so each of the two clocks
    // moves only when set.
    counter.setMs(0);
    mousePress(frmMain->btnTap, QPoint(5, 5));
    EXPECT_TRUE(frmMain->panBigBeat->Visible());
    EXPECT_FALSE(frmMain->cbInputSig->Visible());
    EXPECT_FALSE(frmMain->udPrec->Visible());
    // The panel takes the signature box's place, covering it and the precision control, which are
    // hidden meanwhile.
    EXPECT_EQ(frmMain->panBigBeat->Left(), frmMain->cbInputSig->Left());
    EXPECT_EQ(frmMain->panBigBeat->Width(), 200);
    EXPECT_EQ(frmMain->panBigBeat->Height(), 68);
    // 1500 ms pass on the timers, but the counter says 500, so the second tap reads as 120 bpm.
    timers.advance(1500);
    counter.setMs(500);
    mousePress(frmMain->btnTap, QPoint(5, 5));
    EXPECT_EQ(frmMain->edInputHz->Text(), L"2");
    // The timeout restarts with each tap: 1999 ms after the second tap the panel still shows, and
    // 1 ms later it hides.
    timers.advance(1999);
    EXPECT_TRUE(frmMain->panBigBeat->Visible());
    timers.advance(1);
    EXPECT_FALSE(frmMain->panBigBeat->Visible());
    EXPECT_TRUE(frmMain->cbInputSig->Visible());
    EXPECT_TRUE(frmMain->labPrec->Visible());
    EXPECT_TRUE(frmMain->udPrec->Visible());
}

TEST_F(CalculatorTest, KeysTapAndEnterRestoresTheTempoBeforeTheSequence) {
    start();
    // The tempo before the sequence, which Enter should bring back later.
    frmMain->edInputBpm->setText(L"98");
    struct Step {
        double ms;
        int key;
        QString text;
        std::wstring field;
    } steps[] = {{0, Qt::Key_Space, " ", L"1"},
                 {500, Qt::Key_Plus, "+", L"120"}, // the keypad's plus (modifier below)
                 {1000, Qt::Key_Space, " ", L"120"}};
    for (const auto& s : steps) {
        counter.setMs(s.ms);
        pressKey(frmMain->edInputBpm, s.key,
                 s.key == Qt::Key_Plus ? Qt::KeypadModifier : Qt::NoModifier, s.text);
        EXPECT_EQ(frmMain->edInputBpm->Text(), s.field);
    }
    // The main keyboard's plus types no tap.
    counter.setMs(1200);
    // Without the keypad modifier the plus is ordinary typing, so the count stays at the three
    // taps above.
    pressKey(frmMain->edInputBpm, Qt::Key_Plus, Qt::NoModifier, "+");
    EXPECT_EQ(tapTimer.tapCount, 3);
    frmMain->edInputBpm->setText(L"");
    // The field was cleared first, so getting 98 back shows that Enter restores the stored tempo
    // rather than keeping the field's text.
    pressKey(frmMain->edInputBpm, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"98");
    EXPECT_FALSE(tapActive);
}

TEST_F(CalculatorTest, BackspaceAndMinusStartANewSequenceAndEditNothing) {
    start();
    double base = 0;
    // Each key gets the same round: two taps give 120, then the key at 700 ms.
    for (auto [key, text] :
         {std::pair{Qt::Key_Backspace, QString("\b")}, std::pair{Qt::Key_Minus, QString("-")}}) {
        counter.setMs(base);
        mousePress(frmMain->btnTap, QPoint(5, 5));
        counter.setMs(base + 500);
        mousePress(frmMain->btnTap, QPoint(5, 5));
        ASSERT_EQ(frmMain->edInputBpm->Text(), L"120");
        counter.setMs(base + 700);
        // The press is sent at 700 ms, before any timeout, so what the field then shows comes from
        // the key and not from the sequence timing out.
        pressKey(frmMain->edInputBpm, key, Qt::NoModifier, text);
        EXPECT_EQ(frmMain->edInputBpm->Text(), L"1");
        EXPECT_EQ(shown(frmMain->panBigBeat), L"1");
        EXPECT_TRUE(tapActive);
        // That press was the first tap: 500 ms later is 120 bpm.
        counter.setMs(base + 1200);
        pressKey(frmMain->edInputBpm, Qt::Key_Space, Qt::NoModifier, " ");
        EXPECT_EQ(frmMain->edInputBpm->Text(), L"120");
        base += 5000; // past the time-out: the next round starts afresh
    }
}

TEST_F(CalculatorTest, RightClickOnTapStartsANewSequence) {
    start();
    counter.setMs(0);
    mousePress(frmMain->btnTap, QPoint(5, 5));
    counter.setMs(500);
    mousePress(frmMain->btnTap, QPoint(5, 5));
    counter.setMs(1000);
    // A right-click counts as the first tap of a new sequence: 1250 - 1000 = 250 ms later is 240
    // bpm.
    mousePress(frmMain->btnTap, QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"1");
    counter.setMs(1250);
    mousePress(frmMain->btnTap, QPoint(5, 5));
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"240");
}

TEST_F(CalculatorTest, AnyKeyOnTheFocusedTapButtonTaps) {
    start();
    counter.setMs(0);
    // Keys that only press a button elsewhere tap here: Return at 0 and X at 600 ms give 60000 /
    // 600 = 100 bpm.
    pressKey(frmMain->btnTap, Qt::Key_Return, Qt::NoModifier, "\r");
    counter.setMs(600);
    pressKey(frmMain->btnTap, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"100");
}

// A key sent where the keyboard focus is, as the window system sends it.
void pressAtFocus(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The widget that holds the keyboard focus; the assertion returns from the function when there
    // is none.
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, qtKey, mods);
    // sendEvent delivers at once, so the focus has moved by the time the function returns.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods);
    QApplication::sendEvent(target, &release);
}

// The focus keys on the Tap button move the focus and are no taps; in a
// dialog the arrows of a button go round the buttons of its group.
struct FocusKeyCase {
    const char* name;
    friend void PrintTo(const FocusKeyCase& c, std::ostream* os) { *os << c.name; }
    int key;
    Qt::KeyboardModifiers mods;
    // A function rather than a pointer, because the forms exist only after start has run in the
    // test.
    vcl::TWinControl* (*lands)(); // where the focus goes
};

class FocusKeysOnTap : public CalculatorTest, public ::testing::WithParamInterface<FocusKeyCase> {};

TEST_P(FocusKeysOnTap, MoveTheFocusAndDoNotTap) {
    const FocusKeyCase& c = GetParam();
    start();
    frmMain->btnTap->SetFocus();
    ASSERT_TRUE(focused(frmMain->btnTap));
    counter.setMs(0);
    pressAtFocus(c.key, c.mods);
    // No tap counted, the tempo still the start's 120, and no panel shown.
    EXPECT_EQ(tapTimer.tapCount, 0);
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"120");
    EXPECT_FALSE(frmMain->panBigBeat->Visible());
    EXPECT_TRUE(focused(c.lands()));
}

vcl::TWinControl* settingsButton() { return frmMain->btnOptions; }
vcl::TWinControl* closeButton() { return frmMain->btnClose; }

INSTANTIATE_TEST_SUITE_P(
    Keys, FocusKeysOnTap,
    ::testing::Values(FocusKeyCase{"tab", Qt::Key_Tab, Qt::NoModifier, closeButton},
                      FocusKeyCase{"shiftTab", Qt::Key_Backtab, Qt::ShiftModifier, settingsButton},
                      FocusKeyCase{"left", Qt::Key_Left, Qt::NoModifier, settingsButton},
                      FocusKeyCase{"up", Qt::Key_Up, Qt::NoModifier, settingsButton},
                      FocusKeyCase{"right", Qt::Key_Right, Qt::NoModifier, closeButton},
                      FocusKeyCase{"down", Qt::Key_Down, Qt::NoModifier, closeButton},
                      FocusKeyCase{"keypadRight", Qt::Key_Right, Qt::KeypadModifier, closeButton}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalculatorTest, TabAndShiftTabGoRoundTheWindowWithoutATap) {
    start();
    frmMain->edInputBpm->setText(L"98.5");
    // The Tab order starting after the tempo field and ending back on it.
    const std::vector<vcl::TWinControl*> order = {
        frmMain->edInputHz,       frmMain->edInputMs,    frmMain->cbInputSig, frmMain->chkShowFreqs,
        frmMain->chkKeepDecimals, frmMain->chkStayOnTop, frmMain->chkComma,   frmMain->btnOptions,
        frmMain->btnTap,          frmMain->btnClose,     frmMain->edInputBpm};
    for (bool back : {false, true}) {
        frmMain->edInputBpm->SetFocus();
        for (size_t i = 0; i < order.size(); ++i) {
            pressAtFocus(back ? Qt::Key_Backtab : Qt::Key_Tab,
                         back ? Qt::ShiftModifier : Qt::NoModifier);
            // Going back from the tempo field, Shift+Tab press i lands on index (2n - 2 - i) mod
            // n: with n = 11, press 0 lands on index 9, the Close button, and press 10 on index
            // 10, the tempo field.
            const size_t at = back ? (order.size() - 2 + order.size() - i) % order.size() : i;
            EXPECT_TRUE(focused(order[at])) << (back ? "Shift+Tab " : "Tab ") << i + 1;
        }
    }
    EXPECT_EQ(tapTimer.tapCount, 0);
    // Passing over the Tap button with Tab never taps, and the tempo field's text is not touched.
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"98.5");
    // No check box changed on the way.
    EXPECT_FALSE(frmMain->chkShowFreqs->Checked());
    EXPECT_TRUE(frmMain->chkStayOnTop->Checked());
}

TEST_F(CalculatorTest, ArrowsOnACheckBoxMoveAmongTheCheckBoxesAndToggleNothing) {
    start();
    frmMain->chkComma->SetFocus();
    // Arrows wrap around the check boxes: Right from the last one goes to the first, and Left from
    // the first back to the last.
    pressAtFocus(Qt::Key_Right); // round to the first
    EXPECT_TRUE(focused(frmMain->chkShowFreqs));
    pressAtFocus(Qt::Key_Down);
    EXPECT_TRUE(focused(frmMain->chkKeepDecimals));
    pressAtFocus(Qt::Key_Up);
    pressAtFocus(Qt::Key_Left);
    EXPECT_TRUE(focused(frmMain->chkComma));
    EXPECT_FALSE(frmMain->chkShowFreqs->Checked());
    EXPECT_FALSE(frmMain->chkKeepDecimals->Checked());
    EXPECT_FALSE(frmMain->chkComma->Checked());
}

TEST_F(CalculatorTest, TabLeavesTheNoteLengthListUntyped) {
    start();
    frmOptions->memNoteLengths->setText(L"1/4\n1/8");
    // Runs while the dialog shows, since Click returns only once it is closed; Close ends the
    // dialog.
    QTimer::singleShot(0, [] {
        pressKey(frmOptions->memNoteLengths, Qt::Key_Tab, Qt::NoModifier, "\t");
        frmOptions->Close();
    });
    frmMain->btnOptions->Click();
    // Tab moves on from the memo without typing a tab character into it.
    EXPECT_EQ(frmOptions->memNoteLengths->Text(), L"1/4\n1/8");
}

TEST_F(CalculatorTest, TheSettingsButtonResetsTheTaps) {
    start();
    counter.setMs(0);
    mousePress(frmMain->btnTap, QPoint(5, 5));
    // While the dialog shows, the main window is translucent at an opacity of about 180 / 255.
    QTimer::singleShot(0, [] {
        EXPECT_TRUE(translucent(frmMain));
        EXPECT_NEAR(frmMain->widget()->windowOpacity(), 180 / 255.0, 0.01);
        frmOptions->Close();
    });
    frmMain->btnOptions->Click();
    EXPECT_FALSE(translucent(frmMain));
    // Opening the settings cleared the count left by the tap made before it.
    EXPECT_EQ(tapTimer.tapCount, 0);
}

} // namespace
