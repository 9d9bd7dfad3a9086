// Arbitrary samples, sample rates, call sizes and resets, as a host may hand them to the
// meter: it must never crash, hang, read or write out of bounds, nor report a NaN or an
// infinite result.

#include "LoudnessMeasurement.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void check(const loudness::LoudnessResults& r) {
    for (float v : {r.momentary, r.shortTerm, r.integrated, r.momentaryMax, r.shortTermMax,
                    r.rangeLow, r.rangeHigh})
        if (!std::isfinite(v) || v < -300.0f) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    float rate;
    std::memcpy(&rate, data, 4);
    // Mostly low rates, so that short inputs span many sub-blocks and reach the gates.
    if (data[4] & 1) rate = 3400.0f + static_cast<float>(data[5]) * 10.0f;
    const int step = 1 + data[6] % 61;
    const int resetEvery = data[7];
    data += 8;
    size -= 8;

    const std::size_t frames = size / 8;
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::memcpy(&left[i], data + 8 * i, 4);
        std::memcpy(&right[i], data + 8 * i + 4, 4);
    }

    loudness::LoudnessMeasurement meter;
    meter.setSampleRate(rate);
    int calls = 0;
    // The same samples over and over, long enough for several 3 s windows at the low rates.
    for (int round = 0; round < 40 && frames > 0; ++round) {
        for (std::size_t at = 0; at < frames; at += step) {
            const int n = static_cast<int>(std::min<std::size_t>(step, frames - at));
            meter.process(left.data() + at, (round & 1) ? nullptr : right.data() + at, n);
            if (resetEvery != 0 && ++calls % resetEvery == 0) meter.reset();
            check(meter.results());
        }
    }
    return 0;
}
