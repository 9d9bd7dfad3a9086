// Delay and All Pass through the module file: line lengths and delays,
// interpolation weights, feedback echoes, the all-pass response, settling
// at its exact frame with the held constant and sleep, On off and on, and
// the line changing under a running delay (shrinking, NaN and huge times,
// an allocation that fails).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "tevra_module.h"

namespace {

using namespace tevra_test;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct DelaySetup {
    const char* id = "Tevra-Delay";
    float rate = 48000.0f;
    int32 block = 512;
    double maxTime = 1.0;
    float time = 0.5f;
    float gain = 0.0f; // Feedback or Coefficient
    bool interpolate = false;
};

std::unique_ptr<Module> makeDelay(const DelaySetup& s) {
    auto m = std::make_unique<Module>(s.id, s.block, s.rate);
    m->fill("Signal", 0.0f);
    m->fill("Time", s.time);
    m->fill(m->description().pins[4].name, s.gain);
    m->start({{"On", 1}, {"Max Time", s.maxTime}, {"Interpolate", s.interpolate ? 1 : 0}},
             {"Signal"});
    return m;
}

// The output of `frames` frames (whole blocks) after an impulse at the first.
std::vector<float> impulseResponse(Module& m, int64 frames) {
    std::vector<float> out;
    m.in("Signal")[0] = 1.0f;
    while (static_cast<int64>(out.size()) < frames) {
        m.block();
        m.in("Signal")[0] = 0.0f;
        out.insert(out.end(), m.out(), m.out() + m.host.blockSize());
    }
    return out;
}

int64 firstNonZero(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f) return static_cast<int64>(i);
    return -1;
}

TEST(DelayLine, DelayLengthsOfTheLine) {
    struct Case {
        const char* id;
        float time;
        int64 want; // samples; Max Time 1 s at 48 kHz: a line of 48001
    };
    const Case cases[] = {
        {"Tevra-Delay", 0.5f, 24000},     {"Tevra-Delay", 0.0f, 1},
        {"Tevra-Delay", 2.0f, 48000},     {"Tevra-Delay", 1.0f, 48000},
        {"Tevra-Delay", -3.0f, 1},        {"Tevra-Delay", kNaN, 1}, // NaN: the shortest
        {"Tevra-Delay", kInf, 48000},     {"Tevra-Delay", -kInf, 1},
        {"Tevra-All Pass", 0.25f, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " time " + std::to_string(c.time));
        const DelaySetup s{.id = c.id, .time = c.time, .gain = 0.0f};
        auto m = makeDelay(s);
        EXPECT_EQ(firstNonZero(impulseResponse(*m, c.want + 512)), c.want);
        EXPECT_TRUE(m->lastFlag("Output"));
    }
}

TEST(DelayLine, InterpolationWeighsTheTwoNeighbours) {
    // 1 kHz and 0.064 s: a line of 65, so Time 10.25 / 64 is a delay of 10.25.
    for (const char* id : {"Tevra-Delay", "Tevra-All Pass"}) {
        SCOPED_TRACE(id);
        const DelaySetup s{.id = id,
                           .rate = 1000.0f,
                           .block = 16,
                           .maxTime = 0.064,
                           .time = 10.25f / 64.0f,
                           .interpolate = true};
        auto m = makeDelay(s);
        const std::vector<float> y = impulseResponse(*m, 32);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(y[i], i == 10 ? 0.75f : i == 11 ? 0.25f : 0.0f) << i;
    }
}

TEST(DelayLine, FeedbackEchoesHalveEveryPeriod) {
    // A line of 101, a delay of 30 samples.
    const DelaySetup s{.rate = 1000.0f, .block = 64, .maxTime = 0.1, .time = 0.3f, .gain = 0.5f};
    auto m = makeDelay(s);
    const std::vector<float> y = impulseResponse(*m, 192);
    for (int i = 0; i < 192; ++i) {
        const float want = i > 0 && i % 30 == 0 ? std::ldexp(1.0f, -(i / 30 - 1)) : 0.0f;
        EXPECT_EQ(y[i], want) << i;
    }
}

