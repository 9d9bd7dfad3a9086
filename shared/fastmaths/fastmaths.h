// Fast single-precision approximations through the bit pattern of a float.
// They trade accuracy for speed: a few percent of relative error for the
// power of two and the functions built on it, about 1e-3 absolute for the
// sine family. Every operation is written in the order that fixes the
// result bits (the build has no FP contraction), so do not "simplify" the
// expressions.
#pragma once

#include <bit>
#include <cstdint>

namespace fastmaths {

// a where the mask is all ones, b where it is 0. The approximations select
// through bit masks rather than ?: so that the compiler keeps the per-sample
// loops free of branches and vectorizes them.
inline float selectBits(std::uint32_t mask, float a, float b) {
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) |
                                (std::bit_cast<std::uint32_t>(b) & ~mask));
}

inline std::uint32_t maskOf(bool condition) { return 0u - static_cast<std::uint32_t>(condition); }

// 2^p. Below -126 the argument is clamped (the result stays a tiny positive
// number). Above, the bit pattern is capped at +infinity, so functions that
// saturate (tanh, erf, sigmoid) keep their limits instead of wrapping into
// NaN or negative patterns. NaN gives 0.
//
// The clamp of p at -126 is applied to t instead: t is a monotonic function
// of p, so clamping t at its value for p = -126 gives the same bits.
inline float fastPow2(float p) {
    constexpr float kFloor = (-126.0f + 126.942696f) * 8388608.0f;
    constexpr float kInfinityBits = 2139095040.0f; // 0x7f800000
    const float t = (p + 126.942696f) * 8388608.0f;
    const float lower = selectBits(maskOf(kFloor > t), kFloor, t); // NaN stays NaN
    const float upper = selectBits(maskOf(lower < kInfinityBits), lower, kInfinityBits);
    const float defined = selectBits(maskOf(t == t), upper, 0.0f); // now fits an int32
    return std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::int32_t>(defined)));
}

// The bit pattern of x read as an unsigned integer, converted to float.
inline float bitsAsFloat(float x) { return static_cast<float>(std::bit_cast<std::uint32_t>(x)); }

inline float fastExp(float x) { return fastPow2(x * 1.442695f); }

inline float fastLn(float x) { return bitsAsFloat(x) * 8.262958e-08f + (-87.98997f); }

inline float fastLog2(float x) { return bitsAsFloat(x) * 1.1920929e-07f + (-126.942696f); }

inline float fastTanh(float x) {
    return 2.0f / (fastPow2(x * (-2.0f) * 1.442695f) + 1.0f) + (-1.0f);
}

inline float fastErf(float x) { return -2.0f / (fastPow2(x * 3.3509634f) + 1.0f) + 1.0f; }

inline float fastSigmoid(float x) { return 1.0f / (fastPow2(x * (-1.442695f)) + 1.0f); }

// Sine of z for z in [-pi, pi]: a parabola with a second parabolic correction.
inline float sinReduced(float z) {
    const float q =
        std::bit_cast<float>(std::bit_cast<std::uint32_t>(z) & 0x7fffffffu) * (z * (-0.40528473f)) +
        z * 1.2732395f;
    const float p = std::bit_cast<float>((std::bit_cast<std::uint32_t>(z) & 0x80000000u) |
                                         std::bit_cast<std::uint32_t>(0.2230851f));
    return (p * q + 0.77633023f) * q;
}

// Sine with range reduction through a whole number of turns. Beyond the
// int32 range of turns (|x| >= 2^31 * 2 pi, where a float no longer resolves
// a turn anyway) the result is 0; NaN and infinities give NaN.
inline float fastSin(float x) {
    const float turns = x * 0.15915494f;
    const std::uint32_t reducible = maskOf(
        std::bit_cast<float>(std::bit_cast<std::uint32_t>(turns) & 0x7fffffffu) < 2147483648.0f);
    // Turns beyond the int32 range (and NaN) convert as 0 and their result is
    // masked to 0; the final x * 0 brings NaN back for NaN and infinities and
    // adds a zero that leaves every other result's bits.
    const std::int32_t k = static_cast<std::int32_t>(selectBits(reducible, turns, 0.0f));
    // h = -0.5 for x < 0, else 0.5; x + 0 turns -0 into +0 (-0 is not < 0).
    const float h = std::bit_cast<float>((std::bit_cast<std::uint32_t>(x + 0.0f) & 0x80000000u) |
                                         std::bit_cast<std::uint32_t>(0.5f));
    const float z = (static_cast<float>(k) + h) * 6.2831855f - x;
    return selectBits(reducible, sinReduced(z), 0.0f) + x * 0.0f;
}

inline float fastCos(float x) { return fastSin(x + 1.5707964f); }

// Tangent without range reduction: meaningful for |x| < pi/2 only.
inline float fastTan(float x) {
    const float ax = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0x7fffffffu);
    const float q = ax * (x * (-0.40528473f)) + x * 1.2732395f;
    const float p = std::bit_cast<float>((std::bit_cast<std::uint32_t>(x) & 0x80000000u) |
                                         std::bit_cast<std::uint32_t>(0.2230851f));
    const float n = (p * q + 0.77633023f) * q;
    const float c = ax * (-0.63661975f) + 1.0f;
    const float d = (1.0f - c * c) * (c * 0.54641336f) + c;
    return n / d;
}

// log2 of a positive, finite-or-infinite x from its exponent and a quadratic
// in the mantissa; exact at powers of two. The caller handles x <= 0 and NaN.
inline float fastLog2Quadratic(float x) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
    const float e = static_cast<float>(static_cast<std::int32_t>((b >> 23) & 255u) - 128);
    const float m = std::bit_cast<float>((b & 0x807fffffu) | 0x3f800000u);
    return e + ((m * (-0.33333334f) + 2.0f) * m + (-0.6666667f));
}

// Decibels / 10 to a linear gain through the fast power of two. The factor
// 3.3073044 (not log2 10) makes 20 dB exactly 10.0.
inline float fastDbToVolts(float x) { return fastPow2(x * 0.5f * 3.3073044f); }

// A linear value to decibels / 10 (20 log10 x / 10) through the quadratic
// log2; -15 (-150 dB) for x <= 0 and 0 for NaN. Computed for every x and
// selected through masks, so that a loop of it has no branch.
inline float fastVoltsToDb(float x) {
    const float t = (fastLog2Quadratic(x) * 0.6931472f) / 2.3025851f;
    const float notPositive = selectBits(maskOf(0.0f >= x), -15.0f, 0.0f);
    return selectBits(maskOf(x > 0.0f), t + t, notPositive);
}

} // namespace fastmaths
