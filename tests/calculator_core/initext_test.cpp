/*
 * Tests the text routines. The UTF-8 decoder and encoder run against well-formed and malformed
 * byte sequences, and readLine splits a byte buffer into lines. Trimming, splitting, quote
 * stripping and replacement are checked, along with case-insensitive comparison. Number formatting
 * and parsing are checked with their saturation rules. Tables that need a gtest name per row run
 * as parameterized suites, the rest as inline loops whose failure messages carry the input.
 */
#include "IniText.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <vector>

using testsupport::wide;

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    bool valid;
    // Compared only when valid is true.
    std::wstring text; // when valid
};

// A surrogate pair written as two three-byte sequences is accepted and joined into one character.
// Either half alone, a high half followed by anything else, and the halves in reverse order all
// fail. Over-long forms, leads past the four-byte range, cut sequences and stray continuation
// bytes fail the whole decode.
const DecodeCase decodeCases[] = {
    {"ascii", "Az~", true, L"Az~"},
    {"two bytes", "\xC3\xA9", true, wide({0xE9})},
    {"three bytes", "\xE2\x82\xAC", true, wide({0x20AC})},
    {"four bytes", "\xF0\x9F\x8E\xB5", true, wide({0x1F3B5})},
    {"highest", "\xF4\x8F\xBF\xBF", true, wide({0x10FFFF})},
    {"mixed", "a\xC3\xA9\xF0\x9F\x8E\xB5z", true, wide({'a', 0xE9, 0x1F3B5, 'z'})},
    {"surrogate pair of an earlier writer", "\xED\xA0\xBC\xED\xBE\xB5", true, wide({0x1F3B5})},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, L""},
    {"lead F5", "\xF5\x80\x80\x80", false, L""},
    {"lead FF", "\xFF", false, L""},
    {"over-long NUL", "\xC0\x80", false, L""},
    {"over-long C1", "\xC1\xBF", false, L""},
    {"over-long three", "\xE0\x80\xAF", false, L""},
    {"over-long four", "\xF0\x82\x82\xAC", false, L""},
    {"stray continuation", "a\x80", false, L""},
    {"cut two", "\xC3", false, L""},
    {"cut three", "\xE2\x82", false, L""},
    {"cut four", "\xF0\x9F\x8E", false, L""},
    {"bad continuation", "\xE2\x28\xA1", false, L""},
    {"lone high surrogate", "\xED\xA0\x80", false, L""},
    {"lone low surrogate", "\xED\xB0\x80", false, L""},
    {"high then no low", "\xED\xA0\xBC\xE2\x82\xAC", false, L""},
    {"reversed pair", "\xED\xBE\xB5\xED\xA0\xBC", false, L""},
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, AcceptsExactlyWellFormedUtf8) {
    std::wstring out;
    // For invalid input only the result is checked; what out holds then is not examined.
    EXPECT_EQ(utf8ToWide(GetParam().bytes, out), GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(out, GetParam().text);
    }
}

