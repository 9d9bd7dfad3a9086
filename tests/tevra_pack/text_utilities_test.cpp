// Erase Text, Merge Text, Merge Text 2 and Filename Split through the module
// file: what each transmits for the texts the host sets and notifies.
#include <climits>

#include "tevra_gui.h"

namespace {

using namespace tevra_test;

// The expected results show that erasing repeats until no occurrence is left. For example, "aabb"
// loses its inner "ab" to give "ab", and that goes too, giving "". Matching is case-sensitive
// ("AbAB" stays), and an empty or longer erase text leaves the input as it is.
TEST(EraseText, ErasesUntilNoOccurrenceIsLeft) {
    const struct {
        const wchar_t *text, *erase, *result;
    } cases[] = {
        {L"aabb", L"ab", L""},
        {L"xababx", L"ab", L"xx"},
        {L"aaa", L"aa", L"a"},
        {L"abc", L"", L"abc"},
        {L"ab", L"abc", L"ab"},
        {L"AbAB", L"ab", L"AbAB"},
        {L"\u00E9t\u00E9", L"\u00E9", L"t"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh fixture, so the erase text and the last result of one case cannot
        // leak into the next.
        GuiFixture f(L"Tevra-Erase Text");
        ASSERT_TRUE(f.module);
        // The erase text goes in before the input. The checked value is the last text sent on pin
        // 2 after the input's own change.
        f.module->setText(1, c.erase);
        f.module->setText(0, std::wstring(c.text) + L"?"); // so that every result transmits
        f.module->setText(0, c.text);
        // The failing case's input is printed as UTF-8, so the message shows which row broke.
        EXPECT_EQ(f.lastText(2), std::wstring(c.result)) << wh::utf8FromWide(c.text);
    }
}

TEST(EraseText, ComputesOnlyWhenNotified) {
    GuiFixture f(L"Tevra-Erase Text");
    ASSERT_EQ(f.module->initialize(), 0);
    const std::wstring text = L"abc";
    // The byte count is the character count times sizeof(wchar_t), so the whole "abc" is stored.
    // setPin alone only stores it.
    ASSERT_EQ(f.module->setPin(0, text.data(), int32(text.size() * sizeof(wchar_t))), 0);
    EXPECT_TRUE(f.host->transmissions.empty());
    // Only this notification makes the module compute, so exactly one "abc" appears on pin 2.
    ASSERT_EQ(f.module->notifyPin(0), 0);
    EXPECT_EQ(f.texts(2), std::vector<std::wstring>{L"abc"});
}

// Pin ids of one merge module. The inputs follow one another upward from firstInput.
struct MergeLayout {
    const wchar_t* id;
    int32 separator, result, firstInput;
};
const MergeLayout kMerge{L"Tevra-Merge Text", 0, 1, 2};
// Merge Text 2 swaps separator and result and starts its inputs at 3.
// MergeText2.CopyIsAssignedFirst shows pin 2 receiving the same texts as the result.
const MergeLayout kMerge2{L"Tevra-Merge Text 2", 1, 0, 3};

class MergeTextTest : public ::testing::TestWithParam<MergeLayout> {
protected:
    // Members initialise in declaration order, so m holds the parameter before f is built from
    // m.id.
    MergeLayout m = GetParam();
    GuiFixture f{m.id, 1};
};

// With inputs a, b, c and " - ", the result is "a - b - c". Changing only the separator recomputes
// ("abc", then "a,b,c"), and emptying b keeps both commas: "a,,c".
TEST_P(MergeTextTest, JoinsTheInputsWithTheSeparator) {
    ASSERT_TRUE(f.module);
    ASSERT_EQ(f.module->initialize(), 0);
    f.module->setText(m.separator, L" - ");
    f.module->setText(m.firstInput, L"a");
    f.module->setText(m.firstInput + 1, L"b");
    f.module->setText(m.firstInput + 2, L"c");
    EXPECT_EQ(f.lastText(m.result), L"a - b - c");
    f.module->setText(m.separator, L"");
    EXPECT_EQ(f.lastText(m.result), L"abc") << "a separator change recomputes";
    f.module->setText(m.separator, L",");
    f.module->setText(m.firstInput + 1, L"");
    EXPECT_EQ(f.lastText(m.result), L"a,,c") << "an empty input keeps its separator";
}

// A first setPin for a later id creates every input before it, empty.
TEST_P(MergeTextTest, InputsAreCreatedUpToTheFirstIdSet) {
    f.module->setText(m.separator, L",");
    // Setting the third input first makes inputs one and two exist as empty texts. Three inputs
    // give two separators, hence ",,x".
    EXPECT_EQ(f.module->setText(m.firstInput + 2, L"x"), 0);
    EXPECT_EQ(f.lastText(m.result), L",,x");
    EXPECT_EQ(f.module->setText(m.firstInput, L"a"), 0);
    EXPECT_EQ(f.lastText(m.result), L"a,,x") << "no further input was made";
}

// Ids from the host are untrusted: the lowest ids must not overflow and the
// highest must not create billions of pins.
TEST_P(MergeTextTest, HostileIdsCreateNothing) {
    // Inputs firstInput through last are 1024 pins. Setting last with "a" on the first input gives
    // "a", then 1022 empty inputs, then "z", joined by 1023 commas.
    const int32 last = m.firstInput + 1023; // the highest input id accepted
    const struct {
        int32 id;
        int32 answer;
    } cases[] = {{INT_MAX, -1}, {INT_MIN, -1}, {-1, -1}, {last + 1, -1}, {last, 0}};
    for (const auto& c : cases) {
        // A fresh fixture per id, so a rejected id cannot leave inputs behind for the next case.
        GuiFixture g(m.id, 1);
        g.module->setText(m.separator, L",");
        EXPECT_EQ(g.module->setText(c.id, L"z"), c.answer) << c.id;
        g.module->setText(m.firstInput, L"a");
        const std::wstring expected =
            c.answer == 0 ? L"a" + std::wstring(size_t(last - m.firstInput), L',') + L"z" : L"a";
        EXPECT_EQ(g.lastText(m.result), expected) << c.id;
    }
}

TEST_P(MergeTextTest, FixedPinsAndUnknownIds) {
    EXPECT_EQ(f.module->setText(m.result, L"r"), 0) << "the result is a pin of its own";
    // No setPin has reached firstInput yet, so that input does not exist and its notification
    // answers -1.
    EXPECT_EQ(f.module->notifyPin(m.firstInput), -1) << "no input before a setPin reaches it";
}

INSTANTIATE_TEST_SUITE_P(Both, MergeTextTest, ::testing::Values(kMerge, kMerge2),
                         [](const auto& info) {
                             // The suffix follows firstInput: 2 is Merge Text, 3 is Merge Text 2.
                             return info.param.firstInput == 2 ? "One" : "Two";
                         });

TEST(MergeText2, CopyIsAssignedFirst) {
    GuiFixture f(L"Tevra-Merge Text 2", 1);
    f.module->setText(3, L"a");
    f.module->setText(4, L"b");
    // Each input change sends pin 2 and then pin 0, so two inputs give 2, 0, 2, 0, and both pins
    // carry the same texts.
    EXPECT_EQ(f.order(), (std::vector<int32>{2, 0, 2, 0}));
    EXPECT_EQ(f.texts(0), f.texts(2));
    EXPECT_EQ(f.lastText(0), L"ab");
}

TEST(MergeText, OnlyUnderTheFirstInterface) {
    for (const wchar_t* id : {L"Tevra-Merge Text", L"Tevra-Merge Text 2"}) {
        GuiFixture f(id, 2);
        // With 2 as the second fixture argument, neither merge id yields a module.
        EXPECT_FALSE(f.module);
    }
}

// The split is at the last "/" or "\\", whichever comes later, and then at the last dot after it.
// "a.b/c" gets no extension, and "dir/.cfg" gets an empty name. A path with no separator stays
// whole as the folder.
TEST(FilenameSplit, SplitsAtTheLastSeparatorAndDot) {
    const struct {
        const wchar_t *path, *folder, *name, *extension;
    } cases[] = {
        {L"C:\\Music\\song.mp3", L"C:\\Music", L"song", L"mp3"},
        {L"/a/b.tar.gz", L"/a", L"b.tar", L"gz"},
        {L"dir/.cfg", L"dir", L"", L"cfg"},
        {L"song.txt", L"song.txt", L"song", L"txt"},
        {L"C:\\dir\\", L"C:\\dir", L"", L""},
        {L"a.b/c", L"a.b", L"c", L""},
        {L"x/y\\z.w", L"x/y", L"z", L"w"},
    };
    for (const auto& c : cases) {
        GuiFixture f(L"Tevra-Filename Split");
        // The parts hold something else first, so that each one transmits.
        for (int32 pin : {1, 2, 3}) f.module->setPin(pin, L"?", int32(sizeof(wchar_t)));
        f.module->setText(0, c.path);
        // The parts go out as folder, name, then extension, one transmission each.
        EXPECT_EQ(f.order(), (std::vector<int32>{1, 2, 3})) << wh::utf8FromWide(c.path);
        EXPECT_EQ(f.lastText(1), std::wstring(c.folder)) << wh::utf8FromWide(c.path);
        EXPECT_EQ(f.lastText(2), std::wstring(c.name)) << wh::utf8FromWide(c.path);
        EXPECT_EQ(f.lastText(3), std::wstring(c.extension)) << wh::utf8FromWide(c.path);
    }
}

// The path is built as folder, backslash, name, dot, extension, whatever separators the folder
// uses. The dot stays for an empty extension ("C:\\dir\\f."), and an empty folder still gets the
// backslash.
TEST(FilenameSplit, BuildsWithBackslashAndDot) {
    const struct {
        const wchar_t *folder, *name, *extension, *path;
    } cases[] = {
        {L"song.txt", L"song", L"txt", L"song.txt\\song.txt"},
        {L"/Users/x", L"a", L"b", L"/Users/x\\a.b"},
        {L"C:\\dir", L"f", L"", L"C:\\dir\\f."},
        {L"", L"f", L"e", L"\\f.e"},
    };
    for (const auto& c : cases) {
        GuiFixture f(L"Tevra-Filename Split");
        f.module->setText(1, c.folder);
        f.module->setText(2, c.name);
        f.module->setText(3, c.extension);
        EXPECT_EQ(f.lastText(0), std::wstring(c.path));
        // Each transmission is on pin 0, so building the path does not feed back into a split of
        // it.
        for (const auto& t : f.host->transmissions) EXPECT_EQ(t.pinId, 0) << "no split again";
    }
}

TEST(FilenameSplit, SplitThenBuildRoundTrip) {
    GuiFixture f(L"Tevra-Filename Split");
    f.module->setText(0, L"/Users/x/a.b");
    // Notifying the extension alone rebuilds from the parts the split stored, so the last "/"
    // comes back as a backslash.
    f.module->notifyPin(3);
    EXPECT_EQ(f.lastText(0), L"/Users/x\\a.b");
}

} // namespace
