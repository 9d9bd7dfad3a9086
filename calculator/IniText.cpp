/*
 * Converts settings-file text between UTF-8 bytes and wide strings, and reads and writes numbers
 * without depending on the locale. Decoding goes through decodeOne, which checks one sequence at a
 * time, and appendWide, which writes one unit or a UTF-16 pair depending on the width of wchar_t.
 * Encoding goes through nextChar and encodedLength, and utf8Length uses the same two, so its count
 * matches wideToUtf8 byte for byte. The string helpers and number readers keep no state and parse
 * by hand.
 */
#include "IniText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

// Written in place of anything that cannot be decoded or encoded.
constexpr char32_t replacementChar = 0xFFFD;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes one character at `i` (advanced past it); false on an invalid sequence
// (then `i` is left where it was).
bool decodeOne(const unsigned char* p, std::size_t n, std::size_t& i, char32_t& cp) {
    const unsigned char b0 = p[i];
    if (b0 < 0x80) {
        cp = b0;
        i += 1;
        return true;
    }
    std::size_t len;
    char32_t minimum;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, minimum = 0x80, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, minimum = 0x800, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, minimum = 0x10000, cp = b0 & 0x07;
    } else {
        return false; // stray continuation byte, C0/C1 (always over-long) or F5..FF
    }
    // The caller's loop keeps i below n, so n - i cannot wrap. A sequence cut off by the end of
    // the text is invalid.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
        if (!isContinuation(p[i + k])) return false;
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // The minimum rejects over-long forms: E0 80 80 decodes to 0, which is below 0x800. The upper
    // bound rejects F4 90 80 80, which gives 0x110000.
    if (cp < minimum || cp > 0x10FFFF) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false; // low surrogate without its high one
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // Files written by earlier versions carry characters beyond U+FFFF as two
        // 3-byte surrogates; take a well-formed pair as its one character.
        const std::size_t j = i + 3;
        // The low half must start at j = i + 3 as ED B0..BF xx, the only 3-byte forms of
        // DC00..DFFF. Otherwise the lone high surrogate is refused.
        if (n - j < 3 || p[j] != 0xED || p[j + 1] < 0xB0 || p[j + 1] > 0xBF ||
            !isContinuation(p[j + 2]))
            return false;
        const char32_t low = 0xD000 | ((p[j + 1] & 0x3F) << 6) | (p[j + 2] & 0x3F);
        // Example: ED A0 BD ED B8 80 gives high D83D and low DE00, so cp = 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        // Both halves are consumed, six bytes in all.
        i = j + 3;
        return true;
    }
    i += len;
    return true;
}

void appendWide(std::wstring& out, char32_t cp) {
    // With a 16-bit wchar_t, characters beyond U+FFFF become a high and a low surrogate: U+1F600
    // gives D83D DE00.
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

// The character starting at unit `i` (advanced past it); false for a unit that
// cannot be written (then `cp` is U+FFFD).
bool nextChar(const std::wstring& s, std::size_t& i, char32_t& cp) {
    // Read as unsigned so the range tests below hold whatever the signedness of wchar_t.
    const auto u = static_cast<std::uint32_t>(s[i]);
    ++i;
    // A high surrogate followed by a low one forms one character, whatever the width of wchar_t.
    if (u >= 0xD800 && u <= 0xDBFF && i < s.size()) {
        const auto v = static_cast<std::uint32_t>(s[i]);
        if (v >= 0xDC00 && v <= 0xDFFF) {
            ++i;
            cp = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
            return true;
        }
    }
    // Catches NUL, an unpaired surrogate half, or a unit past U+10FFFF with a 32-bit wchar_t. i
    // has already moved past the unit, so the caller writes U+FFFD and goes on.
    if (u == 0 || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
        cp = replacementChar;
        return false;
    }
    cp = u;
    return true;
}

std::size_t encodedLength(char32_t cp) {
    // Bytes needed for cp. U+FFFD takes 3.
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// The six white-space characters of the classic C locale, skipped before numbers. trim uses the
// narrower set below, without \v and \f.
bool isCSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool isTrimSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

wchar_t upperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }

// One pass into a new string, so that many occurrences in a long line cost no
// more than the line itself.
template <class S>
void replaceAllImpl(S& s, const S& find, const S& replacement) {
    // An empty find would match everywhere, so nothing is replaced.
    if (s.empty() || find.empty()) return;
    std::size_t pos = s.find(find);
    if (pos == S::npos) return;
    S out;
    out.reserve(s.size());
    std::size_t from = 0;
    // Searching resumes after the matched text, never inside the inserted replacement: replacing
    // "a" by "aa" in "aaa" gives "aaaaaa" and stops.
    for (; pos != S::npos; pos = s.find(find, from)) {
        out.append(s, from, pos - from);
        out += replacement;
        from = pos + find.size();
    }
    out.append(s, from, S::npos);
    s = std::move(out);
}

} // namespace