// gtest case names may hold only letters, digits and underscores, so every other character becomes
// '_': "lead F5" becomes "lead_F5".
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decode, ::testing::ValuesIn(decodeCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// Unlike utf8ToWide this form never fails; each bad byte, including a lead cut off at the end,
// turns into one U+FFFD. The literal is split so that "b" is not read as a further hex digit of
// \xFF.
TEST(Utf8Decode, ReplacingDecoderMarksEachBadByte) {
    EXPECT_EQ(utf8ToWideReplacing("a\xFF"
                                  "b\xC3"),
              wide({'a', 0xFFFD, 'b', 0xFFFD}));
    EXPECT_EQ(utf8ToWideReplacing("\xF0\x9F\x8E\xB5"), wide({0x1F3B5}));
}

struct EncodeCase {
    std::wstring text;
    std::string bytes;
    bool whole;
};

// wideToUtf8 returns false when it had to replace something but still writes the whole text, with
// U+FFFD for a NUL or a lone surrogate. utf8Length must match the bytes written in every case,
// including the replaced ones.
TEST(Utf8Encode, WritesEveryCharacterAndNeverANulOrLoneSurrogate) {
    std::vector<EncodeCase> cases = {
        {wide({'A', 0xE9, 0x20AC}), "A\xC3\xA9\xE2\x82\xAC", true},
        {wide({0x7FF, 0x800, 0xFFFF}), "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", true},
        {wide({0x1F3B5}), "\xF0\x9F\x8E\xB5", true},
        {wide({0x10FFFF}), "\xF4\x8F\xBF\xBF", true},
        {std::wstring(1, L'\0') + L"x", "\xEF\xBF\xBDx", false},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD", false},
        {std::wstring(1, static_cast<wchar_t>(0xDC00)) + L"a",
         "\xEF\xBF\xBD"
         "a",
         false},
        // Two surrogate units that form a pair stand for one character.
        {std::wstring{static_cast<wchar_t>(0xD83C), static_cast<wchar_t>(0xDFB5)},
         "\xF0\x9F\x8E\xB5", true},
        {L"", "", true},
    };
    // A value above U+10FFFF fits only in a 32-bit wchar_t.
    if (sizeof(wchar_t) == 4)
        cases.push_back({std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD", false});
    for (const EncodeCase& c : cases) {
        // Preset so each check shows the output is overwritten.
        std::string out = "stale";
        EXPECT_EQ(wideToUtf8(c.text, out), c.whole) << c.bytes;
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(utf8Length(c.text), c.bytes.size()) << c.bytes;
    }
}

TEST(Utf8, CharactersAtEveryFormBoundaryRoundTrip) {
    // One character at each edge of the one- to four-byte forms and on both sides of the surrogate
    // range. The '<' and '>' around it show any length error as damage to a neighbour.
    for (char32_t cp : {0x01u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu,
                        0x10000u, 0x1F3B5u, 0x10FFFFu}) {
        const std::wstring text = wide({'<', cp, '>'});
        std::string bytes;
        ASSERT_TRUE(wideToUtf8(text, bytes));
        std::wstring back;
        ASSERT_TRUE(utf8ToWide(bytes, back)) << std::hex << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(back, text) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

// A line feed ends a line and carriage returns are dropped wherever they stand, so "x\ry" gives
// "xy" and a lone "\r" gives no line at all. A last line without a line feed still counts. A NUL
// ends the data, so nothing after it is read.
TEST(ReadLine, SplitsAtLineFeedsDropsCarriageReturnsAndStopsAtNul) {
    struct Case {
        std::string data;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"x\ry\n", {"xy"}},
        {"\n", {""}},
        {"\r", {}},
        {"", {}},
        {std::string("a\n\0b\nc", 6), {"a"}},
        {std::string("ab\0", 3), {"ab"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        std::string line;
        while (readLine(c.data.data(), c.data.size(), pos, line)) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.data;
        // Once the data has ended it stays ended.
        EXPECT_FALSE(readLine(c.data.data(), c.data.size(), pos, line));
        EXPECT_TRUE(line.empty());
    }
}

TEST(TextRoutines, TrimSplitQuotesAndReplace) {
    struct TrimCase {
        std::wstring in, out;
    } trims[] = {{L" \t a b \r\n", L"a b"}, {L" \t\r\n", L""}, {L"\va\f", L"\va\f"}, {L"", L""}};
    for (const TrimCase& c : trims) {
        std::wstring s = c.in;
        trim(s);
        EXPECT_EQ(s, c.out);
    }

    struct SplitCase {
        std::wstring text, delimiters;
        bool found;
        std::wstring before, after;
    } splits[] = {
        {L"k=a=b", L"=", true, L"k", L"a=b"},     {L"=v", L"=", true, L"", L"v"},
        {L"k v\tw", L" \t", true, L"k", L"v\tw"}, {L"k\tv w", L" \t", true, L"k", L"v w"},
        {L"none", L"=", false, L"", L""},         {L"a=b", L"", false, L"", L""},
    };
    for (const SplitCase& c : splits) {
        // Preset so the test sees that both outputs are always overwritten.
        std::wstring before = L"x", after = L"y";
        EXPECT_EQ(splitOnce(c.text, c.delimiters, before, after), c.found);
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
    }

    struct QuoteCase {
        std::wstring in, out;
    } quotes[] = {{L"\"a\"", L"a"}, {L"\"a\"b\"", L"a\"b"}, {L"\"", L"\""}, {L"\"\"", L""},
                  {L"\"a", L"\"a"}, {L"a\"", L"a\""},       {L"", L""}};
    for (const QuoteCase& c : quotes) {
        std::wstring s = c.in;
        stripQuotes(s);
        EXPECT_EQ(s, c.out);
    }

    struct ReplaceCase {
        std::wstring s, find, replacement, out;
    } replaces[] = {
        {L"aaa", L"a", L"aa", L"aaaaaa"}, // goes on after each inserted text
        {L"abab", L"ab", L"", L""},       {L"x\\ny\\n", L"\\n", L"\n", L"x\ny\n"},
        {L"x", L"", L"y", L"x"},          {L"", L"a", L"b", L""},
    };
    for (const ReplaceCase& c : replaces) {
        std::wstring s = c.s;
        replaceAll(s, c.find, c.replacement);
        EXPECT_EQ(s, c.out);
        // The same rows run through the narrow overload; every row is ASCII, so copying the
        // characters one by one converts them.
        std::string n(c.s.begin(), c.s.end());
        replaceAll(n, std::string(c.find.begin(), c.find.end()),
                   std::string(c.replacement.begin(), c.replacement.end()));
        EXPECT_EQ(n, std::string(c.out.begin(), c.out.end()));
    }
}

TEST(TextRoutines, CompareNoCaseFoldsOnlyAsciiLetters) {
    struct Case {
        std::wstring a, b;
        int expected;
    } cases[] = {
        {L"abc", L"ABC", 0},
        {L"a", L"b", -1},
        {L"B", L"a", 1},
        {L"ab", L"abc", -1},
        {L"abc", L"ab", 1},
        {L"", L"", 0},
        {L"_", L"a", 1}, // compared upper-cased: '_'
                         // is above 'A'
        {L"\u00e4", L"\u00c4", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(compareNoCase(c.a, c.b), c.expected);
}

// Fixed notation with the given number of decimals, and no exponent even for 1e20. Negative
// decimals act as 0. 0.125 is exact in binary, so two decimals is a true tie, rounded to even:
// "0.12". -DBL_MAX at 60 decimals takes its sign, 309 integer digits, the point and 60 decimals.
TEST(TextRoutines, NumberTextsUseThePointAndNoGrouping) {
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(-1234567), "-1234567");
    EXPECT_EQ(intToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(doubleToString(0.5, 6), "0.500000");
    EXPECT_EQ(doubleToString(-1.25, 2), "-1.25");
    EXPECT_EQ(doubleToString(1e20, 0), "100000000000000000000");
    EXPECT_EQ(doubleToString(0.125, 2), "0.12"); // an exact tie rounds to even
    EXPECT_EQ(doubleToString(3.0, -4), "3");
    EXPECT_EQ(doubleToString(-DBL_MAX, 60).size(), 1 + 309 + 1 + 60u);
}

TEST(ReadInt32, ReadsLeadingDigitsAndSaturates) {
    struct Case {
        std::wstring text;
        std::int32_t expected;
    } cases[] = {
        {L"2", 2},
        {L" \t\v\f\r\n-3", -3},
        {L"+7", 7},
        {L"12abc", 12},
        {L"1/4", 1},
        {L"1e3", 1},
        {L"abc", 0},
        {L"", 0},
        {L"- 5", 0},
        {L"2147483647", INT32_MAX},
        {L"2147483648", INT32_MAX},
        {L"99999999999999999999999", INT32_MAX},
        {L"-2147483648", INT32_MIN},
        {L"-2147483649", INT32_MIN},
        {L"-99999999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readInt32(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(ReadFloat, ReadsTheLongestDecimalPrefixAndSaturates) {
    struct Case {
        std::wstring text;
        float expected;
    } cases[] = {
        {L"0.5", 0.5f},
        {L".5", 0.5f},
        {L"-.5", -0.5f},
        {L"5.", 5.0f},
        {L"120.0", 120.0f},
        {L"  +2", 2.0f},
        {L"1e3", 1000.0f},
        {L"1E-2", static_cast<float>(0.01)},
        {L"1.5e-1x", static_cast<float>(0.15)},
        {L"1e", 1.0f},
        {L"1e+", 1.0f},
        {L"1/4", 1.0f},
        {L"abc", 0.0f},
        {L".", 0.0f},
        {L"-", 0.0f},
        {L"", 0.0f},
        {L"inf", 0.0f},
        {L"nan", 0.0f},
        {L"0x1p3", 0.0f},
        {L"3.4028235e38", FLT_MAX},
        {L"1e39", FLT_MAX},
        {L"-1e39", -FLT_MAX},
        {L"1e400", FLT_MAX},
        {L"1" + std::wstring(400, L'0'), FLT_MAX},
        {L"0000000000000000001e400", FLT_MAX},
        {L"1e-400", 0.0f},
        {L"0.0000001e-400", 0.0f},
        {L"0e99999999999", 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFloat(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

} // namespace