TEST(DelayLine, AllPassImpulseResponse) {
    for (float g : {0.0f, 0.5f, -0.7f}) {
        SCOPED_TRACE(g);
        // A delay of 20 samples.
        const DelaySetup s{.id = "Tevra-All Pass",
                           .rate = 1000.0f,
                           .block = 64,
                           .maxTime = 0.1,
                           .time = 0.2f,
                           .gain = g};
        auto m = makeDelay(s);
        const std::vector<float> y = impulseResponse(*m, 64);
        // -g at once, then (1 - g^2) g^(k-1) every 20 samples.
        const double g2 = static_cast<double>(g) * g;
        for (int i = 0; i < 64; ++i) {
            double want = 0.0;
            if (i == 0) want = -g;
            if (i > 0 && i % 20 == 0) want = (1.0 - g2) * std::pow(g, i / 20 - 1);
            EXPECT_NEAR(y[i], want, 1e-6) << i;
        }
        // The all-pass keeps the energy of the impulse.
        double energy = 0.0;
        for (float v : impulseResponse(*makeDelay(s), 4096)) energy += double(v) * v;
        EXPECT_NEAR(energy, 1.0, std::fabs(g) < 0.9f ? 1e-5 : 1e-2);
    }
}

// The line's steps one sample at a time, as a reference: the delay worked
// out when Time changes (NaN reads as 1), the read position, the optional
// interpolation, the feedback or all-pass write.
struct ReferenceLine {
    explicit ReferenceLine(int length) : line(static_cast<size_t>(length), 0.0f), L(length) {}
    float step(float x, float t, float g, bool interpolate, bool allPass) {
        const float maxDelay = static_cast<float>(L - 1);
        if (!(t == last)) {
            float d = t * maxDelay;
            if (d > maxDelay) d = maxDelay;
            if (!(d >= 1.0f)) d = 1.0f;
            whole = static_cast<int>(d);
            fraction = d - static_cast<float>(whole);
            last = t;
        }
        int r = w - whole;
        if (r < 0) r += L;
        float s = line[static_cast<size_t>(r)];
        if (interpolate) {
            const int p = r - 1 + (r <= 0 ? L : 0);
            s = s + (line[static_cast<size_t>(p)] - s) * fraction;
        }
        float y = s;
        if (allPass) {
            const float v = g * s + x;
            line[static_cast<size_t>(w)] = v;
            y = s - v * g;
        } else {
            line[static_cast<size_t>(w)] = s * g + x;
        }
        if (++w == L) w = 0;
        return y;
    }
    std::vector<float> line;
    int L, w = 0, whole = 1;
    float last = kNaN, fraction = 0.0f;
};

// How Time goes in the runs below, from a uniform random number generator.
enum class TimeMotion {
    Held,     // each value for 0 to 40 samples, now and then NaN
    Sweeping, // a new value every sample across the whole line, delays of 1 included
    Jumping,  // a random value every sample, NaN and infinities among them
};

TEST(DelayLine, MatchesItsStepsSampleBySample) {
    const TimeMotion motions[] = {TimeMotion::Held, TimeMotion::Sweeping, TimeMotion::Jumping};
    for (TimeMotion motion : motions)
        for (const char* id : {"Tevra-Delay", "Tevra-All Pass"})
            for (bool interpolate : {false, true}) {
                SCOPED_TRACE(std::string(id) + (interpolate ? " interpolated" : "") + " motion " +
                             std::to_string(static_cast<int>(motion)));
                // A line of 201; blocks of 37 so that stretches end anywhere.
                const DelaySetup s{.id = id,
                                   .rate = 1000.0f,
                                   .block = 37,
                                   .maxTime = 0.2,
                                   .interpolate = interpolate};
                auto m = makeDelay(s);
                ReferenceLine ref(201);
                std::uint32_t seed = 99;
                auto next = [&] {
                    seed = seed * 1664525u + 1013904223u;
                    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
                };
                float time = 0.5f;
                int hold = 0;
                int64 frame = 0;
                auto nextTime = [&] {
                    switch (motion) {
                    case TimeMotion::Held:
                        if (hold-- <= 0) {
                            hold = static_cast<int>(next() * 40.0f);
                            time = next() < 0.05f ? kNaN : next() * 1.2f - 0.1f;
                        }
                        return time;
                    case TimeMotion::Sweeping:
                        return 0.5f + 0.52f * static_cast<float>(std::sin(frame / 23.0));
                    case TimeMotion::Jumping: {
                        const float r = next();
                        if (r < 0.03f) return kNaN;
                        if (r < 0.06f) return r < 0.045f ? kInf : -kInf;
                        return next() * 1.4f - 0.2f;
                    }
                    }
                    return time;
                };
                for (int b = 0; b < 60; ++b) {
                    for (int i = 0; i < 37; ++i, ++frame) {
                        m->in("Signal")[i] = next() - 0.5f;
                        m->in("Time")[i] = nextTime();
                        m->in(m->description().pins[4].name)[i] = next() * 1.6f - 0.8f;
                    }
                    std::vector<float> want;
                    for (int i = 0; i < 37; ++i)
                        want.push_back(ref.step(m->in("Signal")[i], m->in("Time")[i],
                                                m->in(m->description().pins[4].name)[i],
                                                interpolate, std::string(id) == "Tevra-All Pass"));
                    m->block();
                    for (int i = 0; i < 37; ++i) ASSERT_EQ(m->out()[i], want[i]) << b << " " << i;
                }
            }
}

