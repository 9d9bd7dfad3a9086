// The delay line that Tevra-Delay and Tevra-All Pass share: a line of up to
// `Max Time` seconds, read `Time` x the largest delay back (per sample,
// optionally interpolated), written through the module's Step:
//   static float Step::write(float s, float x, float g, float& line)
// stores the new line sample and answers the output for delayed sample s,
// input x and gain g.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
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

    // How many of the n times from t equal `last` before one differs. The
    // test is on the bits, eight at a time: a value equal in another form
    // (-0, a NaN) only ends the run early, and working its delay out again
    // gives the same delay.
    static int32 unchangedRun(const float* t, int32 n, float last) {
        const auto bits = std::bit_cast<std::uint32_t>(last);
        int32 k = 0;
        for (; k + 8 <= n; k += 8) {
            std::uint32_t differ = 0;
            for (int32 j = 0; j < 8; ++j) differ |= std::bit_cast<std::uint32_t>(t[k + j]) ^ bits;
            if (differ) break;
        }
        while (k < n && std::bit_cast<std::uint32_t>(t[k]) == bits) ++k;
        return k;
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
        for (int32 i = 0; i < frames;) {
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
            // The samples up to the next change of Time share this delay.
            const int32 end = i + 1 + unchangedRun(t + i + 1, frames - i - 1, last);
            // In stretches where neither the write nor the read position
            // wraps, so that the loop body is plain array arithmetic.
            while (i < end) {
                int32 r = w - whole;
                if (r < 0) r += L;
                int32 n = std::min({end - i, L - w, L - r});
                // The sample before the read position wraps with it.
                if (interpolate && r == 0) n = 1;
                const float* read = l + r;
                const float* before = r > 0 ? read - 1 : l + (L - 1);
                float* write = l + w;
                for (int32 k = 0; k < n; ++k) {
                    float s;
                    if constexpr (interpolate)
                        s = read[k] + (before[k] - read[k]) * fraction;
                    else
                        s = read[k];
                    y[i + k] = Step::write(s, x[i + k], g[i + k], write[k]);
                }
                i += n;
                w += n;
                if (w == L) w = 0;
            }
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
