#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

namespace tevra {
namespace {

bool isCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// A character that may belong to a number, a nan payload or an exponent.
bool mayBeInNumber(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
           c == L'.' || c == L'+' || c == L'-' || c == L'(' || c == L')' || c == L'_';
}

bool isDigitOf(char c, bool hex) {
    if (c >= '0' && c <= '9') return true;
    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// For a number that from_chars found out of range: true when its magnitude
// is above 1 (an overflow), false when below (an underflow). The exponent of
// the leading digit plus the written exponent decides; both saturate.
bool overflows(std::string_view t, bool hex) {
    constexpr std::int64_t cap = std::int64_t{1} << 40;
    size_t i = 0;
    std::int64_t lead = 0; // exponent of the first non-zero digit, in digits
    bool nonzero = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigitOf(t[i], hex)) break;
        if (!nonzero && t[i] != '0') nonzero = true;
        if (!point && nonzero && lead < cap) ++lead;
        if (point && !nonzero && lead > -cap) --lead;
    }
    std::int64_t exponent = 0;
    if (i < t.size() && (hex ? (t[i] == 'p' || t[i] == 'P') : (t[i] == 'e' || t[i] == 'E'))) {
        ++i;
        const bool negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (exponent < cap) exponent = exponent * 10 + (t[i] - '0');
        if (negative) exponent = -exponent;
    }
    // A hexadecimal digit is four binary places; p counts binary places.
    return (hex ? lead * 4 : lead) + exponent > 0;
}

// The unsigned number at the start of t (the sign is already taken), as
// wcstod would read it; nothing when no number starts there.
std::optional<double> readUnsigned(std::string_view t) {
    bool hex = false;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // "0x" with no hexadecimal digit after it is the number 0.
        if (t.size() == 2 || !(isDigitOf(t[2], true) || t[2] == '.')) return 0.0;
        t.remove_prefix(2);
        hex = true;
    }
    if (t.empty() || t[0] == '+' || t[0] == '-') return std::nullopt; // a second sign
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(t.data(), t.data() + t.size(), value,
                        hex ? std::chars_format::hex : std::chars_format::general);
    (void)end;
    if (ec == std::errc::result_out_of_range)
        return overflows(t, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    if (ec != std::errc()) return std::nullopt;
    return value;
}

} // namespace

float readFloat(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    std::string narrow;
    for (; i < text.size() && mayBeInNumber(text[i]); ++i) narrow += static_cast<char>(text[i]);
    // No number at all is +0, whatever sign came before.
    const std::optional<double> number = readUnsigned(narrow);
    if (!number) return 0.0f;
    const double d = negative ? -*number : *number;
    // Rounded to the nearest float as the hardware does, written out so that
    // no conversion leaves the float range: from the largest float plus half
    // a step up, the nearest is the infinity.
    constexpr double top = std::numeric_limits<float>::max();
    constexpr double half = 0x1.ffffffp+127;
    const double magnitude = std::fabs(d);
    if (magnitude >= half) return std::copysign(std::numeric_limits<float>::infinity(), d);
    if (magnitude > top) return std::copysign(std::numeric_limits<float>::max(), d);
    return static_cast<float>(d);
}

std::wstring fixed4(float value) {
    if (std::isnan(value)) return L"nan";
    if (std::isinf(value)) return value < 0 ? L"-inf" : L"inf";
    char buffer[64]; // the largest float has 39 digits before the point
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    if (ec != std::errc()) return L"nan";
    return std::wstring(buffer, end);
}

} // namespace tevra
