// ZO-BiQuad through the module file: responses of the cascade, the choice
// between per-call and per-frame coefficients, settling and sleep, the
// periodic clean-up of non-finite state and the floating-point mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "BiquadDesign.h"
#include "test_signals.h"
#include "zo_harness.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using namespace zo_test;

constexpr int kBlock = 64;
constexpr double kRate = 48000.0;

struct Settings {
    int type = 0;
    int stages = 0;
    float frequency = 100.0f; // 1 kHz
    float q = 0.070710678f;   // 0.7071
    float gain = 0.0f;
};

// A ZO-BiQuad with static parameter inputs and a streaming signal.
class Filter {
public:
    explicit Filter(const Settings& s, std::vector<std::string> streaming = {"Signal"})
        : m("ZO-BiQuad", kBlock, float(kRate)) {
        m.fill("Frequency", s.frequency);
        m.fill("Q", s.q);
        m.fill("Gain", s.gain);
        first = m.firstEvents({{"Type", s.type}, {"Stages", s.stages}}, streaming);
    }
    // One block of input; answers the output block.
    const std::vector<float>& block(const float* x, Events* e = nullptr) {
        std::copy(x, x + kBlock, m.buffer("Signal").begin());
        if (!started) {
            started = true;
            m.process(kBlock, first);
        } else if (e) {
            m.process(kBlock, *e);
        } else {
            m.process(kBlock);
        }
        return m.buffer("Output");
    }
    Module m;
    Events first;
    bool started = false;
};

std::vector<float> sine(double hz, int frames) {
    std::vector<float> x(frames);
    for (int n = 0; n < frames; ++n) x[n] = float(std::sin(2 * M_PI * hz * n / kRate));
    return x;
}

// Amplitude of the output at hz over the last second of a two-second sine.
double gainAt(Filter& f, double hz) {
    const int frames = 2 * int(kRate);
    const std::vector<float> x = sine(hz, frames);
    std::complex<double> acc = 0;
    for (int b = 0; b < frames / kBlock; ++b) {
        const std::vector<float>& y = f.block(&x[b * kBlock]);
        for (int i = 0; i < kBlock; ++i) {
            const int n = b * kBlock + i;
            if (n >= frames / 2) acc += double(y[i]) * std::polar(1.0, -2 * M_PI * hz * n / kRate);
        }
    }
    return 2.0 * std::abs(acc) / (frames / 2);
}

double db(double g) { return 20.0 * std::log10(g); }

// The highest pole-pair Q of a Butterworth filter of order 2N.
double butterworthTopQ(int n) { return 1.0 / (2.0 * std::cos((2 * n - 1) * M_PI / (4.0 * n))); }

TEST(BiQuad, ButterworthLowPassIsMinus3dBAtItsCutoff) {
    Settings s;
    Filter f(s);
    EXPECT_NEAR(db(gainAt(f, 1000.0)), -3.0103, 1e-3);
}

// At the cutoff, each low-pass section's gain is its Q, and the sections of
// a Butterworth cascade multiply to 1/sqrt 2; the user's Q raises the first
// (highest) one. So the cascade's gain there shows the Q of every stage.
TEST(BiQuad, CascadeCarriesTheButterworthQOfEveryStage) {
    for (int stages = 0; stages < 8; ++stages)
        for (float qPin : {0.05f, 0.2f}) {
            Settings s;
            s.stages = stages;
            s.q = qPin;
            Filter f(s);
            const int n = stages + 1;
            const double qu = double(qPin * 10.0f);
            const double want =
                n == 1 ? qu : (butterworthTopQ(n) + qu) / butterworthTopQ(n) / std::sqrt(2.0);
            EXPECT_NEAR(gainAt(f, 1000.0) / want, 1.0, 2e-5) << n << " stages, Q " << qu;
        }
}

TEST(BiQuad, UserQHasAFloorOfOneTenth) {
    for (float qPin : {0.0f, -1.0f, 0.005f}) {
        Settings s;
        s.q = qPin;
        Filter f(s);
        EXPECT_NEAR(gainAt(f, 1000.0), 0.1, 1e-6) << qPin;
    }
}

