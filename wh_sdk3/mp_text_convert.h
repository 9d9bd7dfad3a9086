// UTF-8 to and from the platform's wide text (UTF-16 where a character is
// 2 bytes, UTF-32 where it is 4). Invalid input is replaced by U+FFFD, never
// refused: each maximal invalid subsequence of UTF-8 becomes one U+FFFD, as
// does each lone surrogate or out-of-range code of wide text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace wh {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// For 2-byte characters a code point from U+10000 up becomes a surrogate pair: U+1F600 less
// 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. Other code points,
// and all code points for 4-byte characters, take one unit.
template <class CharT>
void appendCodePoint(std::basic_string<CharT>& out, char32_t cp) {
    static_assert(sizeof(CharT) == 2 || sizeof(CharT) == 4, "wide characters are 2 or 4 bytes");
    if constexpr (sizeof(CharT) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<CharT>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<CharT>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<CharT>(cp));
}

template <class CharT>
std::basic_string<CharT> decodeUtf8(std::string_view in) {
    std::basic_string<CharT> out;
    // Each input byte yields at most one unit (a 4-byte sequence gives at most two), so the input
    // size bounds the output and one reservation suffices.
    out.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<CharT>(b0));
            ++i;
            continue;
        }
        // Lead bytes outside these ranges (continuation bytes 0x80 to 0xBF, the overlong leads
        // 0xC0 and 0xC1, and 0xF5 up) leave length at 0, so that single byte becomes one U+FFFD.
        int length = 0;
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        char32_t cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0; // no overlong forms
            if (b0 == 0xED) hi = 0x9F; // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F; // nothing above U+10FFFF
        }
        size_t used = 1;
        bool valid = length > 0;
        // A missing or out-of-range continuation byte stops the loop without being consumed, so
        // the lead and the good bytes before it become one U+FFFD and the bad byte is decoded
        // afresh: E2 82 41 gives U+FFFD then 'A'.
        for (int k = 1; valid && k < length; ++k) {
            if (i + used >= n) {
                valid = false;
                break;
            }
            const auto b = static_cast<unsigned char>(in[i + used]);
            // Only the second byte has the narrowed range; F4 90 fails here, so F4 alone becomes
            // U+FFFD.
            const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
            if (b < low || b > high) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
            ++used;
        }
        appendCodePoint(out, valid ? cp : REPLACEMENT_CHARACTER);
        i += used;
    }
    return out;
}

template <class CharT>
std::string encodeUtf8(std::basic_string_view<CharT> in) {
    static_assert(sizeof(CharT) == 2 || sizeof(CharT) == 4, "wide characters are 2 or 4 bytes");
    using Unsigned = std::make_unsigned_t<CharT>;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Read through the unsigned type so a 2-byte unit keeps its value rather than being
        // sign-extended.
        char32_t cp = static_cast<Unsigned>(in[i]);
        if constexpr (sizeof(CharT) == 2) {
            // A high surrogate joins only with a following low one: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = U+1F600. An unpaired half stays as it is and is replaced below.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size()) {
                const char32_t low = static_cast<Unsigned>(in[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = REPLACEMENT_CHARACTER;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

inline std::wstring wideFromUtf8(std::string_view utf8) { return decodeUtf8<wchar_t>(utf8); }
inline std::string utf8FromWide(std::wstring_view text) { return encodeUtf8<wchar_t>(text); }

} // namespace wh
