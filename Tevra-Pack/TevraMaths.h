// The formulas that several Tevra modules share, apart from their pins so
// that tests call them with numbers. Every expression is written in the
// order that fixes its result bits (the build has no FP contraction).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "fastmaths.h"

namespace tevra {

using int32 = std::int32_t;

// Fast power of two, accurate to a few per cent. fastPow2 caps its bit
// pattern at infinity (0x7f800000, the only pattern it gives above the
// finite range); a gain must stay finite, since 0 x inf would turn silence
// into NaN, so the top is the largest float instead. Every finite result
// keeps its bits; NaN gives 0.
inline float p2(float p) {
    return std::min(fastmaths::fastPow2(p), std::numeric_limits<float>::max());
}

// Soft clip: g clamped to [-3, 3], then g (g^2 + 27) / (9 g^2 + 27), which
// maps +-3 to +-1. NaN stays NaN.
inline float sc(float g) {
    g = g < -3.0f ? -3.0f : g > 3.0f ? 3.0f : g;
    const float g2 = g * g;
    return g * (g2 + 27.0f) / (9.0f * g2 + 27.0f);
}

// A driven sample kept so far inside the float range that the distance to
// the previous one, and every point between them, stays finite; only
// samples beyond +-8.5e37 change. NaN stays NaN.
inline float boundedDrive(float f) {
    constexpr float far = std::numeric_limits<float>::max() / 4.0f;
    return f < -far ? -far : f > far ? far : f;
}

// Half the mean of sc at n points from prev towards f (at k/n of the way,
// k = n down to 1), with d = 1 / n as a float.
inline float meanOfPoints(float prev, float f, int32 n, float d) {
    const float step = f - prev;
    float sum = 0.0f;
    for (int32 k = n; k >= 1; --k) sum += sc(prev + static_cast<float>(k) * d * step);
    return d * 0.5f * sum;
}

// x mapped from [inLow, inHigh] onto [outLow, outHigh]; equal input bounds
// give outLow (a NaN difference still divides).
inline float rescale(float x, float inLow, float inHigh, float outLow, float outHigh) {
    const float d = inHigh - inLow;
    const float factor = d == 0.0f ? 0.0f : (outHigh - outLow) / d;
    return outLow + (x - inLow) * factor;
}

} // namespace tevra