TEST(BiQuad, PeakGainInDecibelsOverTen) {
    const struct {
        float gainPin;
        double wantDb;
    } cases[] = {{2.0f, 20.0}, {-2.0f, -20.0}};
    for (const auto& c : cases) {
        Settings s;
        s.type = 5;
        s.gain = c.gainPin;
        s.q = 0.1f;
        Filter f(s);
        EXPECT_NEAR(db(gainAt(f, 1000.0)), c.wantDb, 1e-3) << c.gainPin;
    }
}

// Boost through one filter, cut through a second: the signal comes back.
TEST(BiQuad, BoostAndCutCancel) {
    for (int type : {5, 6, 7})
        for (int stages : {0, 3}) {
            Settings up;
            up.type = type;
            up.stages = stages;
            up.gain = 0.9f;
            Settings down = up;
            down.gain = -0.9f;
            Filter a(up), b(down);
            const std::vector<float> x = wh_test::uniformNoise(kBlock * 40, 1);
            double worst = 0;
            for (int blk = 0; blk < 40; ++blk) {
                const std::vector<float> y = a.block(&x[blk * kBlock]);
                const std::vector<float>& z = b.block(y.data());
                for (int i = 0; i < kBlock; ++i)
                    worst = std::max(worst, double(std::fabs(z[i] - x[blk * kBlock + i])));
            }
            EXPECT_LT(worst, 1e-5) << "type " << type << ", " << stages + 1 << " stages";
        }
}

// Events split a block into several calls of the block function; the
// filter's output must not depend on where the splits fall.
TEST(BiQuad, OutputDoesNotDependOnHowTheBlockIsSplit) {
    for (int stages = 0; stages < 8; ++stages) {
        Settings s;
        s.type = stages % 8;
        s.stages = stages;
        s.gain = 0.5f;
        Filter whole(s), split(s);
        std::vector<float> x(kBlock);
        for (int b = 0; b < 12; ++b) {
            for (int i = 0; i < kBlock; ++i)
                x[i] = std::sin(0.05f * float(b * kBlock + i)) + 0.3f * std::sin(1.3f * float(i));
            Events cuts;
            for (int at : {1, 2, 5, 6, 7, 30, 62, 63})
                cuts.intValue(at, split.m.pin("Type"), s.type);
            const std::vector<float> a = whole.block(x.data());
            EXPECT_EQ(a, split.block(x.data(), b > 0 ? &cuts : nullptr))
                << stages + 1 << " stages, block " << b;
        }
    }
}

// Cutoffs outside the band: the section is clamped into a stable one.
TEST(BiQuad, CutoffOutsideTheBandStaysBounded) {
    for (float freqPin : {2400.0f, 2401.0f, 4800.0f, 1e6f, 0.0f, -100.0f})
        for (int type = 0; type < 8; ++type) {
            Settings s;
            s.type = type;
            s.frequency = freqPin;
            s.gain = 1.2f;
            Filter f(s);
            std::vector<float> x(kBlock);
            double worst = 0;
            for (int blk = 0; blk < 400; ++blk) {
                for (int i = 0; i < kBlock; ++i) x[i] = ((blk * kBlock + i) % 7) < 3 ? 0.5f : -0.5f;
                for (float y : f.block(x.data()))
                    worst = std::max(worst, std::isfinite(y) ? double(std::fabs(y)) : 1e30);
            }
            EXPECT_LT(worst, 100.0) << "frequency " << freqPin * 10 << " Hz, type " << type;
        }
}

