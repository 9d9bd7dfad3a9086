#pragma once
// Text routines of the settings file: line splitting, UTF-8 in both directions,
// trimming, splitting, quoting, replacing, and locale-independent number texts.

#include <cstddef>
#include <cstdint>
#include <string>

// Takes the next line from `data` at `pos` (advanced): LF ends a line, CR is
// dropped, a NUL byte or the end ends the data for good. False when nothing is left.
bool readLine(const char* data, std::size_t size, std::size_t& pos, std::string& line);

// Strict UTF-8 decoding (1- to 4-byte forms; over-long forms, values beyond
// U+10FFFF and lone surrogates are invalid; an encoded surrogate pair is taken as
// the one character it stands for). False, with `out` unspecified, on invalid input.
bool utf8ToWide(const std::string& in, std::wstring& out);
// Decoding that replaces every invalid sequence by U+FFFD; for texts that must not be refused.
std::wstring utf8ToWideReplacing(const std::string& in);

// UTF-8 of a wide text, one character at a time. A NUL, a lone surrogate or a
// unit beyond U+10FFFF is written as U+FFFD; the result is false when that happened.
bool wideToUtf8(const std::wstring& in, std::string& out);
// Number of bytes wideToUtf8 makes of `text`.
std::size_t utf8Length(const std::wstring& text);

// Removes space, tab, LF and CR from both ends.
void trim(std::wstring& s);
// Splits at the first character of `delimiters`; false (both parts empty) when there is none.
bool splitOnce(const std::wstring& text, const std::wstring& delimiters, std::wstring& before,
               std::wstring& after);
// Removes one enclosing pair of double quotes.
void stripQuotes(std::wstring& s);
// Replaces every occurrence, searching on after each inserted replacement.
void replaceAll(std::wstring& s, const std::wstring& find, const std::wstring& replacement);
void replaceAll(std::string& s, const std::string& find, const std::string& replacement);
// Compares after upper-casing A to Z only: -1, 0 or 1.
int compareNoCase(const std::wstring& a, const std::wstring& b);

// Decimal text, classic locale, no grouping.
std::string intToString(std::int32_t value);
// Fixed notation with `decimals` digits after the point (clamped to 0..60), classic locale.
std::string doubleToString(double value, int decimals);

// Integer reading: leading white space, optional sign, decimal digits up to the first
// other character; 0 when there are none. Saturates at the 32-bit limits.
std::int32_t readInt32(const std::wstring& text);
// Floating reading: leading white space, optional sign, digits with an optional point
// and exponent (the longest such prefix), 0 when the text does not begin with a
// number; narrowed to float, saturating at the float limits. No hex, inf or nan.
float readFloat(const std::wstring& text);
