// Signals that tests and benchmarks feed modules with, the same in every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wh_test {

// Uniform noise in [-0.5, 0.5) from a linear congruential generator.
inline std::vector<float> uniformNoise(std::size_t frames, std::uint32_t seed = 12345) {
    std::vector<float> v(frames);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
    return v;
}

} // namespace wh_test
