// The tempo table and the three linked inputs, driven through the main window.
#include "calculator_harness.h"

#include "NumberText.h"
#include "TempoTable.h"

namespace {

// A row case: the tempo text, the three display check boxes, the note length of the row, and its
// Normal, Dotted and Triplet cells as expected.
struct RowCase {
    const char* name;
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
    std::wstring tempo;
    bool frequencies;
    bool decimals;
    bool comma;
    std::wstring row;
    std::wstring normal, dotted, triplet;
};

class TableRows : public CalculatorTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(TableRows, ShowsTheCellsOfTheRow) {
    const RowCase& c = GetParam();
    // The check boxes are set before the tempo, so the table is computed with the case's whole
    // display mode in place.
    start();
    frmMain->chkShowFreqs->setChecked(c.frequencies);
    frmMain->chkKeepDecimals->setChecked(c.decimals);
    frmMain->chkComma->setChecked(c.comma);
    frmMain->edInputBpm->setText(c.tempo);
    // rowOf finds the row by its note-length text and returns a negative number when there is
    // none, which the assertion stops on.
    const int row = rowOf(c.row);
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row, 1), c.normal);
    EXPECT_EQ(cell(row, 2), c.dotted);
    EXPECT_EQ(cell(row, 3), c.triplet);
}

