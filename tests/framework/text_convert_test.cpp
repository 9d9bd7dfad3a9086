// The UTF-8 converter for both widths of wide characters.
#include <gtest/gtest.h>

#include <string>

#include "mp_text_convert.h"

namespace {

// One UTF-8 input and what it must decode to at each width. The two expected columns differ only
// above U+FFFF, where the 16-bit result holds a surrogate pair.
struct DecodeCase {
    const char* name;
    std::string utf8;
    std::u32string utf32;
    std::u16string utf16;
};

const std::u32string R1 = U"\uFFFD";

// The invalid cases pin down how many replacement characters a bad sequence yields. Each byte of
// an overlong, surrogate or above-range sequence becomes its own U+FFFD, so "\xE0\x80\x80" gives
// three. A sequence cut short gives a single U+FFFD, and the next byte, such as the 'A' in
// "truncated then ascii", is decoded normally.
TEST(Utf8Decode, ValidAndInvalidInput) {
    const DecodeCase cases[] = {
        {"empty", "", U"", u""},
        {"ascii", "Az~", U"Az~", u"Az~"},
        {"two bytes", "\xC3\xA9", U"\u00E9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600", u"\U0001F600"},
        {"highest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", u"\U0010FFFF"},
        {"lone continuation", "\x80", U"\uFFFD", u"\uFFFD"},
        {"overlong two", "\xC0\x80", U"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
        {"overlong three", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
        {"above range", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD",
         u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated three", "\xE2\x82", U"\uFFFD", u"\uFFFD"},
        {"truncated then ascii",
         "\xE2\x82"
         "A",
         U"\uFFFDA", u"\uFFFDA"},
        {"truncated four", "\xF0\x9F\x98", U"\uFFFD", u"\uFFFD"},
        {"invalid lead",
         "a\xF5"
         "b\xFF",
         U"a\uFFFDb\uFFFD", u"a\uFFFDb\uFFFD"},
        {"embedded zero", std::string("a\0b", 3), std::u32string(U"a\0b", 3),
         std::u16string(u"a\0b", 3)},
    };
    // Each case goes through both template widths and through the wchar_t entry point. An embedded
    // zero must survive each of them, which shows that the length of the input is used rather than
    // a terminator.
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(wh::decodeUtf8<char32_t>(c.utf8), c.utf32) << c.name;
        EXPECT_EQ(wh::decodeUtf8<char16_t>(c.utf8), c.utf16) << c.name;
        const std::wstring wide = wh::wideFromUtf8(c.utf8);
        // The wide result is checked against the column for the platform's wchar_t: 4 bytes means
        // UTF-32, anything else means UTF-16.
        if constexpr (sizeof(wchar_t) == 4)
            EXPECT_EQ(std::u32string(wide.begin(), wide.end()), c.utf32) << c.name;
        else
            EXPECT_EQ(std::u16string(wide.begin(), wide.end()), c.utf16) << c.name;
    }
}

// One 16-bit input and the exact UTF-8 bytes it must encode to.
struct Encode16Case {
    const char* name;
    std::u16string text;
    std::string utf8;
};

// Every unpaired surrogate becomes "\xEF\xBF\xBD", the UTF-8 form of U+FFFD. This holds whether
// the surrogate stands alone, ends the text, or is a low unit placed before a high one (two
// replacements). The character after it is still encoded.
TEST(Utf8Encode, SixteenBitCharactersAndSurrogates) {
    const Encode16Case cases[] = {
        {"ascii", u"Az", "Az"},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high", std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {"lone low", std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
        {"high at end", u"a" + std::u16string(1, char16_t(0xDBFF)), "a\xEF\xBF\xBD"},
        {"high then ascii", std::u16string(1, char16_t(0xD800)) + u"b",
         "\xEF\xBF\xBD"
         "b"},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Encode16Case& c : cases)
        EXPECT_EQ(wh::encodeUtf8<char16_t>(c.text), c.utf8) << c.name;
}

// At 32 bits, surrogate code points and anything above 0x10FFFF, including all bits set, each
// become one U+FFFD.
TEST(Utf8Encode, ThirtyTwoBitCharactersOutOfRange) {
    const struct {
        const char* name;
        std::u32string text;
        std::string utf8;
    } cases[] = {
        {"bmp", U"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {"astral", U"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"surrogate code", std::u32string(1, char32_t(0xD800)), "\xEF\xBF\xBD"},
        {"above range", std::u32string(1, char32_t(0x110000)), "\xEF\xBF\xBD"},
        {"all bits", std::u32string(1, char32_t(0xFFFFFFFF)), "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(wh::encodeUtf8<char32_t>(c.text), c.utf8) << c.name;
    // A negative wide character (wchar_t is signed here) is no scalar value.
    EXPECT_EQ(wh::utf8FromWide(std::wstring(1, static_cast<wchar_t>(-1))), "\xEF\xBF\xBD");
}

// Valid text must come back byte for byte at both widths. The samples include the highest scalar
// value, U+10FFFF, and a character that needs a surrogate pair at 16 bits.
TEST(Utf8, ValidTextRoundTripsAtBothWidths) {
    for (const std::string text :
         {"", "plain", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"}) {
        EXPECT_EQ(wh::encodeUtf8<char16_t>(wh::decodeUtf8<char16_t>(text)), text);
        EXPECT_EQ(wh::encodeUtf8<char32_t>(wh::decodeUtf8<char32_t>(text)), text);
        // The same round trip at the platform's own wchar_t width.
        EXPECT_EQ(wh::utf8FromWide(wh::wideFromUtf8(text)), text);
    }
}

} // namespace
