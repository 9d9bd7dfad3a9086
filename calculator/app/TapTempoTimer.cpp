/*
 * A counter interface supplies timing ticks. It defaults to the steady clock in nanoseconds and
 * can be swapped with setHighResCounter. PerfTimer turns tick differences into milliseconds since
 * its latest start. TapTempoTimer works out the tempo from the taps of one sequence and keeps a
 * running average, and a gap longer than timeoutMs starts a new sequence.
 */
#include "TapTempoTimer.h"

#include <chrono>
#include <cmath>

namespace {

class SteadyCounter : public HighResCounter {
public:
    bool frequency(std::int64_t& ticksPerSecond) override {
        ticksPerSecond = 1000000000;
        return true;
    }
    bool count(std::int64_t& ticks) override {
        ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
        return true;
    }
};

HighResCounter* replacement = nullptr;

// A failed read gives 0 ticks.
std::int64_t readCount() {
    std::int64_t ticks = 0;
    if (!highResCounter().count(ticks)) ticks = 0;
    return ticks;
}

// These round to the nearest step, so 123.456 becomes 123.46 in hundredths and 123.46 becomes
// 123.5 in tenths.
double hundredths(double v) { return std::floor(v * 100 + 0.5) * 0.01; }
double tenths(double v) { return std::floor(v * 10 + 0.5) * 0.1; }

} // namespace

void setHighResCounter(HighResCounter* counter) { replacement = counter; }

HighResCounter& highResCounter() {
    static SteadyCounter steady;
    return replacement ? *replacement : steady;
}

PerfTimer::PerfTimer(bool startNow) {
    std::int64_t frequency = 0;
    // A counter with no usable frequency is taken as one tick per second.
    if (!highResCounter().frequency(frequency)) frequency = 0;
    if (frequency > 0) {
        secondsPerTick = 1.0 / static_cast<double>(frequency);
        ticksPerMs = frequency / 1000;
    } else {
        secondsPerTick = 1.0;
        ticksPerMs = 1;
    }
    // The timer object is not fully built yet: its own reset and start run.
    PerfTimer::reset();
    if (startNow) PerfTimer::start();
    startCount = readCount();
}

void PerfTimer::reset() {
    firstStartCount = 0;
    startCount = 0;
    lastStartCount = 0;
    running = false;
}

bool PerfTimer::start() {
    std::int64_t ticks = 0;
    const bool ok = highResCounter().count(ticks);
    startCount = ticks;
    // A count of 0 means there has been no start since reset.
    if (firstStartCount == 0) firstStartCount = ticks;
    lastStartCount = ticks;
    running = true;
    return ok;
}

float PerfTimer::elapsedMs() const {
    return static_cast<float>(static_cast<double>(readCount() - startCount) * secondsPerTick *
                              1000);
}

TapTempoTimer::TapTempoTimer() : PerfTimer(false) { resetTaps(); }

void TapTempoTimer::resetTaps() {
    start();
    tapCount = 0;
    firstTapMs = elapsedMs();
    lastTapMs = 0;
    bpm = 0;
    averagedBpm = 0;
    bpmSum = 0;
    sampleCount = 0;
    timeoutMs = 2000;
}

bool TapTempoTimer::tap() {
    float t = static_cast<float>(hundredths(elapsedMs()));
    // A tap more than 2000 ms after the previous one, with the default timeout, begins a new
    // sequence.
    if (t - lastTapMs > timeoutMs) tapCount = 0;
    bool newSequence = false;
    if (tapCount == 0) {
        start();
        t = elapsedMs();
        tapCount = 1;
        bpm = 0;
        averagedBpm = 0;
        firstTapMs = t;
        sampleCount = 0;
        bpmSum = 0;
        newSequence = true;
    } else {
        // A tap that comes no later than the first one (a counter that stood
        // still or went back) would give an infinite or negative tempo.
        const float span = t - firstTapMs;
        // tapCount counts the intervals since the first tap. With taps at 0, 500 and 1000 ms this
        // gives 1*60000/500 = 120 and then 2*60000/1000 = 120.
        const float tapped = static_cast<float>(tapCount) * 60000 / span;
        if (!(span > 0) || !std::isfinite(tapped)) return false;
        bpm = tapped;
        ++sampleCount;
        bpmSum = static_cast<float>(bpmSum + tenths(bpm));
        ++tapCount;
        // The average is added back to the sum as one more sample. For tempos of 120 and then 121,
        // the sum goes 120 → 240 → 361, and the average is 361/3 = 120.3, rounded to tenths.
        const float a = static_cast<float>(tenths(bpmSum / static_cast<float>(sampleCount)));
        ++sampleCount;
        bpmSum += a;
        averagedBpm = a;
        // Past 1000 samples, the history collapses into the current average with a weight of one.
        if (sampleCount > 1000) {
            bpmSum = a;
            sampleCount = 1;
        }
    }
    lastTapMs = t;
    return newSequence;
}
