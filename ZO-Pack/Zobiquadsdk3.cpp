// ZO-BiQuad: one to eight second-order sections of one type in cascade,
// all at the same frequency and gain, with the Q of a Butterworth cascade
// of that order raised by the user's Q on the first section. Runs in double
// with denormals flushed; settles and sleeps when its input goes quiet.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "BiquadDesign.h"
#include "FloatMode.h"
#include "ZoCommon.h"

namespace {

using namespace zo;

constexpr int kMaxStages = 8;

// Row N - 1 for N sections: [0] is added to the user's Q at position 1
// (N >= 2), [j - 1] is the Q of position j = 2..N. Pole-pair Qs of a
// Butterworth filter of order 2N, highest first.
constexpr double kStageQ[kMaxStages][kMaxStages] = {
    {},
    {1.3065629648763764, 0.5411961001462},
    {1.9318517, 0.70710678, 0.51763809},
    {2.5629154, 0.89997622, 0.60134489, 0.50979558},
    {3.1962266, 1.1013446, 0.70710678, 0.56116312, 0.50623256},
    {3.8306488, 1.306563, 0.82133982, 0.63023621, 0.5411961, 0.50431448},
    {4.4657021, 1.5138713, 0.93979296, 0.70710678, 0.59051105, 0.52972649, 0.50316379},
    {5.1011486, 1.7224471, 1.0606777, 0.78815462, 0.64682178, 0.56694403, 0.52249861, 0.50241929},
};

// What one position's coefficients were designed from, the doubles as bit
// patterns, and the floating-point mode of the design.
struct DesignInputs {
    std::int32_t type = -1;
    std::uint64_t sampleRate = 0, fc = 0, Q = 0, G = 0;
    unsigned floatMode = 0;
    bool valid = false;
    bool operator==(const DesignInputs&) const = default;
};

// CalcBiQuad, skipped when its inputs have the bits of the design that made
// c: its result is a function of them alone (a call that writes nothing
// leaves the same c), so c holds what it would give again. Out of line, so
// that the block functions stay small and their section arithmetic compiles
// as it did (down to which of two NaNs an addition passes on).
[[gnu::noinline]] void designSection(std::int32_t type, double sampleRate, double fc, double Q,
                                     double G, unsigned floatMode, BiquadCoefs& c,
                                     DesignInputs& from) {
    const DesignInputs inputs{type,
                              std::bit_cast<std::uint64_t>(sampleRate),
                              std::bit_cast<std::uint64_t>(fc),
                              std::bit_cast<std::uint64_t>(Q),
                              std::bit_cast<std::uint64_t>(G),
                              floatMode,
                              true};
    if (inputs == from) return;
    CalcBiQuad(type, sampleRate, fc, Q, G, c);
    from = inputs;
}

struct SectionState {
    double s1 = 0.0, s2 = 0.0;
};

// One transposed-direct-form-II step; the sections pass floats between them.
inline float processBiQuad(const BiquadCoefs& c, SectionState& s, float in) {
    const double x = in;
    const double y = c.b0 * x + s.s1;
    s.s1 = (c.b1 * x + s.s2) - y * c.a1;
    s.s2 = c.b2 * x - y * c.a2;
    return static_cast<float>(y);
}

template <int N>
inline float cascade(const BiquadCoefs* c, SectionState* s, float x) {
    [&]<std::size_t... P>(std::index_sequence<P...>) { ((x = processBiQuad(c[P], s[P], x)), ...); }
    (std::make_index_sequence<N>{});
    return x;
}

// [audio] The cascade over a block with fixed coefficients, skewed so that
// in step t section p works on frame t - p: the sections of one step do
// not wait for each other, while each section still takes its frames in
// order and its inputs from the section before, so every result is the one
// of the frame-by-frame loop. in and out may be the same buffer.
template <int N>
inline void cascadeBlock(const BiquadCoefs* c, SectionState* s, const float* in, float* out,
                         int32 frames) {
    if constexpr (N == 1) {
        for (int32 i = 0; i < frames; ++i) out[i] = processBiQuad(c[0], s[0], in[i]);
    } else {
        float v[N]; // v[p]: the latest output of section p
        // Steps where some sections have no frame (the first and last N - 1).
        const auto partialStep = [&](int32 t) {
            for (int p = N - 1; p >= 0; --p) {
                const int32 f = t - p;
                if (f < 0 || f >= frames) continue;
                v[p] = processBiQuad(c[p], s[p], p == 0 ? in[f] : v[p - 1]);
                if (p == N - 1) out[f] = v[p];
            }
        };
        int32 t = 0;
        for (; t < N - 1; ++t) partialStep(t);
        for (; t < frames; ++t) {
            // Last section first, so each reads its input from the step before.
            [&]<std::size_t... P>(std::index_sequence<P...>) {
                ((v[N - 1 - P] = processBiQuad(c[N - 1 - P], s[N - 1 - P], v[N - 2 - P])), ...);
            }
            (std::make_index_sequence<N - 1>{});
            v[0] = processBiQuad(c[0], s[0], in[t]);
            out[t - (N - 1)] = v[N - 1];
        }
        for (; t < frames + N - 1; ++t) partialStep(t);
    }
}

class Zobiquadsdk3 : public MpBase {
public:
    // The host arrives later through setHost.
    explicit Zobiquadsdk3(wh::IMpUnknown* /*host*/) {
        initializePin(0, Type);
        initializePin(1, Signal);
        initializePin(2, Frequency);
        initializePin(3, Q);
        initializePin(4, Gain);
        initializePin(5, Output);
        initializePin(6, Stages);
    }

