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
#include <cstdio>
#include <limits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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
    // its length) in place, and the host is told.
    void initializeBuffer() {
        const float rate = getSampleRate();
        const float want = MaxTime.value * rate;
        int32 n = 0; // NaN and lengths below one sample give the shortest line
        if (want >= static_cast<float>(maxLineLength - 1))
            n = maxLineLength - 1;
        else if (want >= 1.0f)
            n = static_cast<int32>(want);
        const int32 length = n > 0 ? n + 1 : 2;
        try {
            line.resize(static_cast<size_t>(length), 0.0f);
        } catch (...) {
            reportNoMemory(length, rate);
            return;
        }
        useLine(length);
    }

    // Formatted in place: the memory has just run short.
    void reportNoMemory(int32 length, float rate) const {
        char text[200];
        const int at = std::snprintf(
            text, sizeof text,
            "no memory for a delay line of %d samples (%.0f MiB, Max Time %g s at %g Hz); ",
            static_cast<int>(length), static_cast<double>(length) * sizeof(float) / (1 << 20),
            static_cast<double>(MaxTime.value), static_cast<double>(rate));
        if (at < 0 || static_cast<size_t>(at) >= sizeof text) return;
        if (line.empty())
            std::snprintf(text + at, sizeof text - at, "its output is silent");
        else
            std::snprintf(text + at, sizeof text - at, "it keeps its line of %d samples",
                          static_cast<int>(lineLength));
        reportFault(text);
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

    // max(d, 1), NaN giving 1; without a branch, which a time that moves
    // every sample would not predict.
    static float atLeastOne(float d) {
#if defined(__SSE2__) || defined(_M_X64)
        return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(d), _mm_set_ss(1.0f)));
#else
        return d > 1.0f ? d : 1.0f;
#endif
    }

    // The delay for time t, clamped to the line; NaN reads as the shortest
    // delay, like Time 0.
    static void workOutDelay(float t, float most, int32& whole, float& fraction) {
        float d = t * most;
        d = d > most ? most : d;
        d = atLeastOne(d);
        whole = static_cast<int32>(d);
        fraction = d - static_cast<float>(whole);
    }

    // Where the time changes from one sample to the next (a chorus, a
    // flanger), up to this many samples at a time take their delays first,
    // then run through the line.
    static constexpr int32 movingChunk = 32;

    // The read positions and fractions of the n <= movingChunk samples from
    // write position w (no wrap of w among them), times t: per sample what
    // workOutDelay and the read of the line give, four at a time where the
    // processor allows (the same operations per lane).
    static void delaysOf(const float* t, int32 n, float most, int32 w, int32 L, int32* readAt,
                         float* fraction) {
        int32 k = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128 mostv = _mm_set1_ps(most), one = _mm_set1_ps(1.0f);
        const __m128i length = _mm_set1_epi32(L), zero = _mm_setzero_si128();
        __m128i at = _mm_add_epi32(_mm_set1_epi32(w), _mm_setr_epi32(0, 1, 2, 3));
        for (; k + 4 <= n; k += 4, at = _mm_add_epi32(at, _mm_set1_epi32(4))) {
            __m128 d = _mm_mul_ps(_mm_loadu_ps(t + k), mostv);
            d = _mm_max_ps(_mm_min_ps(mostv, d), one); // min(most, NaN) is NaN, max(NaN, 1) is 1
            const __m128i whole = _mm_cvttps_epi32(d);
            _mm_storeu_ps(fraction + k, _mm_sub_ps(d, _mm_cvtepi32_ps(whole)));
            __m128i r = _mm_sub_epi32(at, whole);
            r = _mm_add_epi32(r, _mm_and_si128(_mm_cmpgt_epi32(zero, r), length));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(readAt + k), r);
        }
#endif
        for (; k < n; ++k) {
            int32 whole;
            workOutDelay(t[k], most, whole, fraction[k]);
            const int32 r = w + k - whole;
            readAt[k] = r < 0 ? r + L : r;
        }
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
        const float most = maxDelay;
        for (int32 i = 0; i < frames;) {
            const float ti = t[i];
            if (!(ti == last)) { // also for NaN on either side
                workOutDelay(ti, most, whole, fraction);
                last = ti;
            }
            // The samples up to the next change of Time share this delay.
            const int32 end = i + 1 + unchangedRun(t + i + 1, frames - i - 1, last);
            if (end - i < movingChunk && end < frames) {
                // A time that moves: the next samples one by one.
                const int32 n = std::min({frames - i, movingChunk, L - w});
                int32 readAt[movingChunk];
                float fractions[movingChunk];
                delaysOf(t + i, n, most, w, L, readAt, fractions);
                float* write = l + w;
                for (int32 k = 0; k < n; ++k) {
                    const int32 r = readAt[k];
                    float s = l[r];
                    if constexpr (interpolate)
                        s = s + (l[r > 0 ? r - 1 : L - 1] - s) * fractions[k];
                    y[i + k] = Step::write(s, x[i + k], g[i + k], write[k]);
                }
                i += n;
                w += n;
                if (w == L) w = 0;
                last = t[i - 1];
                workOutDelay(last, most, whole, fraction);
                continue;
            }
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
