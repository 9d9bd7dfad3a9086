/*
 * Number texts that come out the same in any locale: fixed-point formatting through
 * doubleToString, trimming of trailing zeros, and stripping of control characters and spaces at
 * both ends.
 */
#include "NumberText.h"

#include "IniText.h"

std::wstring formatFixed(double value, int decimals) {
    const std::string narrow = doubleToString(value, decimals);
    return std::wstring(narrow.begin(), narrow.end()); // ASCII only
}

void trimNumber(std::wstring& text) {
    // A text with no point or comma is left alone, so "100" keeps its zeros, while "2.50" becomes
    // "2.5" and "3.00" becomes "3".
    if (text.find_first_of(L".,") == std::wstring::npos) return;
    while (text.size() > 1) {
        const wchar_t c = text.back();
        if (c == L'0' || c == L' ' || c == L'\t' || c == L'\n' || c == L'\r') {
            text.pop_back();
        } else {
            if (c == L'.' || c == L',') text.pop_back();
            break;
        }
    }
}

std::wstring stripControls(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}