// 1 kHz and 0.016 s: a line of 17 samples, which is also the number of
// compared samples that settle it; Time 1 is a delay of 16.
DelaySetup settlingSetup(const char* id) {
    const DelaySetup s{.id = id, .rate = 1000.0f, .block = 8, .maxTime = 0.016, .time = 1.0f};
    return s;
}

TEST(Settling, HoldsTheConstantFromTheExactFrameAndSleeps) {
    for (const char* id : {"Tevra-Delay", "Tevra-All Pass"}) {
        SCOPED_TRACE(id);
        auto m = makeDelay(settlingSetup(id));
        // 1..8 for one block, then constant 5 and no longer streaming.
        for (int i = 0; i < 8; ++i) m->in("Signal")[i] = static_cast<float>(i + 1);
        m->block();
        m->fill("Signal", 5.0f);
        m->stream(0, "Signal", false);
        std::vector<float> y;
        for (int b = 0; b < 12; ++b) {
            m->block();
            y.insert(y.end(), m->out(), m->out() + 8);
        }
        // The output (from frame 8) is the input 16 samples late: it last
        // changes at frame 24. The 17 compared samples from there (24 to 40)
        // end in the call of frames 40 to 47, whose countdown at its start
        // is 1: it compares only frame 47 and completes the watch, so the
        // next call, at 48, holds 5 and stops streaming.
        EXPECT_EQ(m->flagFrames("Output", false), std::vector<int64>{48});
        for (size_t i = 16; i < y.size(); ++i) EXPECT_EQ(y[i], 5.0f) << i + 8;
        // One host block of the held value (56 to 63), then sleep.
        EXPECT_TRUE(m->host.sleeping());
        int64 sleptAt = -1;
        for (const Record& r : m->host.records())
            if (r.kind == Kind::Sleep && sleptAt < 0) sleptAt = r.frame;
        EXPECT_EQ(sleptAt, 56);

        // The input streams again: the line runs again from where it was.
        m->fill("Signal", 0.0f);
        m->stream(0, "Signal", true);
        m->block();
        EXPECT_FALSE(m->host.sleeping());
        EXPECT_TRUE(m->lastFlag("Output"));
        EXPECT_EQ(m->out()[0], 5.0f) << "the line still holds the constant";
    }
}

TEST(Settling, ALineThatProducesNaNNeverSettles) {
    struct Case {
        const char* what;
        int nanInputs; // NaN input samples before the input stops streaming
        float feedback;
    };
    const Case cases[] = {
        {"NaN feedback", 0, kNaN},
        {"a line full of NaN", 17, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DelaySetup s = settlingSetup("Tevra-Delay");
        s.block = 17;
        s.gain = c.feedback;
        auto m = makeDelay(s);
        m->fill("Signal", 0.5f);
        for (int i = 0; i < c.nanInputs; ++i) m->in("Signal")[i] = kNaN;
        m->block();
        m->fill("Signal", 0.0f);
        m->stream(0, "Signal", false);
        for (int b = 0; b < 200; ++b) {
            m->block();
            for (int i = 0; i < 17; ++i) ASSERT_TRUE(std::isnan(m->out()[i])) << b << " " << i;
        }
        EXPECT_TRUE(m->flagFrames("Output", false).empty()) << "still computing";
        EXPECT_FALSE(m->host.sleeping());
    }
}

TEST(DelayLine, OffGivesZerosAndOnAgainStartsFromSilence) {
    const DelaySetup s{.rate = 1000.0f, .block = 16, .maxTime = 0.1, .time = 0.1f}; // 10 samples
    auto m = makeDelay(s);
    m->fill("Signal", 1.0f);
    m->block();
    m->block();
    EXPECT_EQ(m->out()[0], 1.0f);
    m->set(4, "On", 0);
    m->block();
    for (int i = 4; i < 16; ++i) EXPECT_EQ(m->out()[i], 0.0f) << i;
    EXPECT_EQ(m->flagFrames("Output", false).back(), 36);
    for (int b = 0; b < 3; ++b) m->block();
    EXPECT_TRUE(m->host.sleeping());
    m->set(0, "On", 1);
    m->block();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m->out()[i], i < 10 ? 0.0f : 1.0f) << i;
    EXPECT_TRUE(m->lastFlag("Output"));
}