bool readLine(const char* data, std::size_t size, std::size_t& pos, std::string& line) {
    // line is emptied even when false is returned.
    line.clear();
    if (data == nullptr || pos >= size) return false;
    // Find the end of the line first, so that the line is filled in one go.
    std::size_t end = pos;
    while (end < size && data[end] != '\n' && data[end] != '\0') ++end;
    // end - pos still counts any CRs, so this is an upper bound.
    line.reserve(end - pos);
    // Every CR in the line is dropped, not only one before the LF.
    for (std::size_t i = pos; i < end; ++i)
        if (data[i] != '\r') line.push_back(data[i]);
    if (end < size && data[end] == '\n') {
        pos = end + 1;
        return true;
    }
    pos = size; // the end of the data or a NUL: nothing after it is read, now or later
    // A last line without LF counts only when it holds text. A final "\r" alone therefore gives
    // false, as does a NUL at the start of a line.
    return !line.empty();
}

// Stops at the first invalid sequence and leaves out holding only what was decoded before it.
bool utf8ToWide(const std::string& in, std::wstring& out) {
    out.clear();
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (std::size_t i = 0; i < in.size();) {
        char32_t cp;
        if (!decodeOne(p, in.size(), i, cp)) return false;
        appendWide(out, cp);
    }
    return true;
}

std::wstring utf8ToWideReplacing(const std::string& in) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (std::size_t i = 0; i < in.size();) {
        char32_t cp;
        if (!decodeOne(p, in.size(), i, cp)) {
            // The scan moves on by a single byte. So E2 82 41 gives two U+FFFD (for E2 and then
            // 82) followed by "A".
            cp = replacementChar;
            ++i;
        }
        appendWide(out, cp);
    }
    return out;
}

bool wideToUtf8(const std::wstring& in, std::string& out) {
    out.clear();
    bool whole = true;
    for (std::size_t i = 0; i < in.size();) {
        char32_t cp;
        // nextChar is called first so that i always advances. Once any unit is replaced, whole
        // stays false.
        whole = nextChar(in, i, cp) && whole;
        switch (encodedLength(cp)) {
        case 1: out.push_back(static_cast<char>(cp)); break;
        case 2:
            // Example: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            break;
        case 3:
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            break;
        default:
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            break;
        }
    }
    return whole;
}

std::size_t utf8Length(const std::wstring& text) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        // Walks and sizes the text the same way wideToUtf8 does, so the sum equals the size of its
        // output, with each replaced unit counted as 3 bytes.
        nextChar(text, i, cp);
        total += encodedLength(cp);
    }
    return total;
}

