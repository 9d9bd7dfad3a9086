#pragma once
// Path and number-text routines of the calculator. No state.

#include <string>

// The running executable's path with its extension replaced by `extension`
// ("ini" gives the settings path). Empty when the path cannot be had whole.
std::wstring exePathWithExtension(const std::wstring& extension);

// `path` with the extension of its last component replaced; an empty `extension`
// removes it with its dot. A dot in a folder name is never an extension.
std::wstring changeExtension(const std::wstring& path, const std::wstring& extension);

// Turns every "/" into a backslash and collapses doubled separators, keeping the
// leading pair of a network path.
void normalizeSeparators(std::wstring& path);

// Decimal text of `value`, zero-padded on the left to at least `width` digits.
std::wstring intToWString(int value, int width);
