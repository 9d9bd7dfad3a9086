// The settings dialog, start-up from settings files and the command line,
// and the settings file that closing writes.
#include "calculator_harness.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// The note lengths that a start without a stored list shows, in this order; the first close writes
// them as keys 01 to 14, and the "none" and "allEmpty" cases expect them back.
const std::vector<std::wstring> kDefaults = {L"8",    L"4",    L"3",    L"2",    L"3/2",
                                             L"1",    L"3/4",  L"1/2",  L"1/4",  L"1/8",
                                             L"1/16", L"1/32", L"1/64", L"1/128"};

// One stored-list case: the name that titles the test, the settings text handed to start and the
// memo lines that should result.
struct LengthsCase {
    const char* name;
    // Lets gtest print a failing case by its name instead of dumping the struct's bytes.
    friend void PrintTo(const LengthsCase& c, std::ostream* os) { *os << c.name; }
    std::string file;
    std::vector<std::wstring> lines;
};

class StoredLengths : public CalculatorTest, public ::testing::WithParamInterface<LengthsCase> {};

// The memo and the table's first column must both match the expected lines row for row.
TEST_P(StoredLengths, FillTheMemoAndTheTable) {
    const LengthsCase& c = GetParam();
    start(&c.file);
    EXPECT_EQ(memoLines(), c.lines);
    // Asserted rather than expected, so the cell loop below never reads past the rows that exist.
    ASSERT_EQ(frmMain->lvData->Items().Count(), static_cast<int>(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(cell(static_cast<int>(i), 0), c.lines[i]);
}

// The expected lines make the rules plain: "gap" shows that reading stops at the first missing key
// number, so 04 after a missing 03 is dropped. "emptyFirst" shows that an empty value is skipped
// without stopping. "allEmpty" shows that a list with nothing left falls back to the defaults.
// "caseOfNames" shows that the section name matches in any case.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredLengths,
    ::testing::Values(
        LengthsCase{"none", "", kDefaults},
        LengthsCase{"two", "[NoteLengths]\n01=\"1/4\"\n02=\"1/8\"\n", {L"1/4", L"1/8"}},
        LengthsCase{"gap", "[NoteLengths]\n01=\"1/4\"\n02=\"1/8\"\n04=\"1/2\"\n", {L"1/4", L"1/8"}},
        LengthsCase{"emptyFirst", "[NoteLengths]\n01=\"\"\n02=\"1/2\"\n", {L"1/2"}},
        LengthsCase{"allEmpty", "[NoteLengths]\n01=\"\"\n02=\"\"\n", kDefaults},
        LengthsCase{"caseOfNames", "[notelengths]\n01=\"1/3\"\n", {L"1/3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An extra-height case: the stored extraHeight text (empty means no Options section at all), the
// button presses to make, and the caption, Tag and button states expected after them.
struct HeightCase {
    const char* name;
    friend void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }
    std::string stored;
    std::vector<int> clicks; // +1 for +, -1 for the minus button
    std::wstring caption;
    int extra;
    bool plusEnabled, minusEnabled;
};

class ExtraHeight : public CalculatorTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(ExtraHeight, IsClampedAndResizesTheMainWindow) {
    const HeightCase& c = GetParam();
    // The heights before any extra height: those of a start without a file.
    start();
    // Without a file the extra height is 0, so these are the reference sizes that every case's
    // extra is added to.
    const int baseWindow = frmMain->ClientHeight();
    const int baseList = frmMain->lvData->ClientHeight();
    // The space between the list's bottom and the check box panel's top, which a resize must keep.
    const int checkboxesGap =
        frmMain->panCheckboxes->Top() - frmMain->lvData->Top() - frmMain->lvData->Height();
    // Restarting the fixture gives fresh forms, so the second start reads the case's file instead
    // of building on the first start's state.
    TearDown();
    SetUp();
    const std::string file = c.stored.empty() ? "" : "[Options]\nextraHeight=" + c.stored + "\n";
    start(&file);
    for (int click : c.clicks)
        (click > 0 ? frmOptions->btnHeightPlus : frmOptions->btnHeightMinus)->Click();
    EXPECT_EQ(shown(frmOptions->labHeight), c.caption);
    // Tag carries the extra height as a number, apart from the caption text.
    EXPECT_EQ(frmOptions->labHeight->Tag, c.extra);
    EXPECT_EQ(frmOptions->btnHeightPlus->Enabled(), c.plusEnabled);
    EXPECT_EQ(frmOptions->btnHeightMinus->Enabled(), c.minusEnabled);
    // Window and list both grow by exactly the extra height, and shrink for a negative one.
    EXPECT_EQ(frmMain->ClientHeight(), baseWindow + c.extra);
    EXPECT_EQ(frmMain->lvData->ClientHeight(), baseList + c.extra);
    // The bottom panels move with the window's bottom edge.
    EXPECT_EQ(frmMain->Panel1->Top() + frmMain->Panel1->Height(), frmMain->ClientHeight());
    // The check box panel keeps its distance below the list, so it moves down with the list's
    // bottom edge.
    EXPECT_EQ(frmMain->panCheckboxes->Top() - frmMain->lvData->Top() - frmMain->lvData->Height(),
              checkboxesGap);
}

// The range runs from -120 to 300 in steps of 10. "over" clamps 400 to 300 and disables plus.
// "under" clamps -200 to -120 and disables minus. "toTop" goes 290 + 10 = 300. "backDown" goes 300
// - 10 = 290. "offGrid" clamps -115 - 10 = -125 to -120. "steps" goes 0 + 10 + 10 - 10 = 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtraHeight,
    ::testing::Values(HeightCase{"missing", "", {}, L"0 pixels", 0, true, true},
                      HeightCase{"over", "400", {}, L"300 pixels", 300, false, true},
                      HeightCase{"under", "-200", {}, L"-120 pixels", -120, true, false},
                      HeightCase{"toTop", "290", {+1}, L"300 pixels", 300, false, true},
                      HeightCase{"backDown", "290", {+1, -1}, L"290 pixels", 290, true, true},
                      HeightCase{"offGrid", "-115", {-1}, L"-120 pixels", -120, true, false},
                      HeightCase{"steps", "", {+1, +1, -1}, L"10 pixels", 10, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// No comes first, so the memo still holds 1/4 afterwards and the Yes round has a custom list to
// reset; each round must show the same yes/no question.
TEST_F(CalculatorTest, DefaultsQuestionResetsOnlyOnYes) {
    const std::string file = "[NoteLengths]\n01=\"1/4\"\n";
    start(&file);
    for (int reply : {vcl::IDNO, vcl::IDYES}) {
        // The reply the question's message box returns for this round.
        answer = reply;
        mouseClick(frmOptions->labDefaultLengths, QPoint(3, 3));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().text, L"Reset custom note lengths to default values?");
        EXPECT_EQ(messages.back().caption, L"Defaults");
        EXPECT_EQ(messages.back().flags, vcl::MB_YESNO | vcl::MB_ICONQUESTION);
        EXPECT_EQ(memoLines(), reply == vcl::IDYES ? kDefaults : std::vector<std::wstring>{L"1/4"});
    }
    // After the Yes round the table, too, holds a row for each default.
    EXPECT_EQ(frmMain->lvData->Items().Count(), static_cast<int>(kDefaults.size()));
}

TEST_F(CalculatorTest, MemoEditsRebuildTheTable) {
    start();
    // One line, so the table has exactly one row before the typing.
    frmOptions->memNoteLengths->setText(L"1/4\n");
    EXPECT_EQ(frmMain->lvData->Items().Count(), 1);
    // Ctrl+End puts the caret after the trailing newline, so the typed text becomes a second line.
    pressKey(frmOptions->memNoteLengths, Qt::Key_End, Qt::ControlModifier);
    typeText(frmOptions->memNoteLengths, "1/3");
    ASSERT_EQ(frmMain->lvData->Items().Count(), 2);
    EXPECT_EQ(cell(1, 0), L"1/3");
    // 1/3 at 120 bpm: a whole note is 4 × 500 = 2000 ms, and 2000 / 3 = 666.67.
    EXPECT_EQ(cell(1, 1), L"666.67");
    // The main window's shortcuts do not reach the dialog's memo.
    EXPECT_FALSE(frmMain->chkComma->Checked());
    typeText(frmOptions->memNoteLengths, "c");
    EXPECT_FALSE(frmMain->chkComma->Checked());
}

// Click returns only once the dialog has closed, so the zero-delay timer fires while the dialog
// shows; ran proves the checks inside it were reached.
TEST_F(CalculatorTest, EscapeClosesTheDialogAndTheMainWindowTurnsOpaque) {
    start();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_TRUE(frmOptions->Visible());
        EXPECT_TRUE(translucent(frmMain));
        pressKey(frmOptions->memNoteLengths, Qt::Key_Escape);
    });
    frmMain->btnOptions->Click();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(frmOptions->Visible());
    EXPECT_FALSE(translucent(frmMain));
}

// ---- start-up ----

struct StartCase {
    // A start-up case: the settings text (empty means no file), the command-line arguments, and
    // the check box states, precision caption and tempo text expected after start.
    const char* name;
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
    std::string file;
    std::vector<std::string> arguments;
    bool freqs, decimals, onTop, comma;
    std::wstring precisionLabel;
    std::wstring tempo;
};

class StartUp : public CalculatorTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, AppliesTheStoredOptionsAndTheCommandLine) {
    const StartCase& c = GetParam();
    // An empty text passes no file at all, which differs from handing start an empty file.
    start(c.file.empty() ? nullptr : &c.file, c.arguments);
    EXPECT_EQ(frmMain->chkShowFreqs->Checked(), c.freqs);
    EXPECT_EQ(frmMain->chkKeepDecimals->Checked(), c.decimals);
    EXPECT_EQ(frmMain->chkStayOnTop->Checked(), c.onTop);
    EXPECT_EQ(staysOnTop(frmMain), c.onTop);
    EXPECT_EQ(frmMain->chkComma->Checked(), c.comma);
    EXPECT_EQ(shown(frmMain->labPrec), c.precisionLabel);
    EXPECT_EQ(frmMain->edInputBpm->Text(), c.tempo);
    // The width stays the same in every case.
    EXPECT_EQ(frmMain->ClientWidth(), 419);
    EXPECT_FALSE(frmMain->panBigBeat->Visible());
}

// "stored" shows yes, true and 1 all reading as checked, and no as unchecked; "emptyStayOnTop"
// shows an empty value reading as unchecked. "tempoWins" has -tempo beat -freq. "freqAlone" gives
// 3 Hz × 60 = 180 bpm, with a double dash accepted. "tempoTrimmed" accepts the slash and colon
// form and trims 98.5000 to 98.5. "badOptions" ignores both bad arguments, so the stored 100
// stays. "hostileFile" holds a null character before a second Options section, and neither stored
// tempo is taken: the default 120 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    ::testing::Values(
        StartCase{"noFile", "", {}, false, false, true, false, L"Precision: 2", L"120"},
        StartCase{"stored",
                  "[Options]\nshowFreqs=yes\nkeepDecimals=true\nstayOnTop=no\ncomma=1\n"
                  "precision=3\nlastTempo=\"87.5\"\n",
                  {},
                  true,
                  true,
                  false,
                  true,
                  L"Precision: 3",
                  L"87.5"},
        StartCase{"emptyStayOnTop",
                  "[Options]\nstayOnTop=\n",
                  {},
                  false,
                  false,
                  false,
                  false,
                  L"Precision: 2",
                  L"120"},
        // Stored as 0 it reads back as text with the number 0: precision 0.
        StartCase{"precisionZero",
                  "[Options]\nprecision=0\n",
                  {},
                  false,
                  false,
                  true,
                  false,
                  L"Precision: 0",
                  L"120"},
        StartCase{"tempoWins",
                  "",
                  {"-tempo=140", "-freq=3"},
                  false,
                  false,
                  true,
                  false,
                  L"Precision: 2",
                  L"140"},
        StartCase{
            "freqAlone", "", {"--freq=3"}, false, false, true, false, L"Precision: 2", L"180"},
        StartCase{"tempoTrimmed",
                  "",
                  {"/tempo:98.5000"},
                  false,
                  false,
                  true,
                  false,
                  L"Precision: 2",
                  L"98.5"},
        StartCase{"badOptions",
                  "[Options]\nlastTempo=\"100\"\n",
                  {"-tempo=abc", "-freq=-2"},
                  false,
                  false,
                  true,
                  false,
                  L"Precision: 2",
                  L"100"},
        StartCase{"hostileFile",
                  std::string("\xEF\xBB\xBF[Options]\nlastTempo=\"9\xFF\"\n") + '\0' +
                      "[Options]\nlastTempo=\"50\"\n",
                  {},
                  false,
                  false,
                  true,
                  false,
                  L"Precision: 2",
                  L"120"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the settings file written on close ----

TEST_F(CalculatorTest, FirstCloseWritesTheDefaultsByteForByte) {
    start();
    closeMain();
    // The expected file is built the way the close should write it: a section header, then the
    // numbered keys, each value in quotes.
    std::string expected = "[NoteLengths]\n";
    char key[32];
    for (size_t i = 0; i < kDefaults.size(); ++i) {
        // Two-digit key numbers starting at 1: i = 0 gives "01" and i = 13 gives "14".
        std::snprintf(key, sizeof key, "%02zu", i + 1);
        // Widens each character on its own, which holds for the plain ASCII defaults.
        expected += std::string(key) + "=\"" +
                    std::string(kDefaults[i].begin(), kDefaults[i].end()) + "\"\n";
    }
    // A blank line separates the sections, and the Options keys come in alphabetical order.
    expected +=
        "\n[Options]\ncomma=no\nextraHeight=0\nkeepDecimals=no\nlastTempo=\"120\"\n"
        "precision=2\nshowFreqs=no\nstayOnTop=yes\ntapAveraging=no\n";
    EXPECT_EQ(readFile(settingsPath()), expected);
}

// The foreign Extra section is written back unchanged, and the sections keep their order in the
// file. The blank memo line is written as 02="", so 1/16 stays at key 03. A single plus press
// gives extraHeight=10.
TEST_F(CalculatorTest, CloseWritesTheChangedSettingsAndKeepsForeignOnes) {
    const std::string file =
        "[Extra]\nmine=\"kept\"\n\n[Options]\nprecision=1\n\n"
        "[NoteLengths]\n01=\"1/4\"\n02=\"1/8\"\n03=\"1/16\"\n";
    start(&file);
    frmMain->chkComma->setChecked(true);
    frmMain->udPrec->setPosition(3);
    frmMain->edInputBpm->setText(L"98.5");
    frmOptions->chkTapAveraging->setChecked(true);
    frmOptions->btnHeightPlus->Click();
    frmOptions->memNoteLengths->setText(L"1/4\n\n1/16\n");
    closeMain();
    EXPECT_EQ(readFile(settingsPath()),
              "[Extra]\nmine=\"kept\"\n\n[Options]\ncomma=yes\nextraHeight=10\nkeepDecimals=no\n"
              "lastTempo=\"98.5\"\nprecision=3\nshowFreqs=no\nstayOnTop=yes\ntapAveraging=yes\n\n"
              "[NoteLengths]\n01=\"1/4\"\n02=\"\"\n03=\"1/16\"\n");
}

// The written file must restore every changed setting, and a close with nothing changed must then
// write the very same bytes.
TEST_F(CalculatorTest, SettingsRoundTripThroughCloseAndStart) {
    start();
    frmMain->chkShowFreqs->setChecked(true);
    frmMain->chkStayOnTop->setChecked(false);
    frmMain->edInputBpm->setText(L"133");
    frmOptions->memNoteLengths->setText(L"1/2\n1/6\n");
    // One minus press, so the file holds -10 and the restart expects it in Tag.
    frmOptions->btnHeightMinus->Click();
    closeMain();
    const std::string written = readFile(settingsPath());
    // A fresh fixture, so the second start reads only the written file.
    TearDown();
    SetUp();
    start(&written);
    EXPECT_TRUE(frmMain->chkShowFreqs->Checked());
    EXPECT_FALSE(frmMain->chkStayOnTop->Checked());
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"133");
    EXPECT_EQ(memoLines(), (std::vector<std::wstring>{L"1/2", L"1/6"}));
    EXPECT_EQ(frmOptions->labHeight->Tag, -10);
    closeMain();
    EXPECT_EQ(readFile(settingsPath()), written);
}

TEST_F(CalculatorTest, ALargeSettingsFileKeepsItsSettingsAndForeignSectionsThroughStartAndClose) {
    std::string file = "[Options]\nprecision=3\nlastTempo=\"87\"\n\n[NoteLengths]\n01=\"1/4\"\n";
    std::string foreign = "\n[Foreign]\n";
    // As large as load takes, less room for the settings that the close adds.
    for (int n = 0; file.size() + foreign.size() < BasicIniConfig::maxFileSize - 512; ++n)
        foreign += "k" + std::to_string(n) + "=\"" + std::string(40, 'x') + "\"\n";
    file += foreign;
    start(&file);
    EXPECT_EQ(shown(frmMain->labPrec), L"Precision: 3");
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"87");
    EXPECT_EQ(memoLines(), std::vector<std::wstring>{L"1/4"});
    closeMain();
    const std::string written = readFile(settingsPath());
    EXPECT_NE(written.find("precision=3\n"), std::string::npos);
    EXPECT_NE(written.find("lastTempo=\"87\"\n"), std::string::npos);
    EXPECT_NE(written.find("[NoteLengths]\n01=\"1/4\"\n"), std::string::npos);
    // Every foreign key with its value (saved in the store's key order).
    BasicIniConfig before, after;
    before.parse(file.data(), file.size());
    after.parse(written.data(), written.size());
    // Proves the loop really built a file of thousands of keys.
    ASSERT_GT(before.sections[L"Foreign"].size(), 9000u);
    // The four-iterator equal also fails when the two sections differ in length.
    EXPECT_TRUE(std::equal(before.sections[L"Foreign"].begin(), before.sections[L"Foreign"].end(),
                           after.sections[L"Foreign"].begin(), after.sections[L"Foreign"].end(),
                           [](const auto& a, const auto& b) {
                               return a.first == b.first && a.second.text == b.second.text;
                           }));
}

// 50000 lines of 1/128 make the list; the close must then leave the old file exactly as it was.
TEST_F(CalculatorTest, ANoteLengthListTooLargeToReadBackIsNotSavedAndTheOldFileStays) {
    const std::string file = "[Options]\nprecision=3\n";
    start(&file);
    std::wstring lines;
    for (int i = 0; i < 50000; ++i) lines += L"1/128\n";
    frmOptions->memNoteLengths->setText(lines);
    closeMain();
    EXPECT_EQ(readFile(settingsPath()), file);
}

TEST_F(CalculatorTest, ASettingsFileThatCannotBeReadIsNeverSavedOver) {
    const std::string file = "[Options]\nprecision=3\n";
    // The file is written straight to disk, so createForms below builds the forms on it without
    // start.
    writeFile(settingsPath(), file);
    // Too large to be read; a sparse file takes no room on the disk.
    std::filesystem::resize_file(settingsPath(), BasicIniConfig::maxFileSize + 1);
    createForms();
    // Nothing was read, so the default precision shows instead of the stored 3.
    EXPECT_EQ(shown(frmMain->labPrec), L"Precision: 2");
    closeMain();
    // Close must not save over the file: its size and its head stay exactly as they were.
    EXPECT_EQ(std::filesystem::file_size(settingsPath()), BasicIniConfig::maxFileSize + 1);
    std::ifstream in(settingsPath(), std::ios::binary);
    std::string head(file.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, file);
}

} // namespace