void trim(std::wstring& s) {
    std::size_t end = s.size();
    while (end > 0 && isTrimSpace(s[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && isTrimSpace(s[begin])) ++begin;
    // Text made only of these characters leaves begin == end and an empty string.
    s = s.substr(begin, end - begin);
}

bool splitOnce(const std::wstring& text, const std::wstring& delimiters, std::wstring& before,
               std::wstring& after) {
    const std::size_t at = text.find_first_of(delimiters);
    if (at == std::wstring::npos || delimiters.empty()) {
        before.clear();
        after.clear();
        return false;
    }
    // Only the first delimiter splits, and the delimiter goes to neither part: "a=b=c" on "="
    // gives "a" and "b=c".
    before = text.substr(0, at);
    after = text.substr(at + 1);
    return true;
}

void stripQuotes(std::wstring& s) {
    // A single quote character alone is kept, since it needs two characters. Inner quotes are
    // untouched.
    if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') s = s.substr(1, s.size() - 2);
}

void replaceAll(std::wstring& s, const std::wstring& find, const std::wstring& replacement) {
    replaceAllImpl(s, find, replacement);
}

void replaceAll(std::string& s, const std::string& find, const std::string& replacement) {
    replaceAllImpl(s, find, replacement);
}

int compareNoCase(const std::wstring& a, const std::wstring& b) {
    // Units compare by numeric value after mapping a..z to A..Z, so "abc" against "ABD" gives -1.
    // When one text is a prefix of the other, the shorter sorts first.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<std::uint32_t>(upperAscii(a[i]));
        const auto y = static_cast<std::uint32_t>(upperAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string intToString(std::int32_t value) {
    // At most 11 characters ("-2147483648"), so 16 always suffices and the result is not checked.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string doubleToString(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 60);
    char buf[400]; // sign, 309 integer digits, point, 60 decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // A failed conversion gives an empty string rather than partial text.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::int32_t readInt32(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    // Accumulate towards the sign so that INT32_MIN itself reads exactly.
    std::int64_t v = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // Example: "-2147483648" accumulates -214748364, then -2147483648, which equals INT32_MIN
        // and needs no clamp.
        v = v * 10 + (negative ? -(text[i] - L'0') : (text[i] - L'0'));
        // Checked after every digit, so the 64-bit sum stays small. Trailing characters end the
        // number: " 12abc" reads 12.
        if (v > INT32_MAX) return INT32_MAX;
        if (v < INT32_MIN) return INT32_MIN;
    }
    return static_cast<std::int32_t>(v);
}

float readFloat(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';

    // Collect the longest decimal prefix: digits, point, digits, exponent.
    std::string number;
    long long intDigits = 0;    // significant digits before the point
    long long leadingZeros = 0; // zeros after the point before the first significant digit
    bool significant = false;
    bool anyDigit = false;
    // Leading zeros do not count as significant: "007.5" gives intDigits 1.
    for (; i < text.size() && isDigit(text[i]); ++i) {
        anyDigit = true;
        if (text[i] != L'0') significant = true;
        if (significant) ++intDigits;
        number.push_back(static_cast<char>(text[i]));
    }
    if (i < text.size() && text[i] == L'.') {
        number.push_back('.');
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            anyDigit = true;
            if (text[i] != L'0') significant = true;
            if (!significant) ++leadingZeros;
            number.push_back(static_cast<char>(text[i]));
        }
    }
    // Text such as "-", "." or "abc" reads 0.
    if (!anyDigit) return 0.0f;
    long long exponent = 0;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-'))
            expNegative = text[j++] == L'-';
        // An "e" with no digit after it is not part of the number: "2e" reads 2.
        if (j < text.size() && isDigit(text[j])) {
            number.push_back('e');
            if (expNegative) number.push_back('-');
            for (; j < text.size() && isDigit(text[j]); ++j) {
                number.push_back(static_cast<char>(text[j]));
                // The cap only limits the magnitude estimate below; every exponent digit still
                // goes to from_chars.
                if (exponent < 100000) exponent = exponent * 10 + (text[j] - L'0');
            }
            if (expNegative) exponent = -exponent;
        }
    }

    double d = 0.0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), d,
                                   std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond double either way: the decimal magnitude says which.
        const long long magnitude = (intDigits > 0 ? intDigits : -leadingZeros) + exponent;
        d = (significant && magnitude > 0) ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        d = 0.0;
    }
    // The sign is applied here because the collected text holds none.
    if (negative) d = -d;
    // A value such as 1e39 fits a double but not a float, so it saturates to FLT_MAX instead of
    // becoming infinity.
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}