// Frequency, Q or Gain hold one value at each block's first frame and
// another elsewhere: coefficients made once per call follow the first,
// coefficients made per frame follow the other.
TEST(BiQuad, ParameterStreamingSwitchesToPerFrameCoefficients) {
    const struct {
        const char* pin;
        Settings s;
        float atFirstFrame, elsewhere;
        double probeHz;
    } cases[] = {
        {"Frequency", Settings{0, 0, 0, 0.070710678f, 0}, 50.0f, 800.0f, 4000.0},
        {"Q", Settings{0, 0, 400.0f, 0, 0}, 0.01f, 0.8f, 4000.0},
        {"Gain", Settings{5, 0, 400.0f, 0.1f, 0}, -1.8f, 1.8f, 4000.0},
    };
    for (const auto& c : cases) {
        Filter f(c.s);
        auto& p = f.m.buffer(c.pin);
        std::fill(p.begin(), p.end(), c.elsewhere);
        p[0] = c.atFirstFrame;

        // The gain the analytic section gives for one setting of the pin.
        auto analytic = [&](float pinValue) {
            Settings t = c.s;
            (c.pin == std::string("Frequency") ? t.frequency
             : c.pin == std::string("Q")       ? t.q
                                               : t.gain) = pinValue;
            zo::BiquadCoefs k;
            zo::CalcBiQuad(t.type, kRate, t.frequency * 10.0f, std::max(0.1f, t.q * 10.0f),
                           t.gain * 10.0f, k);
            const auto z1 = std::polar(1.0, -2 * M_PI * c.probeHz / kRate);
            return std::abs((k.b0 + (k.b1 + k.b2 * z1) * z1) / (1.0 + (k.a1 + k.a2 * z1) * z1));
        };
        EXPECT_NEAR(db(gainAt(f, c.probeHz)), db(analytic(c.atFirstFrame)), 0.01) << c.pin;

        Events start;
        start.streaming(0, f.m.pin(c.pin), true);
        f.block(sine(c.probeHz, kBlock).data(), &start);
        // Every block's first frame still uses the other value: close to,
        // not at, the analytic gain.
        EXPECT_NEAR(db(gainAt(f, c.probeHz)), db(analytic(c.elsewhere)), 4.0) << c.pin;

        Events stop;
        stop.streaming(0, f.m.pin(c.pin), false);
        f.block(sine(c.probeHz, kBlock).data(), &stop);
        EXPECT_NEAR(db(gainAt(f, c.probeHz)), db(analytic(c.atFirstFrame)), 0.01) << c.pin;
    }
}

bool lastFlag(const Module& m, int pin, int* position = nullptr) {
    const auto flag = m.lastStreamingFlag(pin);
    if (flag && position) *position = flag->position;
    return flag && flag->streaming;
}

// The signal stops at a constant. The filter runs on until, at the start
// of a call, its last output equals the sample before it or lies within
// 1e-6 of the input; from that call on every frame is the input value, the
// output's streaming stop is stamped at the call's last frame, and one host
// block later the module asks to sleep.
TEST(BiQuad, SettlesAtTheExactFrameAndThenSleeps) {
    // (A cascade whose gain at 0 Hz is 0, such as several high-pass or
    // band-pass sections, can end up jittering a few 1e-17 around 0 and then
    // never settles by this rule: its output is 0 in all but name, and it
    // keeps running.)
    const struct { int type, stages; } cases[] = {{0, 2}, {0, 7}, {1, 0}, {4, 1}, {6, 2}, {7, 0}};
    for (const auto [type, stages] : cases) {
        Settings s;
        s.type = type;
        s.stages = stages;
        s.gain = 0.6f;
        Filter f(s);
        std::vector<float> x = sine(440.0, kBlock);
        for (int b = 0; b < 20; ++b) f.block(x.data());
        const int out = f.m.pin("Output");
        std::vector<float> prev = f.m.buffer("Output");
        const std::vector<float> held(kBlock, 0.5f);
        Events stop;
        stop.streaming(0, f.m.pin("Signal"), false);
        f.block(held.data(), &stop);
        prev = f.m.buffer("Output");
        bool settled = false;
        for (int b = 0; b < 2000 && !settled; ++b) {
            const bool due =
                prev[kBlock - 2] == prev[kBlock - 1] || std::fabs(0.5f - prev[kBlock - 1]) < 1e-6f;
            f.m.host.clearRecords();
            const std::vector<float>& y = f.block(held.data());
            if (!due) {
                ASSERT_EQ(f.m.sleepRequests(), 0) << type;
                ASSERT_TRUE(f.m.streamingFlags().empty()) << type << " block " << b;
                prev = y;
                continue;
            }
            settled = true;
            for (float v : y) ASSERT_EQ(v, 0.5f) << "type " << type;
            int position = -1;
            EXPECT_FALSE(lastFlag(f.m, out, &position)) << type;
            EXPECT_EQ(position, kBlock - 1) << type;
            EXPECT_EQ(f.m.sleepRequests(), 0) << type;
        }
        ASSERT_TRUE(settled) << "type " << type << " last output " << prev[kBlock - 1];
        // The framework runs one more host block of the held value, then the
        // module asks to sleep.
        f.block(held.data());
        for (float v : f.m.buffer("Output")) EXPECT_EQ(v, 0.5f);
        EXPECT_EQ(f.m.sleepRequests(), 1) << type;

        // A new setting while the signal is static settles again at once:
        // the output is streaming for that call and stops again.
        f.m.host.clearRecords();
        Events retype;
        retype.intValue(0, f.m.pin("Type"), (type + 1) % 8);
        f.block(held.data(), &retype);
        for (float v : f.m.buffer("Output")) EXPECT_EQ(v, 0.5f);
        const std::vector<SentStreaming> flags = f.m.streamingFlags();
        ASSERT_GE(flags.size(), 2u);
        EXPECT_TRUE(flags.front().streaming);
        EXPECT_FALSE(lastFlag(f.m, out)) << type;
    }
}

