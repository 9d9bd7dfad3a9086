#pragma once
// "WH Loudness" from the built module file, driven across the dlopen boundary the way a host
// does it (the support library's driven module), and a whole programme run through it.

#include "meter_trace.h"
#include "module_driver.h"

#include <algorithm>

namespace loudness_test {

// The module's pins, in its description's order.
constexpr wh::int32 kSignalL = 0, kSignalR = 1, kOption = 2, kReset = 3, kFirstOutput = 4;

class LoudnessModule : public wh_test::DrivenModule {
public:
    LoudnessModule(wh::int32 blockSize, float rate)
        : DrivenModule("Loudness", "WH Loudness", blockSize, rate) {}

    // The events of the first block: every control input at its default, both inputs
    // streaming, graph start.
    wh_host::EventListBuilder firstBlockEvents() const {
        return firstEvents({}, {"Signal L", "Signal R"});
    }

    // The output values the module sent, in time order.
    MeterTrace trace() const {
        MeterTrace t;
        for (const wh_test::SentValue& v : values()) {
            const int result = v.pin - kFirstOutput;
            if (result < 0 || result >= kResultCount) continue;
            t.events.push_back({v.frame, result, v.value});
            t.last[result] = v.value;
        }
        return t;
    }
};

// The meter that the conformance, differential and module tests run: block by block, the
// reset input true at the asked frames and false again at the next block.
inline MeterTrace runModule(const Programme& p, const RunOptions& options = {}) {
    LoudnessModule m(options.blockSize, static_cast<float>(p.rate));
    std::vector<float>& left = m.buffer("Signal L");
    std::vector<float>& right = m.buffer("Signal R");
    std::size_t nextReset = 0;
    bool resetHigh = false;
    for (std::int64_t start = 0; start < p.frames(); start += options.blockSize) {
        const int n =
            static_cast<int>(std::min<std::int64_t>(options.blockSize, p.frames() - start));
        std::copy_n(p.left.begin() + start, n, left.begin());
        std::copy_n(p.right.begin() + start, n, right.begin());
        wh_host::EventListBuilder events =
            start == 0 ? m.firstBlockEvents() : wh_host::EventListBuilder{};
        if (resetHigh) {
            events.boolValue(0, kReset, false);
            resetHigh = false;
        }
        while (nextReset < options.resets.size() && options.resets[nextReset] < start + n) {
            const auto at =
                static_cast<wh::int32>(std::max(options.resets[nextReset++], start) - start);
            if (resetHigh) events.boolValue(at, kReset, false);
            events.boolValue(at, kReset, true);
            resetHigh = true;
        }
        m.host.setBlockStart(start);
        m.process(n, events);
    }
    return m.trace();
}

} // namespace loudness_test
