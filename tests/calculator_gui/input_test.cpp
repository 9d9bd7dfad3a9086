// Arrow stepping, the keyboard shortcuts, hover and click-to-copy.
#include "calculator_harness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QWidget>

namespace {

// One arrow-key case: which field gets the key, the text it holds first, the Qt key pressed and
// the text it must show afterwards.
struct StepCase {
    const char* name;
    // Lets gtest name a failing case by its name instead of dumping the struct's bytes.
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
    // Index into the fields array built in the test, in that order.
    int field; // 0 tempo, 1 frequency, 2 measure
    std::wstring start;
    int key;
    std::wstring result;
};

class ArrowSteps : public CalculatorTest, public ::testing::WithParamInterface<StepCase> {};

// Each case sets the field's text directly, sends one arrow key through the application and checks
// both the new text and that all of it is selected.
TEST_P(ArrowSteps, StepTheFieldAndSelectIt) {
    const StepCase& c = GetParam();
    start();
    vcl::TEdit* fields[] = {frmMain->edInputBpm, frmMain->edInputHz, frmMain->edInputMs};
    vcl::TEdit* field = fields[c.field];
    field->setText(c.start);
    pressKey(field, c.key);
    EXPECT_EQ(field->Text(), c.result);
    // A selection as long as the whole result means the stepped value is selected in full, so
    // typing next replaces it.
    EXPECT_EQ(selectedLength(field), static_cast<int>(c.result.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrowSteps,
                         ::testing::Values(StepCase{"downToOne", 0, L"1.5", Qt::Key_Down, L"1"},
                                           StepCase{"downBelowStep", 0, L"0.4", Qt::Key_Down, L"1"},
                                           StepCase{"upRounds", 0, L"120.4", Qt::Key_Up, L"121"},
                                           StepCase{"downTempo", 0, L"120", Qt::Key_Down, L"119"},
                                           StepCase{"hzFloor", 1, L"0.001", Qt::Key_Down, L"0.001"},
                                           StepCase{"hzUp", 1, L"2", Qt::Key_Up, L"2.001"},
                                           StepCase{"msDown", 2, L"2000", Qt::Key_Down, L"1999"},
                                           StepCase{"emptyUp", 0, L"", Qt::Key_Up, L"1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The step must update the other two fields as typing would: 59 up is 60 bpm, which is 1 Hz and a
// 4000 ms measure. Then 1 Hz up is 1.001 Hz, or 60.06 bpm, shown as 60.1.
TEST_F(CalculatorTest, AnArrowStepConvertsLikeTyping) {
    start();
    frmMain->edInputBpm->setText(L"59");
    pressKey(frmMain->edInputBpm, Qt::Key_Up);
    EXPECT_EQ(frmMain->edInputHz->Text(), L"1");
    EXPECT_EQ(frmMain->edInputMs->Text(), L"4000");
    pressKey(frmMain->edInputHz, Qt::Key_Up);
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"60.1");
}

// One shortcut: the key, its modifiers, the text the key event carries (empty for Ctrl+C) and the
// index of the check box it must toggle.
struct ShortcutCase {
    const char* name;
    friend void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    int box; // 0 Frequencies, 1 Decimals, 2 Stay on Top, 3 Comma
};

class Shortcuts : public CalculatorTest, public ::testing::WithParamInterface<ShortcutCase> {};

// The same key goes first to the tempo edit and then to the signature box. Each press must flip
// only its own box and leave the target's text as it was, so the shortcut types nothing.
TEST_P(Shortcuts, ToggleTheirBoxAndTypeNothing) {
    const ShortcutCase& c = GetParam();
    start();
    vcl::TCheckBox* boxes[] = {frmMain->chkShowFreqs, frmMain->chkKeepDecimals,
                               frmMain->chkStayOnTop, frmMain->chkComma};
    std::vector<bool> before;
    for (auto* b : boxes) before.push_back(b->Checked());
    for (vcl::TWinControl* target : {static_cast<vcl::TWinControl*>(frmMain->edInputBpm),
                                     static_cast<vcl::TWinControl*>(frmMain->cbInputSig)}) {
        const std::wstring text = target == frmMain->edInputBpm ? frmMain->edInputBpm->Text()
                                                                : frmMain->cbInputSig->Text();
        pressKey(target, c.key, c.mods, c.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(boxes[i]->Checked(), i == c.box ? !before[i] : bool(before[i])) << i;
        // The first press flipped the box, so the second press is checked against that new state
        // and is expected to flip it back.
        before[c.box] = !before[c.box];
        EXPECT_EQ(target == frmMain->edInputBpm ? frmMain->edInputBpm->Text()
                                                : frmMain->cbInputSig->Text(),
                  text);
    }
}

// Shift+F toggles the same box as F, so the shortcut ignores case. Ctrl+C toggles the comma box
// and carries no text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shortcuts,
    ::testing::Values(ShortcutCase{"F", Qt::Key_F, Qt::NoModifier, "f", 0},
                      ShortcutCase{"shiftF", Qt::Key_F, Qt::ShiftModifier, "F", 0},
                      ShortcutCase{"D", Qt::Key_D, Qt::NoModifier, "d", 1},
                      ShortcutCase{"T", Qt::Key_T, Qt::NoModifier, "t", 2},
                      ShortcutCase{"ctrlC", Qt::Key_C, Qt::ControlModifier, "", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// At the starting tempo of 120 bpm, F switches the table to frequencies, so the 1/4 row's first
// value column reads 2 (120 / 60 Hz).
TEST_F(CalculatorTest, FrequencyShortcutRebuildsTheTableAndStayOnTopFollowsItsBox) {
    start();
    pressKey(frmMain->edInputBpm, Qt::Key_F, Qt::NoModifier, "f");
    EXPECT_EQ(cell(rowOf(L"1/4"), 1), L"2");
    // Stay on top is on at start here, and T turns it off.
    EXPECT_TRUE(staysOnTop(frmMain));
    pressKey(frmMain->edInputBpm, Qt::Key_T, Qt::NoModifier, "t");
    EXPECT_FALSE(staysOnTop(frmMain));
    // Changing a top-level widget's window flags in Qt hides it, so the window must still be
    // visible after the style change.
    EXPECT_TRUE(frmMain->Visible());
}

// 98.5 bpm is 1.641666 Hz, shown with three decimals as 1.642.
TEST_F(CalculatorTest, OtherKeysTypeAsUsual) {
    start();
    frmMain->edInputBpm->setText(L"");
    typeText(frmMain->edInputBpm, "98.5");
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"98.5");
    EXPECT_EQ(frmMain->edInputHz->Text(), L"1.642");
    // At most 7 characters are typed.
    typeText(frmMain->edInputBpm, "1234");
    // The caret stays after 98.5, so 123 is appended to make 7 characters and the final 4 is
    // dropped.
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"98.5123");
}

// Escape in any edit hides the window and saves the current tempo, the starting 120.
TEST_F(CalculatorTest, EscapeClosesTheWindowAndWritesTheSettings) {
    start();
    pressKey(frmMain->edInputMs, Qt::Key_Escape);
    EXPECT_FALSE(frmMain->Visible());
    EXPECT_NE(readFile(settingsPath()).find("lastTempo=\"120\""), std::string::npos);
}

// The close box and the Close button must both go through the close query that saves the tempo.
TEST_F(CalculatorTest, EveryClosePathRunsTheCloseQuery) {
    start();
    frmMain->edInputBpm->setText(L"77");
    frmMain->widget()->close(); // the window's close box
    EXPECT_FALSE(frmMain->Visible());
    EXPECT_NE(readFile(settingsPath()).find("lastTempo=\"77\""), std::string::npos);
    // Removing the file means the second check can only pass if the button's close wrote it again.
    std::remove(settingsPath().c_str());
    frmMain->Show();
    frmMain->btnClose->Click();
    EXPECT_FALSE(frmMain->Visible());
    EXPECT_NE(readFile(settingsPath()).find("lastTempo=\"77\""), std::string::npos);
}

// ---- hover and copy ----

TEST_F(CalculatorTest, HoverMarksTheRowAndTheCellAndSetsTheCursor) {
    // Hovering a value cell must set the global hover row and column and a hand pointer. The cell
    // then paints with a solid grey brush in bold accent text, while the same row's other cells
    // and other rows paint plainly.
    start();
    const int row = rowOf(L"1/4");
    mouseMove(frmMain->lvData, cellPoint(row, 2));
    EXPECT_EQ(hoverRow, row);
    EXPECT_EQ(hoverColumn, 2);
    EXPECT_EQ(pointerShape(frmMain->lvData), Qt::PointingHandCursor);
    auto& canvas = frmMain->lvData->Canvas();
    // prepareCell sets the canvas up as the painting of that cell would, so its brush and font can
    // be read right afterwards.
    frmMain->lvData->prepareCell(row, 2);
    EXPECT_EQ(canvas.Brush.Style, vcl::bsSolid);
    EXPECT_EQ(canvas.Brush.Color, clPanelGrey);
    EXPECT_EQ(canvas.Font.Style(), vcl::fsBold);
    EXPECT_EQ(canvas.Font.Color(), clAccent);
    frmMain->lvData->prepareCell(row, 1);
    EXPECT_EQ(canvas.Font.Style(), 0u);
    EXPECT_EQ(canvas.Font.Color(), vcl::clBlack);
    frmMain->lvData->prepareCell(row + 1, 2);
    EXPECT_EQ(canvas.Brush.Style, vcl::bsClear);
    EXPECT_EQ(canvas.Font.Style(), 0u);
    // The note-length column is not copyable, so the pointer goes back to an arrow there.
    mouseMove(frmMain->lvData, cellPoint(row, 0));
    EXPECT_EQ(pointerShape(frmMain->lvData), Qt::ArrowCursor);
    // The leave handler is called directly, and it must clear the hover row to -1.
    frmMain->lvDataMouseLeave(frmMain->lvData);
    EXPECT_EQ(hoverRow, -1);
}

// One click-to-copy case: the comma and decimals boxes, the column clicked in the 1/4 row and the
// text expected on the clipboard.
struct CopyCase {
    const char* name;
    friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
    bool comma;
    bool decimals;
    int column;
    std::wstring copied; // empty: nothing is copied
};

class ClickToCopy : public CalculatorTest, public ::testing::WithParamInterface<CopyCase> {};

// After a copy, the clipboard must hold exactly the cell's shown text, and the notice must be up.
// The table must have no selected row, and the keyboard focus must be back in the tempo edit.
TEST_P(ClickToCopy, CopiesTheShownTextOfAValueCell) {
    const CopyCase& c = GetParam();
    start();
    frmMain->chkComma->setChecked(c.comma);
    frmMain->chkKeepDecimals->setChecked(c.decimals);
    // A known clipboard text shows whether a click that should copy nothing left it alone.
    vcl::Clipboard()->setAsText(L"before");
    const int row = rowOf(L"1/4");
    const QPoint p = cellPoint(row, c.column);
    // The move first, as a real pointer would, so the hover state points at the cell before the
    // click.
    mouseMove(frmMain->lvData, p);
    mouseClick(frmMain->lvData, p);
    if (c.copied.empty()) {
        EXPECT_EQ(clipboardText(), L"before");
        EXPECT_FALSE(frmMain->panCopied->Visible());
        return;
    }
    EXPECT_EQ(clipboardText(), c.copied);
    EXPECT_EQ(clipboardText(), cell(row, c.column));
    EXPECT_TRUE(frmMain->panCopied->Visible());
    EXPECT_EQ(shown(frmMain->panCopied), L"Copied to clipboard.");
    EXPECT_EQ(selectedRow(frmMain->lvData), -1);
    EXPECT_TRUE(focused(frmMain->edInputBpm));
}

// At 120 bpm a quarter is 500 ms. Dotted is 500 × 1.5 = 750, or 750,00 with comma and decimals,
// and triplet is 500 × 2/3 = 333.33. Column 0 holds the note length and copies nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ClickToCopy,
                         ::testing::Values(CopyCase{"dotted", false, false, 2, L"750"},
                                           CopyCase{"dottedComma", true, true, 2, L"750,00"},
                                           CopyCase{"triplet", false, false, 3, L"333.33"},
                                           CopyCase{"noteLength", false, false, 0, L""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A point in the second column's x range but 20 pixels below the last row hits no cell. The
// pointer stays an arrow there, and a click copies nothing.
TEST_F(CalculatorTest, EmptySpaceBelowTheRowsCopiesNothing) {
    start();
    vcl::Clipboard()->setAsText(L"before");
    vcl::TRect last;
    frmMain->lvData->GetItemRect(frmMain->lvData->Items().Count() - 1, last);
    const QPoint below(last.Left + 135, last.Bottom + 20);
    mouseMove(frmMain->lvData, below);
    EXPECT_EQ(pointerShape(frmMain->lvData), Qt::ArrowCursor);
    mouseClick(frmMain->lvData, below);
    EXPECT_EQ(clipboardText(), L"before");
}

// The copy notice and the red cell both last 400 ms from the latest copy.
TEST_F(CalculatorTest, CopyNoticeAndRedCellLastFourHundredMsAndRestartOnASecondCopy) {
    start();
    const int row = rowOf(L"1/8");
    const QPoint p = cellPoint(row, 2);
    mouseMove(frmMain->lvData, p);
    mouseClick(frmMain->lvData, p);
    auto& canvas = frmMain->lvData->Canvas();
    frmMain->lvData->prepareCell(row, 2);
    EXPECT_EQ(canvas.Font.Color(), vcl::clRed);
    timers.advance(300);
    EXPECT_TRUE(frmMain->panCopied->Visible());
    // After 300 ms a second click restarts the count. At 699 ms from the first click the notice
    // still shows, so the first timer did not run out, and it goes at exactly 400 ms after the
    // second click.
    mouseClick(frmMain->lvData, p); // restarts the notice
    timers.advance(399);
    EXPECT_TRUE(frmMain->panCopied->Visible());
    timers.advance(1);
    EXPECT_FALSE(frmMain->panCopied->Visible());
    EXPECT_FALSE(copyFlashOn);
    frmMain->lvData->prepareCell(row, 2);
    EXPECT_NE(canvas.Font.Color(), vcl::clRed);
}

// A copy must read the table as it is now, not text saved at the last move.
TEST_F(CalculatorTest, CopyTakesTheCellUnderThePointerWhenTheTableChangedSinceTheLastMove) {
    start();
    const int row = rowOf(L"1/4");
    const QPoint p = cellPoint(row, 2);
    mouseMove(frmMain->lvData, p);
    // With frequencies shown, the dotted quarter at 120 bpm is 1000 / 750 = 1.333 Hz, shown as
    // 1.33.
    pressKey(frmMain->edInputBpm, Qt::Key_F, Qt::NoModifier, "f"); // the table now shows Hz
    mousePress(frmMain->lvData, p);
    EXPECT_EQ(clipboardText(), L"1.33");
    // A press away from the last move copies what is under the press.
    mousePress(frmMain->lvData, cellPoint(row + 1, 3));
    EXPECT_EQ(clipboardText(), cell(row + 1, 3));
    EXPECT_EQ(copiedRow, row + 1);
    EXPECT_EQ(copiedColumn, 3);
}

// ---- the platform's behaviour of the table and the edits ----

TEST_F(CalculatorTest, EveryPixelRowOfATableRowHitsItsGridLineIncluded) {
    // Rows are checked pixel row by pixel row at x = Left + 135, which lies in column 1. Every y
    // from the first row's top up to the last row's bottom must map to row (y - top) / height,
    // with no gap at grid lines. For example, with 20-pixel rows, y = top + 39 is row 1.
    start();
    vcl::TRect first, last;
    ASSERT_TRUE(frmMain->lvData->GetItemRect(0, first));
    const int rows = frmMain->lvData->Items().Count();
    ASSERT_TRUE(frmMain->lvData->GetItemRect(rows - 1, last));
    const int height = first.Height();
    ASSERT_GT(height, 0);
    // The row rectangles have exclusive bottoms and no gaps, so n rows span exactly n heights.
    EXPECT_EQ(last.Bottom - first.Top, rows * height); // the rows tile the list
    for (int y = first.Top; y < last.Bottom; ++y) {
        mouseMove(frmMain->lvData, QPoint(first.Left + 135, y));
        EXPECT_EQ(hoverRow, (y - first.Top) / height) << "y " << y;
        EXPECT_EQ(hoverColumn, 1) << "y " << y;
    }
    // The last row's bottom edge is already outside every row.
    mouseMove(frmMain->lvData, QPoint(first.Left + 135, last.Bottom));
    EXPECT_EQ(hoverRow, -1);
}

// Sixty note lengths make the list long enough to scroll. Setting them in the options memo
// rebuilds the table.
TEST_F(CalculatorTest, TheHoverFollowsAWheelScrollWithoutAPointerMove) {
    start();
    std::wstring lines;
    for (int i = 1; i <= 60; ++i) lines += L"1/" + std::to_wstring(i) + L"\n";
    frmOptions->memNoteLengths->setText(lines);
    const QPoint p = cellPoint(3, 2);
    mouseMove(frmMain->lvData, p);
    ASSERT_EQ(hoverRow, 3);
    // -120 is one notch down. The hover must then name the row now under the unmoved pointer, and
    // its text must match that row's cell.
    mouseWheel(frmMain->lvData, p, -120);
    ASSERT_GT(hoverRow, 3); // the rows moved up under the pointer
    vcl::TRect r;
    ASSERT_TRUE(frmMain->lvData->GetItemRect(hoverRow, r));
    EXPECT_TRUE(r.Top <= p.y() && p.y() < r.Bottom);
    EXPECT_EQ(hoverText, cell(hoverRow, 2));
}

// The tempo comes from the settings file, so the edit holds text at start.
TEST_F(CalculatorTest, AnEditSelectsItsWholeTextWhenItGetsTheFocus) {
    const std::string file = "[Options]\nlastTempo=\"120\"\n";
    start(&file);
    ASSERT_TRUE(focused(frmMain->edInputBpm));
    // Typing at start replaces the tempo instead of appending to it.
    typeText(frmMain->edInputBpm, "98");
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"98");
    frmMain->edInputMs->SetFocus();
    EXPECT_EQ(selectedLength(frmMain->edInputMs),
              static_cast<int>(frmMain->edInputMs->Text().size()));
    // A click places the caret: nothing is selected then.
    frmMain->edInputHz->widget()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(focused(frmMain->edInputHz));
    EXPECT_EQ(selectedLength(frmMain->edInputHz), 0);
}

// Opening the popup must select and make current the list item equal to the shown text, or nothing
// when the text is not in the list, such as 5/4. Closing the popup must not change the text.
TEST_F(CalculatorTest, TheSignatureBoxOpensWithTheShownItemHighlighted) {
    start();
    auto* box = static_cast<QComboBox*>(frmMain->cbInputSig->widget());
    const struct {
        std::wstring text;
        int highlighted; // -1: none
    } cases[] = {{L"7/8", 6}, {L"2/4", 0}, {L"5/4", -1}, {L"4/4", 2}};
    for (const auto& c : cases) {
        frmMain->cbInputSig->setText(c.text);
        box->showPopup();
        const QModelIndexList selected = box->view()->selectionModel()->selectedIndexes();
        if (c.highlighted < 0) {
            EXPECT_TRUE(selected.isEmpty());
        } else {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected.first().row(), c.highlighted);
            EXPECT_EQ(box->view()->currentIndex().row(), c.highlighted);
        }
        box->hidePopup();
        EXPECT_EQ(frmMain->cbInputSig->Text(), c.text);
    }
}

} // namespace