// Non-finite values stay in the state until the periodic check, which runs
// in the third call of a filter function and then every twelfth.
TEST(BiQuad, PeriodicCheckClearsNonFiniteState) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int badCall, clearedCall; // counted from 1
        float bad;
    } cases[] = {{1, 3, std::numeric_limits<float>::quiet_NaN()},
                 {2, 3, inf},
                 {4, 15, inf},
                 {15, 27, -inf},
                 {16, 27, std::numeric_limits<float>::quiet_NaN()}};
    for (const auto& c : cases) {
        Settings s;
        s.stages = 3;
        Filter f(s);
        const std::vector<float> x = sine(300.0, kBlock);
        for (int call = 1; call <= c.clearedCall; ++call) {
            std::vector<float> in = x;
            if (call == c.badCall) in[10] = c.bad;
            const std::vector<float>& y = f.block(in.data());
            bool finite = true;
            for (int i = 20; i < kBlock; ++i) finite = finite && std::isfinite(y[i]);
            if (call >= c.badCall && call < c.clearedCall)
                EXPECT_FALSE(finite) << "call " << call;
            else
                EXPECT_TRUE(finite) << "call " << call << " (bad " << c.badCall << ")";
        }
    }
}

// An unlisted Stages value keeps the variant while the signal streams
// (bit for bit the output of a filter that never saw it); while the filter
// waits to settle it writes nothing.
TEST(BiQuad, StagesOutsideTheRange) {
    for (int bad : {8, 9, -1}) {
        Settings s;
        s.stages = 2;
        Filter kept(s), twin(s);
        const std::vector<float> x = sine(700.0, kBlock);
        for (int b = 0; b < 10; ++b) {
            Events e;
            e.intValue(0, kept.m.pin("Stages"), bad);
            const std::vector<float> y = kept.block(x.data(), b == 5 ? &e : nullptr);
            EXPECT_EQ(y, twin.block(x.data())) << bad << " block " << b;
        }
        Events stop;
        stop.streaming(0, kept.m.pin("Signal"), false);
        kept.m.fill("Output", 777.0f);
        kept.block(x.data(), &stop);
        for (float v : kept.m.buffer("Output")) EXPECT_EQ(v, 777.0f) << bad;
    }
}

// A Type outside 0..7 keeps each section's last coefficients (the twin
// never sees it); a filter that never had a valid type passes the signal.
TEST(BiQuad, TypeOutsideTheRangeKeepsTheCoefficients) {
    for (int bad : {8, 100, -1}) {
        Settings s;
        s.type = 3;
        s.stages = 1;
        Filter kept(s), twin(s);
        const std::vector<float> x = sine(900.0, kBlock);
        for (int b = 0; b < 10; ++b) {
            Events e;
            e.intValue(0, kept.m.pin("Type"), bad);
            const std::vector<float> y = kept.block(x.data(), b == 4 ? &e : nullptr);
            EXPECT_EQ(y, twin.block(x.data())) << bad << " block " << b;
        }
        Settings never = s;
        never.type = bad;
        Filter pass(never);
        EXPECT_EQ(pass.block(x.data()), x) << bad;
    }
}

