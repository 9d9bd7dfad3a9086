#include "it_enum_list.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, kMin32, kMax32));
}

// The white space of the C locale, which is what wcstol skips and what entries are
// trimmed of.
bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int DigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'z') return c - L'a' + 10;
    if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
    return 99;
}

// Reads [p, end) the way wcstol does, but accumulates in 64 bits and saturates just past
// the int32 range, so that the clamp at the end gives the nearest int32.
std::int32_t ReadInteger(const wchar_t* p, const wchar_t* end, int base) {
    if (base != 0 && (base < 2 || base > 36)) return 0;
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == L'+' || *p == L'-')) {
        negative = *p == L'-';
        ++p;
    }
    // "0x" is a prefix only when a hex digit follows it; otherwise the 0 alone is read.
    const bool hexPrefix =
        end - p >= 3 && p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && DigitValue(p[2]) < 16;
    if ((base == 0 || base == 16) && hexPrefix) {
        base = 16;
        p += 2;
    } else if (base == 0) {
        base = (p < end && *p == L'0') ? 8 : 10;
    }
    constexpr std::int64_t kSaturated = kMax32 + 2; // beyond both limits once the sign is applied
    std::int64_t magnitude = 0;
    for (; p < end; ++p) {
        const int d = DigitValue(*p);
        if (d >= base) break;
        magnitude = std::min(magnitude * base + d, kSaturated);
    }
    return Clamp32(negative ? -magnitude : magnitude);
}

std::wstring Trimmed(const wchar_t* begin, const wchar_t* end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    return std::wstring(begin, end);
}

} // namespace

std::int32_t enum_entry::getType() const {
    if (text.size() < 4) return Plain;
    const wchar_t c = text[0];
    if (text[1] != c || text[2] != c || text[3] != c) return Plain;
    switch (c) {
    case L'-': return Separator;
    case L'|': return ColumnBreak;
    case L'>': return SubMenu;
    case L'<': return SubMenuEnd;
    default: return Plain;
    }
}

it_enum_list::it_enum_list(const std::wstring& text) : text_(text) {
    isRange_ = text_.compare(0, 5, L"range") == 0;
    if (!isRange_) return;
    // "range" and one separating character, then LOW, then HIGH after the next comma.
    const wchar_t* begin = text_.data();
    const wchar_t* end = begin + text_.size();
    const wchar_t* low = text_.size() > 6 ? begin + 6 : end;
    rangeStart_ = ReadInteger(low, end, 10);
    const wchar_t* comma = std::find(low, end, L',');
    rangeEnd_ = comma == end ? rangeStart_ : ReadInteger(comma + 1, end, 10);
    cursor_ = rangeStart_;
}

void it_enum_list::End() {
    current_.index = -1;
    current_.text.clear();
}

void it_enum_list::First() {
    current_ = enum_entry{};
    // The first counted value of the list form is 0 (previous -1 plus 1).
    current_.value = isRange_ ? rangeStart_ : -1;
    cursor_ = isRange_ ? rangeStart_ : 0;
    Next();
}

void it_enum_list::Next() {
    if (isRange_)
        NextInRange();
    else
        NextInList();
}

void it_enum_list::NextInRange() {
    // The index cannot count beyond INT32_MAX: a range of more entries ends there.
    if (cursor_ > rangeEnd_ || current_.index == kMax32) {
        End();
        return;
    }
    ++current_.index;
    current_.value = static_cast<std::int32_t>(cursor_);
    current_.text = std::to_wstring(current_.value);
    ++cursor_;
}

void it_enum_list::NextInList() {
    const auto length = static_cast<std::int64_t>(text_.size());
    if (cursor_ >= length || current_.index == kMax32) {
        End();
        return;
    }
    const wchar_t* begin = text_.data() + cursor_;
    const wchar_t* end = text_.data() + length;
    const wchar_t* comma = std::find(begin, end, L',');
    const wchar_t* equals = std::find(begin, comma, L'=');

    const std::int32_t previous = current_.index < 0 ? -1 : current_.value;
    ++current_.index;
    current_.text = Trimmed(begin, equals);
    current_.value =
        equals == comma ? Clamp32(std::int64_t{previous} + 1) : ReadInteger(equals + 1, comma, 10);
    cursor_ = (comma - text_.data()) + 1;
}

std::int32_t it_enum_list::size() const {
    if (isRange_) {
        const std::int64_t span = std::int64_t{rangeEnd_} - rangeStart_;
        return static_cast<std::int32_t>(std::min((span < 0 ? -span : span) + 1, kMax32));
    }
    if (text_.empty()) return 0;
    const auto commas = static_cast<std::int64_t>(std::count(text_.begin(), text_.end(), L','));
    return static_cast<std::int32_t>(std::min(commas + 1, kMax32));
}

bool it_enum_list::FindValue(int value) {
    if (isRange_) {
        // Every range entry is a plain number, so the match is found without walking
        // what may be four billion entries.
        const std::int64_t offset = std::int64_t{value} - rangeStart_;
        if (value > rangeEnd_ || offset < 0 || offset > kMax32) {
            End();
            return false;
        }
        return FindIndex(static_cast<int>(offset));
    }
    for (First(); !IsDone(); Next())
        if (current_.value == value && current_.getType() == enum_entry::Plain) return true;
    return false;
}

bool it_enum_list::FindIndex(int index) {
    if (isRange_) {
        const std::int64_t value = std::int64_t{rangeStart_} + index;
        if (index < 0 || value > rangeEnd_) {
            End();
            return false;
        }
        current_.index = index;
        current_.value = static_cast<std::int32_t>(value);
        current_.text = std::to_wstring(current_.value);
        cursor_ = value + 1;
        return true;
    }
    for (First(); !IsDone(); Next())
        if (current_.index == index && current_.getType() == enum_entry::Plain) return true;
    return false;
}

bool it_enum_list::FindItem(std::int64_t item) {
    if (item < 0 || item > kMax32) {
        End();
        return false;
    }
    if (isRange_) return FindIndex(static_cast<int>(item));
    std::int64_t counted = 0;
    for (First(); !IsDone(); Next())
        if (current_.getType() == enum_entry::Plain && counted++ == item) return true;
    return false;
}

bool it_enum_list::IsValidValue(const std::wstring& text, int value) {
    return it_enum_list(text).FindValue(value);
}

int it_enum_list::ForceValidValue(const std::wstring& text, int value) {
    it_enum_list list(text);
    if (list.FindValue(value)) return value;
    list.First();
    return list.IsDone() ? 0 : list.CurrentItem().value;
}

int it_enum_list::StringToInt(const std::wstring& text, int base) {
    return ReadInteger(text.data(), text.data() + text.size(), base);
}