// In milliseconds a beat is 60000 / tempo: at 120 a quarter is 500, dotted × 1.5 is 750 and
// triplet × 2/3 is 333.33. In hertz the values are the inverse: 1000 / 500 = 2, 1000 / 750 = 1.33,
// 1000 / 333.33 = 3. For "slowHz", eight whole notes at 100 bpm last 8 × 2400 = 19200 ms, which
// gives 0.052 Hz. Without "keep decimals", trailing zeros are trimmed (187,5 rather than 187,50).
INSTANTIATE_TEST_SUITE_P(
    Cases, TableRows,
    ::testing::Values(
        RowCase{"quarter", L"120", false, false, false, L"1/4", L"500", L"750", L"333.33"},
        RowCase{"sixteenth", L"120", false, false, false, L"1/16", L"125", L"187.5", L"83.33"},
        RowCase{"quarterHz", L"120", true, false, false, L"1/4", L"2", L"1.33", L"3"},
        // Below 0.1 one more decimal, below 0.01 two more.
        RowCase{"slowHz", L"100", true, false, false, L"8", L"0.052", L"0.035", L"0.078"},
        // 0.24f / 128 lies just below 0.001875, so the triplet lies below 0.00125.
        RowCase{"tinyMs", L"1000000", false, false, false, L"1/128", L"0.0019", L"0.0028",
                L"0.0012"},
        RowCase{"decimals", L"120", false, true, false, L"1/4", L"500.00", L"750.00", L"333.33"},
        RowCase{"comma", L"120", false, true, true, L"1/4", L"500,00", L"750,00", L"333,33"},
        RowCase{"commaTrimmed", L"120", false, false, true, L"1/16", L"125", L"187,5", L"83,33"},
        // An empty field reads as 0: the table is computed for 1 bpm.
        RowCase{"emptyTempo", L"", false, false, false, L"1/4", L"60000", L"90000", L"40000"},
        // A comma is no decimal point: 120,5 reads as 120.
        RowCase{"commaTyped", L"120,5", false, false, false, L"1/4", L"500", L"750", L"333.33"},
        // A negative tempo is replaced by 120 for the table.
        RowCase{"negative", L"-5", false, false, false, L"1/4", L"500", L"750", L"333.33"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalculatorTest, TempoWritesFrequencyAndMeasureAndCaptionsFollowTheMode) {
    start();
    frmMain->edInputBpm->setText(L"120");
    // 120 bpm is 2 beats a second.
    EXPECT_EQ(frmMain->edInputHz->Text(), L"2");
    // 2000 ms is four quarters of 500 ms each.
    EXPECT_EQ(frmMain->edInputMs->Text(), L"2000");
    // Captions name the unit of the current mode: ms before the frequency box is checked, Hz
    // after.
    EXPECT_EQ(frmMain->lvData->Columns().Item(2).Caption, L"Dotted (ms)");
    frmMain->chkShowFreqs->setChecked(true);
    EXPECT_EQ(frmMain->lvData->Columns().Item(0).Caption, L"Note Length");
    EXPECT_EQ(frmMain->lvData->Columns().Item(1).Caption, L"Normal (Hz)");
    EXPECT_EQ(frmMain->lvData->Columns().Item(3).Caption, L"Triplet (Hz)");
    // The frequency field's value is the quarter row's Normal cell.
    EXPECT_EQ(cell(rowOf(L"1/4"), 1), frmMain->edInputHz->Text());
}

// A linked-field case: which field is typed into, its text, an optional time signature chosen
// afterwards, and the three texts expected after that.
struct LinkCase {
    const char* name;
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
    int field; // 0 tempo, 1 frequency, 2 measure
    std::wstring text;
    std::wstring signature; // chosen afterwards when not empty
    std::wstring tempo, frequency, measure;
};

class LinkedInputs : public CalculatorTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedInputs, AnEditRewritesTheOtherTwo) {
    const LinkCase& c = GetParam();
    start();
    vcl::TEdit* fields[] = {frmMain->edInputBpm, frmMain->edInputHz, frmMain->edInputMs};
    // Cleared first and then typed key by key, so the field sees the edits as the keyboard would
    // make them.
    fields[c.field]->setText(L"");
    typeText(fields[c.field], QString::fromStdWString(c.text));
    // The typed field keeps its own text; only the other two are rewritten.
    ASSERT_EQ(fields[c.field]->Text(), c.text);
    if (!c.signature.empty()) {
        auto& items = frmMain->cbInputSig->Items();
        int index = -1;
        // Looks for an exact match among the box's items; the last match wins.
        for (int i = 0; i < items.Count(); ++i)
            if (items[i] == c.signature) index = i;
        if (index >= 0) {
            chooseItem(frmMain->cbInputSig, index);
        } else {
            // Typed into the box rather than chosen.
            frmMain->cbInputSig->setText(L"");
            typeText(frmMain->cbInputSig, QString::fromStdWString(c.signature));
        }
    }
    EXPECT_EQ(frmMain->edInputBpm->Text(), c.tempo);
    EXPECT_EQ(frmMain->edInputHz->Text(), c.frequency);
    EXPECT_EQ(frmMain->edInputMs->Text(), c.measure);
}

// The signature's top number is the beats in a measure. Two cases trace it: 3/4 at 120 gives 3 ×
// 500 = 1500 ms, and a 2000 ms measure in 3/4 gives 666.67 ms beats, which is 90 bpm and 1.5 Hz. 1
// Hz is 60 bpm and, in 4 beats, 4000 ms. "typedSignature" gives 5 beats in 2000 ms, which is 400
// ms, 150 bpm and 2.5 Hz. Negative input is carried through: -5 Hz gives -300 bpm and 4 × -200 =
// -800 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedInputs,
    ::testing::Values(
        LinkCase{"tempoThenSignature", 0, L"120", L"3/4 - 6/8", L"120", L"2", L"1500"},
        LinkCase{"measureThenSignature", 2, L"2000", L"3/4 - 6/8", L"90", L"1.5", L"2000"},
        LinkCase{"frequency", 1, L"1", L"", L"60", L"1", L"4000"},
        // The signature follows the last tempo or measure edit, not the
        // frequency edit: here the measure stays.
        LinkCase{"typedSignature", 2, L"2000", L"5/4", L"150", L"2.5", L"2000"},
        LinkCase{"negativeFrequency", 1, L"-5", L"", L"-300", L"-5", L"-800"},
        LinkCase{"zeroMeasure", 2, L"0", L"", L"240000", L"4000", L"0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalculatorTest, SignatureAfterFrequencyEditFollowsTheEarlierTempoEdit) {
    start();
    frmMain->edInputBpm->setText(L"100");
    frmMain->edInputHz->setText(L"1");
    // Item 0 is 2/4, two beats of 1000 ms at 60 bpm.
    chooseItem(frmMain->cbInputSig, 0); // 2/4
    // The tempo field's 60 stays; the measure follows the new signature.
    EXPECT_EQ(frmMain->edInputBpm->Text(), L"60");
    EXPECT_EQ(frmMain->edInputMs->Text(), L"2000");
}

// Each position sets the caption and the triplet cell's decimals, with no trimming applied here.
TEST_F(CalculatorTest, PrecisionChangesTheDecimalsOfTheCells) {
    start();
    struct {
        int position;
        std::wstring label, triplet;
    } cases[] = {{0, L"Precision: 0", L"333"},
                 {3, L"Precision: 3", L"333.333"},
                 {1, L"Precision: 1", L"333.3"}};
    for (const auto& c : cases) {
        frmMain->udPrec->setPosition(c.position);
        EXPECT_EQ(shown(frmMain->labPrec), c.label);
        EXPECT_EQ(cell(rowOf(L"1/4"), 3), c.triplet) << c.position;
    }
    // One step up from the last position, 1, gives 2.
    frmMain->udPrec->stepUp();
    EXPECT_EQ(shown(frmMain->labPrec), L"Precision: 2");
}

TEST_F(CalculatorTest, NoteLengthLinesMakeRowsOnlyWhenTheyReadAsPositive) {
    start();
    // Only "  1/8  " (trimmed), "4 bars" and "3/2" make rows; 0.5, -1, .5, x and the empty line do
    // not.
    frmOptions->memNoteLengths->setText(L"0.5\n  1/8  \n-1\n.5\nx\n\n4 bars\n3/2\n");
    std::vector<std::wstring> rows;
    for (int i = 0; i < frmMain->lvData->Items().Count(); ++i) rows.push_back(cell(i, 0));
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"1/8", L"4 bars", L"3/2"}));
    // "4 bars" is four whole measures.
    EXPECT_EQ(cell(1, 1), L"8000");
}

