// The step pattern that the pattern editor keeps and sends and the player
// reads: 32-bit floats in the platform's byte order, the step count, the
// bipolar flag, then one value in 0 ... 1 per step (there may be more values
// than steps). Counts arrive from outside unchecked, so every conversion of
// one is checked and capped.
#pragma once

#include <cstdint>
#include <cstring>

#include "mp_sdk_base.h"

namespace tevra::pattern {

// Floats in front of the step values: the step count and the bipolar flag.
inline constexpr std::int32_t kHeaderFloats = 2;
// The least blob that is read as a pattern: the header and one value.
inline constexpr std::int32_t kMinimumBytes = 12;
// Most steps in use: far more than an editor shows or a sequence steps
// through, and few enough that a pattern (4 bytes a step) and a drawing pass
// (one column a step) stay small whatever count arrives. It also keeps
// count + kHeaderFloats far from the int limit.
inline constexpr std::int32_t kMaxSteps = 4096;

// A step count from a pin in 0 ... kMaxSteps (a negative one is none).
inline std::int32_t cappedSteps(std::int32_t n) {
    return n < 0 ? 0 : (n > kMaxSteps ? kMaxSteps : n);
}

// The step count that a pattern's float 0 gives: truncated toward zero and
// capped as above; NaN and negatives give 0.
inline std::int32_t stepCountOf(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= float(kMaxSteps)) return kMaxSteps;
    return static_cast<std::int32_t>(f);
}

// Any value other than 0, NaN included, marks a bipolar pattern.
inline bool bipolarOf(float f) { return f != 0.0f; }

inline std::int32_t floatCount(const MpBlob& blob) { return blob.getSize() / 4; }

// Float i of a blob that holds more than i floats (the data may be unaligned).
inline float floatAt(const MpBlob& blob, std::int32_t i) {
    float f;
    std::memcpy(&f, blob.getData() + std::size_t(i) * 4, sizeof f);
    return f;
}

} // namespace tevra::pattern
