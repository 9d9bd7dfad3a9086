// Numbers in list texts, read and written with the C locale's rules whatever
// the process locale is. [any thread]
#pragma once

#include <string>
#include <string_view>

namespace tevra {

// As wcstod in the C locale: leading white space skipped, the longest prefix
// that forms a number (decimal, hexadecimal after "0x", inf, infinity, nan)
// converted, 0 when there is none. Then to float: beyond the float range an
// infinity of the number's sign, never an undefined conversion.
float readFloat(std::wstring_view text);

// Fixed notation with four decimals and a point ("-1.2500"); NaN is "nan",
// the infinities "inf" and "-inf".
std::wstring fixed4(float value);

} // namespace tevra