    int32 open() override {
        MpPluginBase::open();
        sampleRate = getSampleRate();
        setSubProcess(&Zobiquadsdk3::subProcessBQ<1, false>);
        return 0;
    }

    void onSetPins() override {
        // A valid Stages value that arrived selects its variant; the steps
        // below select the same one, or the wait, so they alone decide.
        Output.setStreaming(true);
        setSleep(false);
        if (Signal.isStreaming()) {
            if (stagesValid()) setSubProcess(variant());
            return; // other Stages values keep the block function
        }
        setSubProcess(&Zobiquadsdk3::subWaitUntilSettled);
    }

    // Clears non-finite filter state (from NaN or infinite input or an
    // unstable setting); runs every 12th filter call.
    void DoPeriodicCheck(int32) {
        checkCountdown = 10;
        for (SectionState& s : states) {
            if (!std::isfinite(s.s1)) s.s1 = 0.0;
            if (!std::isfinite(s.s2)) s.s2 = 0.0;
        }
        if (!std::isfinite(lastOut)) lastOut = 0.0f;
    }

    // [audio] The 16 filter variants: N sections, coefficients once per call
    // or, while frequency, Q or gain streams, for every frame.
    template <int N, bool Modulated>
    void subProcessBQ(int32 offset, int32 frames) {
        if (!Modulated) countDownToCheck();
        const FlushToZeroScope flushing;
        floatMode = flushing.controlBits();
        if (Modulated) countDownToCheck();
        const float* in = Signal.getBuffer();
        float* out = Output.getBuffer();
        if (frames <= 0 || !in || !out || !Frequency.getBuffer() || !Q.getBuffer() ||
            !Gain.getBuffer())
            return;

        SectionState s[N];
        for (int p = 0; p < N; ++p) s[p] = states[p];
        float r = lastOut;
        if (Modulated) {
            for (int32 i = offset; i < offset + frames; ++i) {
                design<N>(i);
                r = cascade<N>(coefs, s, in[i]);
                out[i] = r;
            }
        } else {
            design<N>(offset);
            BiquadCoefs c[N];
            for (int p = 0; p < N; ++p) c[p] = coefs[p];
            cascadeBlock<N>(c, s, in + offset, out + offset, frames);
            r = out[offset + frames - 1];
        }
        lastOut = r;
        for (int p = 0; p < N; ++p) states[p] = s[p];
    }

    // [audio] While the signal input does not stream: filter until the
    // output has settled, then hold the input's value.
    void subWaitUntilSettled(int32 offset, int32 frames) {
        const int32 blockSize = getBlockSize();
        int32 last = offset + frames - 1;
        if (last < 0) last += blockSize;
        int32 prev = last - 1;
        if (last <= 0) prev += blockSize;
        const float* in = Signal.getBuffer();
        const float* out = Output.getBuffer();
        // Both indices lie in the buffers unless the host's block size is
        // not the one it processes; then the filter just runs on.
        if (in && out && last >= 0 && last < blockSize && prev >= 0 && prev < blockSize) {
            const float x = in[last];
            if (out[prev] == lastOut || std::fabs(x - lastOut) < 1e-6f) {
                setSubProcess(&Zobiquadsdk3::subProcessSettled);
                lastOut = x;
                Output.setStreaming(false, last);
                setSleep(true);
                subProcessSettled(offset, frames);
                return;
            }
        }
        if (stagesValid()) (this->*variant())(offset, frames);
    }

