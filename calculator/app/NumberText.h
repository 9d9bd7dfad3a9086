// Number texts of the calculator: fixed-point formatting and trimming, the
// same whatever the process locale is.
#pragma once

#include <string>

// The "%.*f" text of value with `decimals` digits after the point, with "."
// as the decimal point.
std::wstring formatFixed(double value, int decimals);

// Drops trailing zeros (and blanks) and then a trailing decimal point or
// comma from a text that holds one; the first character always stays.
void trimNumber(std::wstring& text);

// The text without the characters of codes up to 32 at either end.
std::wstring stripControls(const std::wstring& text);