// Coefficients made once per call follow every change of the parameters
// between calls, also back to values held before: after each change the
// output is, bit for bit, that of one section designed from the values of
// that call (the module's step, floats between calls). A Type outside 0..7
// keeps the coefficients of the call before.
TEST(BiQuad, PerCallCoefficientsFollowEveryChange) {
    const Settings steps[] = {
        {0, 0, 100.0f, 0.07f, 0.0f}, {1, 0, 100.0f, 0.07f, 0.0f}, {1, 0, 30.0f, 0.07f, 0.0f},
        {1, 0, 30.0f, 0.3f, 0.0f},   {5, 0, 30.0f, 0.3f, 1.2f},   {5, 0, 30.0f, 0.3f, -1.2f},
        {8, 0, 30.0f, 0.3f, -1.2f},  {8, 0, 60.0f, 0.3f, -1.2f},  {0, 0, 100.0f, 0.07f, 0.0f},
        {5, 0, 30.0f, 0.3f, 1.2f},
    };
    Filter f(steps[0]);
    zo::BiquadCoefs k;
    double s1 = 0.0, s2 = 0.0;
    const std::vector<float> x = sine(1300.0, kBlock);
    for (const Settings& step : steps)
        for (int b = 0; b < 3; ++b) {
            f.m.fill("Frequency", step.frequency);
            f.m.fill("Q", step.q);
            f.m.fill("Gain", step.gain);
            Events e;
            e.intValue(0, f.m.pin("Type"), step.type);
            const std::vector<float> y = f.block(x.data(), f.started && b == 0 ? &e : nullptr);

            const float q = step.q * 10.0f;
            zo::CalcBiQuad(step.type, kRate, step.frequency * 10.0f, std::max(0.1f, q),
                           step.gain * 10.0f, k);
            std::vector<float> want(kBlock);
            for (int i = 0; i < kBlock; ++i) {
                const double in = x[i];
                const double out = k.b0 * in + s1;
                s1 = (k.b1 * in + s2) - out * k.a1;
                s2 = k.b2 * in - out * k.a2;
                want[i] = float(out);
            }
            ASSERT_EQ(y, want) << "type " << step.type << ", frequency " << step.frequency << ", Q "
                               << step.q << ", gain " << step.gain << ", block " << b;
        }
}

#if defined(__x86_64__)
// Each filter call flushes denormals and gives the caller its own
// floating-point mode (and status flags) back.
TEST(BiQuad, FloatingPointModeIsRestoredAfterEveryCall) {
    const unsigned kModes[] = {0x1f80u, 0x1f80u | 0x3fu, 0x1f80u | 0x6000u, 0x9fc0u};
    for (bool modulated : {false, true})
        for (unsigned mode : kModes) {
            Settings s;
            s.type = 1;
            Filter f(s, modulated ? std::vector<std::string>{"Signal", "Frequency"}
                                  : std::vector<std::string>{"Signal"});
            const std::vector<float> tiny(kBlock, 1e-39f); // a denormal
            const unsigned saved = _mm_getcsr();
            _mm_setcsr(mode);
            f.block(tiny.data());
            const unsigned after = _mm_getcsr();
            _mm_setcsr(saved);
            EXPECT_EQ(after, mode) << std::hex << mode;
            for (float y : f.m.buffer("Output"))
                EXPECT_EQ(y, 0.0f) << "denormals flushed, mode " << std::hex << mode;
        }
    // The wait for settling and the settled state restore it as well.
    Settings s;
    Filter f(s);
    const std::vector<float> held(kBlock, 0.25f);
    Events stop;
    stop.streaming(0, f.m.pin("Signal"), false);
    const unsigned saved = _mm_getcsr();
    for (int b = 0; b < 400; ++b) {
        _mm_setcsr(0x1f80u | 0x3fu);
        f.block(held.data(), b == 1 ? &stop : nullptr);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(saved);
        ASSERT_EQ(after, 0x1f80u | 0x3fu) << "block " << b;
    }
    EXPECT_EQ(f.m.buffer("Output")[0], 0.25f);
}
#endif

} // namespace
