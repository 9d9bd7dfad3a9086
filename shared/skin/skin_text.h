// Reading helpers shared by the two skin metadata readers: the word splitter,
// line splitting and number readings. Skin texts come from the user's skin
// folder, so every reading here is total: no exception, no overflow, no
// classification of a negative char.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits one line into words: quoted words keep blanks and commas, a comma
// between words is a separator once, a further comma starts a word.
void SplitString(const char* text, std::vector<std::string>& words);

// Decimal integer: leading blanks and a sign allowed, stops at the first
// non-digit, no digits gives 0; saturates at the int32 limits.
std::int32_t StringToInt(const std::string& text);

namespace wh_skin {

// White space as the C locale's isspace, for any byte value.
bool isBlank(char c);
// ASCII lower case of a byte; other bytes unchanged.
char lowerAscii(char c);
std::string toLowerAscii(std::string_view text);

std::int32_t readDecimal(std::string_view text);
// Unsigned reading in base 10 or 16 (digits only, leading blanks and a '+'
// allowed); saturates at 0xFFFFFFFF. A '-' reads as 0.
std::uint32_t readUnsigned(std::string_view text, int base);

// Lines at LF; a CR right before the LF is dropped; the text after the last
// LF is a line too.
std::vector<std::string_view> splitLines(std::string_view text);

// SplitString over a view (a line may hold NUL bytes).
void splitWords(std::string_view line, std::vector<std::string>& words);

} // namespace wh_skin