    // [audio] After settling: the held value, and a filter at rest.
    void subProcessSettled(int32 offset, int32 frames) {
        float* out = Output.getBuffer();
        if (frames <= 0 || !out) return;
        for (int32 i = offset; i < offset + frames; ++i) out[i] = lastOut;
        for (SectionState& s : states) s = SectionState{};
    }

private:
    using Variant = void (Zobiquadsdk3::*)(int32, int32);

    bool stagesValid() const { return static_cast<std::uint32_t>(Stages.value) < kMaxStages; }

    // The variant for the current Stages value (valid) and the streaming of
    // the parameter inputs.
    Variant variant() const {
        using Z = Zobiquadsdk3;
        static constexpr Variant kVariants[2][kMaxStages] = {
            {&Z::subProcessBQ<1, false>, &Z::subProcessBQ<2, false>, &Z::subProcessBQ<3, false>,
             &Z::subProcessBQ<4, false>, &Z::subProcessBQ<5, false>, &Z::subProcessBQ<6, false>,
             &Z::subProcessBQ<7, false>, &Z::subProcessBQ<8, false>},
            {&Z::subProcessBQ<1, true>, &Z::subProcessBQ<2, true>, &Z::subProcessBQ<3, true>,
             &Z::subProcessBQ<4, true>, &Z::subProcessBQ<5, true>, &Z::subProcessBQ<6, true>,
             &Z::subProcessBQ<7, true>, &Z::subProcessBQ<8, true>},
        };
        const bool modulated = Frequency.isStreaming() || Q.isStreaming() || Gain.isStreaming();
        return kVariants[modulated ? 1 : 0][Stages.value];
    }

    void countDownToCheck() {
        const int32 c = checkCountdown;
        checkCountdown = c - 1;
        if (c < 0) DoPeriodicCheck(0);
    }

    // Coefficients of positions 1..N from the parameter inputs at one index.
    // A type outside 0..7 leaves each position's previous set.
    template <int N>
    void design(int32 index) {
        const float fc = Frequency.getBuffer()[index] * 10.0f; // hertz / 10
        const float q = Q.getBuffer()[index] * 10.0f;
        const float qu = 0.1f > q ? 0.1f : q;            // NaN passes
        const float g = Gain.getBuffer()[index] * 10.0f; // decibels / 10
        const int32 type = Type.value;
        if (N == 1) {
            designSection(type, sampleRate, fc, qu, g, floatMode, coefs[0], designedFrom[0]);
            return;
        }
        designSection(type, sampleRate, fc, kStageQ[N - 1][0] + double(qu), g, floatMode, coefs[0],
                      designedFrom[0]);
        for (int p = 1; p < N; ++p)
            designSection(type, sampleRate, fc, kStageQ[N - 1][p], g, floatMode, coefs[p],
                          designedFrom[p]);
    }

    IntIn Type;
    IntIn Stages;
    AudioInPin Signal;
    AudioInPin Frequency;
    AudioInPin Q;
    AudioInPin Gain;
    AudioOutPin Output;

    double sampleRate = 44100.0; // until open reads the host's
    SectionState states[kMaxStages];
    BiquadCoefs coefs[kMaxStages]; // pass-through until a valid type arrives
    DesignInputs designedFrom[kMaxStages];
    unsigned floatMode = 0; // of the filter call running
    float lastOut = 0.0f;
    int32 checkCountdown = 1;
};

wh::IMpUnknown* createZobiquadsdk36() {
    return static_cast<wh::IMpPlugin*>(new wh::AudioSlotGuard<Zobiquadsdk3>(nullptr));
}

const bool registered =
    (RegisterPlugin(wh::SUB_TYPE_AUDIO, L"ZO-BiQuad", createZobiquadsdk36), true);

} // namespace
