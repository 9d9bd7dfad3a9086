// The delay line that Tevra-Delay and Tevra-All Pass share: a line of up to
// `Max Time` seconds, read `Time` x the largest delay back (per sample,
// optionally interpolated), written through the module's Step:
//   static float Step::write(float s, float x, float g, float& line)
// stores the new line sample and answers the output for delayed sample s,
// input x and gain g.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "s_FilterBase.h"

namespace tevra {

template <class Step>
class DelayLine : public s_FilterBase {
public:
    // The longest line, in samples: 2^24 keeps every delay exact in a float
    // (about 350 s at 48 kHz, 64 MiB). NaN, infinite and larger lengths are
    // bounded by it.
    static constexpr int32 maxLineLength = 1 << 24;

    DelayLine() {
        initializePin(On);
        initializePin(Signal);
        initializePin(MaxTime);
        initializePin(Time);
        initializePin(Gain);
        initializePin(Interpolate);
        initializePin(Output);
    }

    void onSetPins() override {
        if (On.updated) {
            enabled = On.value;
            if (enabled != lineEnabled) {
                if (enabled)
                    initializeBuffer();
                else
                    emptyLine();
                lineEnabled = enabled;
            }
        }
        // A line is set up only while on; off, there is none to resize.
        if (MaxTime.updated && lineEnabled) initializeBuffer();
        // Without a line (off, or none could be allocated) the output is zeros.
        const bool running = enabled && !line.empty();
        if (running)
            setSubProcess(&DelayLine::subProcess);
        else
            setSubProcess(&DelayLine::doNothing);
        Output.setStreaming(running);
        setSleep(!running);
        initSettling();
    }

    bool isFilterSettling() override { return !Signal.isStreaming(); }
    AudioOutPin& getOutputPin() override { return Output; }

    void subProcess(int32 frames) { // [audio]
        if (Interpolate.value)
            run<true>(frames);
        else
            run<false>(frames);
    }

    void doNothing(int32 frames) { // [audio]
        if (float* out = Output.getBuffer()) std::fill_n(out + getBlockPosition(), frames, 0.0f);
    }

private:
    // Sizes the line for `Max Time` at the host's rate, keeping the samples
    // that fit. A line that cannot be allocated leaves the previous one (and
    // its length) in place.
    void initializeBuffer() {
        const float want = MaxTime.value * getSampleRate();
        int32 n = 0; // NaN and lengths below one sample give the shortest line
        if (want >= static_cast<float>(maxLineLength - 1))
            n = maxLineLength - 1;
        else if (want >= 1.0f)
            n = static_cast<int32>(want);
        const int32 length = n > 0 ? n + 1 : 2;
        try {
            line.resize(static_cast<size_t>(length), 0.0f);
        } catch (...) {
            return;
        }
        useLine(length);
    }

    void emptyLine() {
        std::vector<float>().swap(line); // contents gone: on again starts from silence
        useLine(0);
    }

    // Whenever the line changes, the write position comes back inside it and
    // the next sample works out its delay for the new length.
    void useLine(int32 length) {
        lineLength = length;
        maxDelay = static_cast<float>(length - 1);
        if (length > 0) settleSamples = length;
        if (writeIndex >= length) writeIndex = 0;
        lastTime = std::numeric_limits<float>::quiet_NaN();
    }

    template <bool interpolate>
    void run(int32 frames) { // [audio]
        const int32 position = getBlockPosition();
        const float* x = Signal.getBuffer();
        const float* t = Time.getBuffer();
        const float* g = Gain.getBuffer();
        float* y = Output.getBuffer();
        if (!x || !t || !g || !y) return;
        x += position;
        t += position;
        g += position;
        y += position;
        float* l = line.data();
        const int32 L = lineLength;
        int32 w = writeIndex;
        int32 whole = delayWhole;
        float fraction = delayFraction;
        float last = lastTime;
        for (int32 i = 0; i < frames; ++i) {
            const float ti = t[i];
            if (!(ti == last)) { // also for NaN on either side
                float d = ti * maxDelay;
                if (d > maxDelay) d = maxDelay;
                // NaN reads as the shortest delay, like Time 0.
                if (!(d >= 1.0f)) d = 1.0f;
                whole = static_cast<int32>(d);
                fraction = d - static_cast<float>(whole);
                last = ti;
            }
            int32 r = w - whole;
            if (r < 0) r += L;
            float s;
            if constexpr (interpolate) {
                const int32 p = r > 0 ? r - 1 : r - 1 + L;
                s = l[r] + (l[p] - l[r]) * fraction;
            } else {
                s = l[r];
            }
            y[i] = Step::write(s, x[i], g[i], l[w]);
            if (++w == L) w = 0;
        }
        writeIndex = w;
        delayWhole = whole;
        delayFraction = fraction;
        lastTime = last;
    }

    BoolInPin On;
    AudioInPin Signal;
    FloatInPin MaxTime; // seconds
    AudioInPin Time;    // fraction of the largest delay
    AudioInPin Gain;    // Feedback (Delay) or Coefficient (All Pass)
    BoolInPin Interpolate;
    AudioOutPin Output;

    std::vector<float> line;
    int32 lineLength = 0;
    float maxDelay = 0.0f; // lineLength - 1
    int32 writeIndex = 0;
    float lastTime = std::numeric_limits<float>::quiet_NaN(); // NaN: no delay worked out yet
    int32 delayWhole = 1;
    float delayFraction = 0.0f;
    bool enabled = false;
    bool lineEnabled = false; // the line was set up for the enabled state
};

} // namespace tevra
