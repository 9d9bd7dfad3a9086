/*
 * Reads skin text without throwing or overflowing: single-byte blank and case tests, saturating
 * integer reads, line splitting and a word splitter that knows quotes and commas. Number reads
 * skip blanks and one sign, take digits up to the first non-digit, and clamp instead of
 * overflowing. splitLines returns views into its input, so its lines are valid only while that
 * text is.
 */
#include "skin_text.h"

#include <limits>

namespace wh_skin {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

namespace {

int digitValue(char c, int base) {
    // 99 is not below base 10 or 16, so a byte that is not a letter or digit gives -1; letters
    // count 10 upward in either case.
    int v = 99;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'z')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Skips blanks and one sign; answers whether the sign was '-'.
bool skipBlanksAndSign(std::string_view text, std::size_t& i) {
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return negative;
}

} // namespace

std::int32_t readDecimal(std::string_view text) {
    std::size_t i = 0;
    const bool negative = skipBlanksAndSign(text, i);
    // Accumulate the magnitude in 64 bits and stop growing past the int32 range.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], 10);
        if (d < 0) break;
        magnitude = magnitude * 10 + d;
        // Clamping on every digit keeps magnitude * 10 far inside int64 for a digit run of any
        // length.
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::uint32_t readUnsigned(std::string_view text, int base) {
    std::size_t i = 0;
    // A '-' returns 0 at once, before any digit is read.
    if (skipBlanksAndSign(text, i)) return 0;
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0) break;
        // Base 16 "ff" gives 255; "1FFFFFFFF" clamps to 0xFFFFFFFF.
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (value > limit) value = limit;
    }
    return static_cast<std::uint32_t>(value);
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            // Text ending in LF yields a final empty line, and empty text yields one empty line.
            lines.push_back(text.substr(start));
            return lines;
        }
        std::size_t end = lf;
        // end > start keeps the drop inside this line, so a line that is only a CR becomes empty.
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
}

} // namespace wh_skin

void SplitString(const char* text, std::vector<std::string>& words) {
    // A null text adds nothing; words is appended to, never cleared.
    if (text) wh_skin::splitWords(text, words);
}

std::int32_t StringToInt(const std::string& text) { return wh_skin::readDecimal(text); }

namespace wh_skin {

void splitWords(std::string_view s, std::vector<std::string>& words) {
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && isBlank(s[i])) ++i;
        if (i >= s.size()) return;
        const char first = s[i];
        if (first == '"' || first == '\'') {
            // An unclosed quote runs to the end of the line: 'a b gives the word a b.
            const std::size_t close = s.find(first, i + 1);
            const std::size_t end = close == std::string_view::npos ? s.size() : close;
            words.emplace_back(s.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? s.size() : close + 1;
        } else {
            // The first character belongs to the word even when it is a comma.
            std::size_t end = i + 1;
            // A quote also ends a plain word, so ab"c d" gives ab and then the quoted c d.
            while (end < s.size() && !isBlank(s[end]) && s[end] != '"' && s[end] != '\'' &&
                   s[end] != ',')
                ++end;
            words.emplace_back(s.substr(i, end - i));
            i = end;
        }
        // A run of blanks holding at most one comma separates two words.
        bool commaSeen = false;
        // "a , b" gives a and b; "a,,b" gives a and ",b", the second comma starting a word.
        while (i < s.size()) {
            if (isBlank(s[i])) {
                ++i;
            } else if (s[i] == ',' && !commaSeen) {
                commaSeen = true;
                ++i;
            } else {
                break;
            }
        }
    }
}

} // namespace wh_skin
