// Arithmetic on int pin values that a host may set anywhere in the int
// range: sums and differences are taken in 64 bits and results brought back
// into the range, and real numbers become ints only through a conversion that
// saturates, so no pin write overflows or converts out of range.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tevra {

inline constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// A 64-bit result clamped to the int range.
constexpr std::int32_t clampToInt(std::int64_t v) {
    return static_cast<std::int32_t>(v < kIntMin ? kIntMin : v > kIntMax ? kIntMax : v);
}

// Truncated toward zero and clamped to the int range; NaN gives 0.
inline std::int32_t truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(kIntMin)) return static_cast<std::int32_t>(kIntMin);
    if (v >= static_cast<double>(kIntMax)) return static_cast<std::int32_t>(kIntMax);
    return static_cast<std::int32_t>(v);
}

} // namespace tevra
