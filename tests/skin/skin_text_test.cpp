/*
 * Table tests for the skin text helpers. SplitString and wh_skin::splitWords break a line into
 * words around blanks, commas and quotes. StringToInt and wh_skin::readUnsigned read numbers that
 * clamp at their type's limits, and wh_skin::splitLines cuts text at line ends. Each parameterised
 * case prints its input, so a failure shows which text went wrong.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "skin_text.h"

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> words;
};

// Cases print as their names in test listings.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SplitStringTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, GivesTheWords) {
    std::vector<std::string> words;
    SplitString(GetParam().text, words);
    EXPECT_EQ(words, GetParam().words) << "text: [" << GetParam().text << "]";
}

// A comma right after a word ends it, together with the blanks around it. Double or single quotes
// group blanks and commas into one word, and an empty pair still gives a word. An unclosed quote
// runs to the end of the text. A quote inside a word ends that word and starts a quoted one, so
// 'it''s' gives two words.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitStringTest,
    testing::Values(SplitCase{"", {}}, SplitCase{" \t \v ", {}},
                    SplitCase{"frame_size 40 20", {"frame_size", "40", "20"}},
                    SplitCase{"  lead\ttab  ", {"lead", "tab"}}, SplitCase{"a,b", {"a", "b"}},
                    SplitCase{"a, b", {"a", "b"}}, SplitCase{"a ,b", {"a", "b"}},
                    // A second comma between two words starts the next word.
                    SplitCase{"a,,b", {"a", ",b"}}, SplitCase{"a , , b", {"a", ",", "b"}},
                    SplitCase{",a", {",a"}},
                    SplitCase{"font-family \"Times New, Roman\" Arial",
                              {"font-family", "Times New, Roman", "Arial"}},
                    SplitCase{"k 'it''s' v", {"k", "it", "s", "v"}},
                    SplitCase{"k \"say 'x'\"", {"k", "say 'x'"}},
                    SplitCase{"k \"\" v", {"k", "", "v"}},
                    SplitCase{"k \"open to the end", {"k", "open to the end"}},
                    SplitCase{"a\"b c\"d", {"a", "b c", "d"}}, SplitCase{"x,'y'", {"x", "y"}},
                    // Bytes above 0x7F are word characters, never classified as blanks.
                    SplitCase{"\xc3\xa9t\xc3\xa9 \xa0\xff", {"\xc3\xa9t\xc3\xa9", "\xa0\xff"}}));

// New words go after what the vector already holds, and a null text adds none.
TEST(SplitString, AppendsToWordsAlreadyThere) {
    std::vector<std::string> words{"kept"};
    SplitString("new one", words);
    EXPECT_EQ(words, (std::vector<std::string>{"kept", "new", "one"}));
    SplitString(nullptr, words);
    EXPECT_EQ(words.size(), 3u);
}

// The view's length of 5, not the NUL at index 1, bounds the text, so the first word is the 3
// bytes a, NUL, b.
TEST(SplitWords, ReadsPastEmbeddedNul) {
    std::vector<std::string> words;
    wh_skin::splitWords(std::string_view("a\0b c", 5), words);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], std::string("a\0b", 3));
}

struct IntCase {
    const char* text;
    std::int32_t value;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StringToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(StringToIntTest, ReadsDecimal) {
    EXPECT_EQ(StringToInt(GetParam().text), GetParam().value) << GetParam().text;
}

// Leading blanks and one sign are read, then digits up to the first other character. A sign must
// touch its digits, so "- 5" gives 0, and "0x1F" stops after the 0. Values past 32 bits clamp to
// INT_MAX or INT_MIN. The last literal but one is split so the hex escape does not swallow the 5.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringToIntTest,
    testing::Values(IntCase{"40", 40}, IntCase{"  -7x", -7}, IntCase{"+3", 3},
                    IntCase{"\t12 13", 12}, IntCase{"abc", 0}, IntCase{"", 0}, IntCase{"-", 0},
                    IntCase{"- 5", 0}, IntCase{"0x1F", 0}, IntCase{"2147483647", INT_MAX},
                    IntCase{"-2147483648", INT_MIN}, IntCase{"2147483648", INT_MAX},
                    IntCase{"-2147483649", INT_MIN}, IntCase{"99999999999999999999999", INT_MAX},
                    IntCase{"-99999999999999999999999", INT_MIN},
                    IntCase{"\xa0"
                            "5",
                            0},
                    IntCase{"\xff", 0}));

// Digits in the given base are read up to the first other character and clamp at 0xFFFFFFFF, as
// the nine hex digits of "1ffffffff" show. A minus sign gives 0 rather than wrapping.
TEST(ReadUnsigned, BasesAndSaturation) {
    struct Case {
        const char* text;
        int base;
        std::uint32_t value;
    } cases[] = {
        {"FF", 16, 0xFF},
        {"00ff00", 16, 0xFF00},
        {"0000FFz", 16, 0xFF},
        {"ffffffff", 16, 0xFFFFFFFF},
        {"1ffffffff", 16, 0xFFFFFFFF},
        {"255", 10, 255},
        {"4294967296", 10, 0xFFFFFFFF},
        {"-1", 10, 0},
        {" +12", 10, 12},
        {"g", 16, 0},
        {"", 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wh_skin::readUnsigned(c.text, c.base), c.value) << c.text << " base " << c.base;
}

// Each LF ends a line, so text ending in LF gives a last empty line, and empty text gives one
// empty line. A CR that is not followed by LF stays in its line.
TEST(SplitLines, LineEnds) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\r\r\nb", {"a\r", "b"}}, // only the CR right before the LF goes
        {"a\rb", {"a\rb"}},
        {"\n\n", {"", "", ""}},
        {"\r\n", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(wh_skin::splitLines(c.text), c.lines);
}

} // namespace