TEST(DelayLine, ALineThatShrinksUnderARunningDelayIsReadInside) {
    for (const char* id : {"Tevra-Delay", "Tevra-All Pass"}) {
        SCOPED_TRACE(id);
        // A line of 1001, a delay of 500.
        const DelaySetup s{.id = id,
                           .rate = 1000.0f,
                           .block = 100,
                           .maxTime = 1.0,
                           .time = 0.5f,
                           .interpolate = true};
        auto m = makeDelay(s);
        for (int b = 0; b < 7; ++b) m->block(); // the write position at 700
        // Max Time 0.1 s while Time stays 0.5: a line of 101, delay 50.
        m->set(0, "Max Time", 0.1);
        m->in("Signal")[0] = 1.0f;
        m->block();
        EXPECT_EQ(firstNonZero(std::vector<float>(m->out(), m->out() + 100)), 50);
        m->block(); // the impulse passes once
        EXPECT_EQ(firstNonZero(std::vector<float>(m->out(), m->out() + 100)), 50);
        m->in("Signal")[0] = 0.0f;
        m->block();
        EXPECT_EQ(firstNonZero(std::vector<float>(m->out(), m->out() + 100)), -1);
    }
}

TEST(DelayLine, MaxTimeIsBounded) {
    // The longest line is 2^24 samples: Time 2^-14 reads 1023.99994 back.
    struct Case {
        float maxTime;
        float time;
        int64 want;
    };
    const Case cases[] = {
        {kInf, 1.0f / 16384.0f, 1023},
        {1e30f, 1.0f / 16384.0f, 1023},
        {kNaN, 1.0f, 1},
        {-kInf, 1.0f, 1},
        {-1.0f, 1.0f, 1},
        {0.0f, 1.0f, 1},
        {1.0f / 2000.0f, 1.0f, 1}, // below one sample at 1 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxTime);
        const DelaySetup s{.rate = 1000.0f, .block = 256, .maxTime = c.maxTime, .time = c.time};
        auto m = makeDelay(s);
        EXPECT_EQ(firstNonZero(impulseResponse(*m, 1280)), c.want);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define WH_UNDER_ASAN 1
#endif

#ifndef WH_UNDER_ASAN
// Address space in use by this process, in bytes.
rlim_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * 4096;
}

// In a process of its own: the address space is limited so that a line of
// 64 MiB cannot be had. Exits 0 when the module kept its line of 101, and,
// switched off and on again, has none and outputs zeros; and told the host
// each time.
void runWithoutMemoryForALongLine() {
    const DelaySetup s{.rate = 1000.0f, .block = 256, .maxTime = 0.1, .time = 1.0f};
    auto m = makeDelay(s);
    m->block();
    const rlimit limit{addressSpaceInUse() + (16u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
    m->set(0, "Max Time", 1e30);
    const bool kept = firstNonZero(impulseResponse(*m, 256)) == 100;
    m->set(0, "On", 0);
    m->block();
    m->set(0, "On", 1);
    m->fill("Signal", 1.0f);
    m->block();
    bool zeros = true;
    for (int i = 0; i < 256; ++i) zeros = zeros && m->out()[i] == 0.0f;
    const std::string line =
        "no memory for a delay line of 16777216 samples (64 MiB, Max Time "
        "1e+30 s at 1000 Hz); ";
    const std::vector<std::string> told{line + "it keeps its line of 101 samples",
                                        line + "its output is silent"};
    if (m->host.faults() != told) {
        for (const std::string& f : m->host.faults()) std::fprintf(stderr, "%s\n", f.c_str());
        std::exit(3);
    }
    std::exit(kept && zeros && !m->lastFlag("Output") ? 0 : 1);
}
#endif

TEST(DelayLine, ALineThatCannotBeAllocatedKeepsThePreviousOne) {
#ifdef WH_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing an allocation";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runWithoutMemoryForALongLine(), ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