struct FractionCase {
    std::wstring text;
    float numerator, denominator;
};

// Outputs start at 0, so every case checks a value that parseFraction wrote. A text without a
// slash has denominator 1, and one that does not read as a fraction at all gives 1/1. A zero or
// missing numerator takes the denominator's value, and a zero denominator gives 1/1.
TEST(Fractions, ReadTheFirstNumberAndTheNumberAfterTheSlash) {
    const FractionCase cases[] = {
        {L"3/4 - 6/8", 3, 4},
        {L"6/4 - 12/8", 6, 4},
        {L"11/8", 11, 8},
        {L"8", 8, 1},
        {L"1/16", 1, 16},
        {L"abc", 1, 1},
        {L"1/0", 1, 1},
        {L"0/4", 4, 4},
        {L"/8", 8, 8},
        {L"", 1, 1},
        // Digits beyond the integer range saturate instead of overflowing.
        {L"99999999999/4", 2147483647.0f, 4}};
    for (const auto& c : cases) {
        // Set to 0 so that every expected value shows what parseFraction itself wrote.
        float n = 0, d = 0;
        TfrmMain::parseFraction(c.text, n, d);
        EXPECT_EQ(n, c.numerator) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(d, c.denominator) << std::string(c.text.begin(), c.text.end());
    }
}

// Zeros and the point are dropped only after a decimal point, and a comma counts as one: 1200
// keeps its zeros, 500,00 becomes 500, a lone "." stays, trailing blanks go, and empty stays
// empty.
TEST(NumberTexts, TrimDropsZerosAndThePointOnlyAfterADecimalPoint) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"500.00", L"500"},    {L"2.000", L"2"},     {L"0.10", L"0.1"},  {L"0.000", L"0"},
        {L"333.33", L"333.33"}, {L".", L"."},         {L"1200", L"1200"}, {L"120.0", L"120"},
        {L"500,00", L"500"},    {L"1.50 \t", L"1.5"}, {L"", L""},         {L"0", L"0"}};
    for (const auto& [in, out] : cases) {
        std::wstring t = in;
        trimNumber(t);
        EXPECT_EQ(t, out) << std::string(in.begin(), in.end());
    }
}

// Each value is checked at 0, 1, 2, 3 and 7 decimals against snprintf's "%.*f" output, covering
// negatives, zero, very small and very large numbers.
TEST(NumberTexts, FixedFormatMatchesTheCLibrary) {
    // Values near rounding boundaries, formatted as printf does in the C locale.
    const double values[] = {0.125, 2.675, 333.3333, 1e-7, 123456789.5, -0.5, 0.0, 1.0 / 3};
    for (double v : values)
        for (int decimals : {0, 1, 2, 3, 7}) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            const std::wstring got = formatFixed(v, decimals);
            EXPECT_EQ(std::string(got.begin(), got.end()), expected) << v << " " << decimals;
        }
}

} // namespace
