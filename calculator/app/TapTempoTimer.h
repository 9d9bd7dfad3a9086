// Tap timing: a high-resolution counter behind a replaceable interface, a
// stopwatch on it and the tap-tempo object.
#pragma once

#include <cstdint>

// The counter the stopwatch reads. [ui]
class HighResCounter {
public:
    virtual ~HighResCounter() = default;
    // Ticks per second; false when it cannot be read.
    virtual bool frequency(std::int64_t& ticksPerSecond) = 0;
    virtual bool count(std::int64_t& ticks) = 0;
};

// Replaces the counter (null restores the steady clock, in nanoseconds).
void setHighResCounter(HighResCounter* counter);
HighResCounter& highResCounter();

class PerfTimer {
public:
    explicit PerfTimer(bool startNow);
    virtual void reset();
    virtual bool start();
    // Milliseconds since the latest start.
    float elapsedMs() const;

    bool running = false;
    double secondsPerTick = 1.0;
    std::int64_t ticksPerMs = 1;
    std::int64_t firstStartCount = 0;
    std::int64_t startCount = 0;
    std::int64_t lastStartCount = 0;
};

class TapTempoTimer : public PerfTimer {
public:
    TapTempoTimer();
    void resetTaps();
    // Registers one tap; true when it starts a new sequence.
    bool tap();

    std::int32_t tapCount = 0;
    float firstTapMs = 0;
    float lastTapMs = 0;
    float bpm = 0;
    float averagedBpm = 0;
    float timeoutMs = 2000;
    float bpmSum = 0;
    std::int32_t sampleCount = 0;
};
