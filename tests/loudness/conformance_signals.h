#pragma once
// The EBU Tech 3341 and 3342 test signals that need no programme files, synthesised from their
// published descriptions: stereo 1 kHz sines at the given levels (dBFS, peak per channel) and
// durations.

#include "programme.h"

#include <functional>
#include <string>
#include <vector>

namespace loudness_test {

struct TestSignal {
    std::string name;
    std::vector<ToneSegment> segments;
    // Sections of the burst signals: start and end of each burst (s) and its level.
    struct Burst {
        double start, end, dbfs;
    };
    std::vector<Burst> bursts;
};

// Twenty sections of silence and a burst. The silence before section k grows by 21 ms a
// section, so that the bursts start at every phase of a meter's update grid.
inline TestSignal burstSignal(std::string name, double burstSeconds,
                              const std::function<double(int)>& level) {
    TestSignal s{std::move(name), {}, {}};
    double t = 0.0;
    for (int k = 0; k < 20; ++k) {
        const double silence = 1.0 + 0.021 * k;
        s.segments.push_back({silence, -300.0});
        t += silence;
        s.segments.push_back({burstSeconds, level(k)});
        s.bursts.push_back({t, t + burstSeconds, level(k)});
        t += burstSeconds;
    }
    s.segments.push_back({1.0, -300.0});
    return s;
}

inline std::vector<ToneSegment> repeated(std::vector<ToneSegment> cycle, int times) {
    std::vector<ToneSegment> v;
    for (int i = 0; i < times; ++i) v.insert(v.end(), cycle.begin(), cycle.end());
    return v;
}

inline double fixedLevel(int) { return -23.0; }
inline double risingLevel(int k) { return -38.0 + k; } // -38 to -19 dBFS in 1 dB steps

inline TestSignal tech3341(int n) {
    switch (n) {
    case 1: return {"tech3341_1", {{20, -23}}, {}};
    case 2: return {"tech3341_2", {{20, -33}}, {}};
    case 3: return {"tech3341_3", {{10, -36}, {60, -23}, {10, -36}}, {}};
    case 4: return {"tech3341_4", {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, {}};
    case 5: return {"tech3341_5", {{20, -26}, {20.1, -20}, {20, -26}}, {}};
    case 9: return {"tech3341_9", repeated({{1.34, -20}, {1.66, -30}}, 5), {}};
    case 10: return burstSignal("tech3341_10", 3.0, fixedLevel);
    case 11: return burstSignal("tech3341_11", 3.0, risingLevel);
    case 12: return {"tech3341_12", repeated({{0.18, -20}, {0.22, -30}}, 25), {}};
    case 13: return burstSignal("tech3341_13", 0.4, fixedLevel);
    case 14: return burstSignal("tech3341_14", 0.4, risingLevel);
    default: return {};
    }
}

inline TestSignal tech3342(int n) {
    switch (n) {
    case 1: return {"tech3342_1", {{20, -20}, {20, -30}}, {}};
    case 2: return {"tech3342_2", {{20, -20}, {20, -15}}, {}};
    case 3: return {"tech3342_3", {{20, -40}, {20, -20}}, {}};
    case 4: return {"tech3342_4", {{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, {}};
    default: return {};
    }
}

} // namespace loudness_test
