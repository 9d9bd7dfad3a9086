#pragma once
// What a loudness meter sent while it ran over a programme: every output value with the frame
// at which it went out. Filled by the drivers (the measurement alone, or the module file).

#include "programme.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace loudness_test {

enum Result {
    kMomentary,
    kShortTerm,
    kIntegrated,
    kMomentaryMax,
    kShortTermMax,
    kRangeLow,
    kRangeHigh,
    kResultCount
};

struct OutputEvent {
    std::int64_t frame;
    int result;
    float value;
};

struct MeterTrace {
    std::vector<OutputEvent> events;        // in time order
    std::array<float, kResultCount> last{}; // the value of each output after the run

    // The value an output held at `frame` (the outputs start at 0.0).
    float at(int result, std::int64_t frame) const {
        float v = 0.0f;
        for (const OutputEvent& e : events) {
            if (e.frame > frame) break;
            if (e.result == result) v = e.value;
        }
        return v;
    }
    // The largest value an output held in [from, to).
    float maxOver(int result, std::int64_t from, std::int64_t to) const {
        float m = at(result, from);
        for (const OutputEvent& e : events)
            if (e.result == result && e.frame > from && e.frame < to) m = std::max(m, e.value);
        return m;
    }
    // The values an output was sent in [from, to).
    std::vector<float> sentDuring(int result, std::int64_t from, std::int64_t to) const {
        std::vector<float> values;
        for (const OutputEvent& e : events)
            if (e.result == result && e.frame >= from && e.frame < to) values.push_back(e.value);
        return values;
    }
};

struct RunOptions {
    int blockSize = 512;
    std::vector<std::int64_t> resets; // frames at which the reset input goes true, ascending
};

} // namespace loudness_test
