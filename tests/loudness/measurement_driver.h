/*
 * Feeds a programme through LoudnessMeasurement in blocks of options.blockSize, cutting a block at
 * each reset frame so the meter is reset exactly there. After every call an OutputSchedule decides
 * whether results go out. Only results that changed since their last sending are recorded, and the
 * final sent values become the trace's last readings.
 */
#pragma once
// Runs the measurement alone the way the module runs it: block by block, split at resets, the
// output schedule checked once the frames of a call are measured.

#include "LoudnessMeasurement.h"
#include "meter_trace.h"

namespace loudness_test {

inline std::array<float, kResultCount> resultArray(const loudness::LoudnessResults& r) {
    return {r.momentary,    r.shortTerm, r.integrated, r.momentaryMax,
            r.shortTermMax, r.rangeLow,  r.rangeHigh};
}

inline MeterTrace runMeasurement(const Programme& p, const RunOptions& options = {}) {
    loudness::LoudnessMeasurement meter;
    loudness::OutputSchedule schedule;
    meter.setSampleRate(static_cast<float>(p.rate));
    schedule.setSampleRate(static_cast<float>(p.rate));
    MeterTrace trace;
    // Starts at zero, so a first output of -300 is recorded but a result reading exactly 0 before
    // any change is not.
    std::array<float, kResultCount> sent{};
    auto call = [&](std::int64_t at, int frames) {
        meter.process(p.left.data() + at, p.right.data() + at, frames);
        if (schedule.advance(frames)) {
            const auto now = resultArray(meter.results());
            for (int r = 0; r < kResultCount; ++r) {
                if (now[r] != sent[r]) {
                    sent[r] = now[r];
                    // Stamped at the call's last frame: a 512-frame call at frame 2400 gives 2911.
                    trace.events.push_back({at + frames - 1, r, now[r]});
                }
            }
        }
    };
    std::size_t nextReset = 0;
    for (std::int64_t start = 0; start < p.frames(); start += options.blockSize) {
        const std::int64_t end = std::min<std::int64_t>(start + options.blockSize, p.frames());
        std::int64_t at = start;
        while (nextReset < options.resets.size() && options.resets[nextReset] < end) {
            // A reset frame below this block's start is applied at the start; the frames before it
            // are measured first, so they still count before the meter is reset.
            const std::int64_t r = std::max(options.resets[nextReset++], start);
            if (r > at) call(at, static_cast<int>(r - at));
            at = r;
            meter.reset();
        }
        if (end > at) call(at, static_cast<int>(end - at));
    }
    trace.last = sent;
    return trace;
}

} // namespace loudness_test
