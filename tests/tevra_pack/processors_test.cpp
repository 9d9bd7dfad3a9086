// Unit Delay, Rescale, the saturators and the dB/volt conversions through
// the module file, and the shared formulas called with numbers: the values
// their constants fix, glibc as the reference of the approximations, and
// the bounds of hostile inputs (huge drives, NaN, a huge oversampling).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "TevraMaths.h"
#include "tevra_module.h"

namespace {

using namespace tevra_test;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kMax = std::numeric_limits<float>::max();

using Values = std::map<std::string, double>;

// One block with the audio inputs held (and streaming) at the given values.
std::vector<float> runBlock(const std::string& id, const Values& controls,
                            const std::vector<std::pair<std::string, float>>& inputs,
                            const std::string& output = "Output", int32 frames = 16) {
    Module m(id, frames);
    std::vector<std::string> streaming;
    for (const auto& [name, v] : inputs) {
        m.fill(name, v);
        streaming.push_back(name);
    }
    m.start(controls, streaming);
    m.block();
    return std::vector<float>(m.out(output), m.out(output) + frames);
}

TEST(UnitDelay, AnImpulseComesOutOneSampleLater) {
    Module m("Tevra-Unit Delay", 32);
    m.fill("Signal", 0.0f);
    m.in("Signal")[5] = 1.0f;
    m.start({}, {"Signal"});
    m.block();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(m.out()[i], i == 6 ? 1.0f : 0.0f) << i;
    EXPECT_TRUE(m.lastFlag("Output"));
}

TEST(UnitDelay, StreamingEndsOneSampleAfterTheInputs) {
    Module m("Tevra-Unit Delay", 32);
    for (int i = 0; i < 32; ++i) m.in("Signal")[i] = static_cast<float>(i + 1);
    m.start({}, {"Signal"});
    m.block();
    // The input stops streaming at P = 32 + 10, constant 7 from there.
    for (int i = 0; i < 32; ++i) m.in("Signal")[i] = i < 10 ? 100.0f + i : 7.0f;
    m.stream(10, "Signal", false);
    m.block();
    EXPECT_EQ(m.out()[0], 32.0f);
    EXPECT_EQ(m.out()[10], 109.0f) << "the previous sample at P";
    for (int i = 11; i < 32; ++i) EXPECT_EQ(m.out()[i], 7.0f) << i;
    EXPECT_EQ(m.flagFrames("Output", false), std::vector<int64>{32 + 11});
    m.block();
    m.block();
    EXPECT_TRUE(m.host.sleeping());
    // Long after, the input streams again and the output follows it.
    for (int b = 0; b < 10; ++b) m.block();
    m.fill("Signal", 3.0f);
    m.stream(0, "Signal", true);
    m.block();
    EXPECT_EQ(m.out()[0], 7.0f);
    EXPECT_EQ(m.out()[1], 3.0f);
    EXPECT_TRUE(m.lastFlag("Output"));
}

TEST(Rescale, MapsAndHoldsEqualBoundsConstant) {
    struct Case {
        const char* what;
        float x, inLow, inHigh, outLow, outHigh;
        float want;
        bool streaming;
    };
    const Case cases[] = {
        {"0.25 of [0, 1] onto [-1, 1]", 0.25f, 0.0f, 1.0f, -1.0f, 1.0f, -0.5f, true},
        {"falling range", 0.25f, 0.0f, 1.0f, 1.0f, -1.0f, 0.5f, true},
        {"beyond the bounds", 2.0f, 0.0f, 1.0f, 0.0f, 10.0f, 20.0f, true},
        {"equal In bounds give Out Low", 0.7f, 0.5f, 0.5f, -1.0f, 1.0f, -1.0f, false},
        {"equal Out bounds", 0.7f, 0.0f, 1.0f, 0.3f, 0.3f, 0.3f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module m("Tevra-Rescale", 16);
        m.fill("X", c.x);
        m.fill("In Low", c.inLow);
        m.fill("In High", c.inHigh);
        m.fill("Out Low", c.outLow);
        m.fill("Out High", c.outHigh);
        m.start({}, {"X"});
        m.block();
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.out()[i], c.want) << i;
        EXPECT_EQ(m.lastFlag("Output"), c.streaming);
        m.block();
        EXPECT_EQ(m.host.sleeping(), !c.streaming);
    }
}

// Equal bounds hold the output constant only while those bounds hold still;
// equal bounds that stream keep it streaming, at the value of equal bounds.
TEST(Rescale, EqualBoundsThatStreamKeepTheOutputStreaming) {
    struct Case {
        const char* what;
        float inLow, inHigh, outLow, outHigh;
        std::vector<std::string> streaming;
        bool streams;
    };
    const Case cases[] = {
        {"Out bounds equal, Out High streams", 0.0f, 1.0f, 0.0f, 0.0f, {"X", "Out High"}, true},
        {"Out bounds equal, Out Low streams", 0.0f, 1.0f, 0.3f, 0.3f, {"Out Low"}, true},
        {"In bounds equal, In High streams", 0.5f, 0.5f, -1.0f, 1.0f, {"X", "In High"}, true},
        {"In bounds equal, In Low streams", 0.5f, 0.5f, -1.0f, 1.0f, {"In Low"}, true},
        {"In bounds equal and still, Out Low streams", 0.5f, 0.5f, -1.0f, 1.0f, {"Out Low"}, true},
        {"In bounds equal and still, X streams", 0.5f, 0.5f, -1.0f, 1.0f, {"X", "Out High"}, false},
        {"Out bounds equal and still, In streams", 0.0f, 1.0f, 0.3f, 0.3f, {"X", "In Low"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module m("Tevra-Rescale", 16);
        m.fill("X", 0.7f);
        m.fill("In Low", c.inLow);
        m.fill("In High", c.inHigh);
        m.fill("Out Low", c.outLow);
        m.fill("Out High", c.outHigh);
        m.start({}, c.streaming);
        m.block();
        const float want = tevra::rescale(0.7f, c.inLow, c.inHigh, c.outLow, c.outHigh);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.out()[i], want) << i;
        EXPECT_EQ(m.lastFlag("Output"), c.streams);
        m.block();
        EXPECT_EQ(m.host.sleeping(), !c.streams);
    }
}

// The saturators against a double-precision form of their formulas: the
// soft clip, the gain 2^(10 Drive + 1), and the mean over n points between
// the previous driven sample and this one.
double softClip(double g) {
    g = std::clamp(g, -3.0, 3.0);
    return g * (g * g + 27.0) / (9.0 * g * g + 27.0);
}

std::vector<double> saturated(const std::vector<float>& in, float drive, int n) {
    const double gain = tevra::p2(10.0f * drive + 1.0f); // checked against glibc below
    std::vector<double> out;
    double prev = 0.0;
    for (float x : in) {
        const double f = x * gain;
        double sum = 0.0;
        for (int k = n; k >= 1; --k) sum += softClip(prev + (f - prev) * k / n);
        out.push_back(n == 0 ? 0.5 * softClip(f) : 0.5 * sum / n);
        if (n) prev = f;
    }
    return out;
}

TEST(Saturators, FollowTheirFormulas) {
    struct Case {
        const char* id;
        int oversampling; // -1: the module has no such pin
        int points;       // 0: sc of the sample alone
        float drive;
    };
    const Case cases[] = {
        {"Tevra-Saturate", -1, 3, 0.0f},  {"Tevra-Saturate", -1, 3, -0.05f},
        {"Tevra-Saturate 2", 0, 0, 0.0f}, {"Tevra-Saturate 2", 1, 0, 0.02f},
        {"Tevra-Saturate 2", 4, 4, 0.0f}, {"Tevra-Saturate 2", 7, 7, -0.03f},
    };
    std::vector<float> in(64);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.9f * std::sin(0.37f * i) + 0.1f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " x" + std::to_string(c.oversampling));
        Module m(c.id, 64);
        std::copy(in.begin(), in.end(), m.in("Signal"));
        m.fill("Drive", c.drive);
        Values controls;
        if (c.oversampling >= 0) controls["Oversampling"] = c.oversampling;
        m.start(controls, {"Signal"});
        m.block();
        const std::vector<double> want = saturated(in, c.drive, c.points);
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_NEAR(m.out()[i], want[i], 2e-6) << i;
            EXPECT_LE(std::fabs(m.out()[i]), 0.5f + 1e-6f);
        }
        EXPECT_TRUE(m.lastFlag("Output"));
    }
}

TEST(Saturators, KnownPoints) {
    // Drive 0: the gain p2(1) = 1.9426956, so a steady 1.0 gives about 0.490.
    EXPECT_NEAR(tevra::p2(1.0f), 1.9426956f, 1e-7f);
    EXPECT_NEAR(runBlock("Tevra-Saturate", {}, {{"Signal", 1.0f}})[8], 0.490f, 0.001f);
    EXPECT_NEAR(runBlock("Tevra-Saturate", {}, {{"Signal", 50.0f}})[8], 0.5f, 1e-6f);
    EXPECT_NEAR(runBlock("Tevra-Saturate 2", {{"Oversampling", 1}}, {{"Signal", -50.0f}})[0], -0.5f,
                1e-6f);
}

TEST(Saturators, HugeDrivesAndHugeInputsStayFinite) {
    struct Case {
        const char* id;
        int oversampling;
        float signal, drive;
        float want; // NaN: any finite value within +-0.5
    };
    const Case cases[] = {
        {"Tevra-Saturate", -1, 0.0f, 12.8f, 0.0f}, // silence stays silent at an infinite gain
        {"Tevra-Saturate", -1, 0.0f, 1e30f, 0.0f},
        {"Tevra-Saturate", -1, 2.0f, 20.0f, 0.5f}, // beyond the float range when driven
        {"Tevra-Saturate 2", 8, 0.0f, 13.0f, 0.0f},
        {"Tevra-Saturate 2", 8, -3.0f, 1e30f, -0.5f},
        {"Tevra-Saturate 2", 1, 0.0f, 13.0f, 0.0f},
        {"Tevra-Saturate", -1, 0.5f, kNaN, 0.0f}, // a NaN drive: the gain is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " drive " + std::to_string(c.drive));
        Values controls;
        if (c.oversampling >= 0) controls["Oversampling"] = c.oversampling;
        const auto out = runBlock(c.id, controls, {{"Signal", c.signal}, {"Drive", c.drive}});
        for (size_t i = 1; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want, 1e-6f) << i;
    }
}

TEST(Saturators, OversamplingIsCappedAtSixtyFour) {
    std::vector<float> in(64);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.5f * i);
    auto run = [&](int oversampling) {
        Module m("Tevra-Saturate 2", 64);
        std::copy(in.begin(), in.end(), m.in("Signal"));
        m.start({{"Oversampling", oversampling}}, {"Signal"});
        m.block();
        return std::vector<float>(m.out(), m.out() + 64);
    };
    const std::vector<float> at64 = run(64);
    EXPECT_EQ(run(std::numeric_limits<int32>::max()), at64) << "runs as 64, and at once";
    EXPECT_EQ(run(65), at64);
    EXPECT_NE(run(63), at64);
}

TEST(Conversions, KnownPointsAndGlibc) {
    struct Case {
        const char* id;
        float in;
        double want; // NaN: the glibc reference below
        double tolerance;
    };
    const Case cases[] = {
        {"Tevra-dB to Volts", 0.0f, 0.9713478, 1e-7}, // the approximation's 2^0
        {"Tevra-dB to Volts", 2.0f, 10.0, 0.0},       // 20 dB, exactly
        {"Tevra-dB to Volts", -1.0f, NAN, 0.06},      // -10 dB
        {"Tevra-dB to Volts", 0.6f, NAN, 0.06},       // 6 dB
        {"Tevra-dB to Volts", -12.0f, NAN, 0.06},     // -120 dB
        {"Tevra-Volts to dB", 1.0f, 0.035, 0.001},    {"Tevra-Volts to dB", 10.0f, 1.99, 0.01},
        {"Tevra-Volts to dB", 0.1f, -2.01, 0.01},     {"Tevra-Volts to dB", 0.0f, -76.43, 0.01},
        {"Tevra-Volts to dB", -0.0f, 77.7, 0.05}, // the sign bit makes u large
        {"Tevra-Volts to dB", -1.0f, 154.2, 0.05},    {"Tevra-Volts to dB", 0.5f, NAN, 0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " of " + std::to_string(c.in));
        const bool toVolts = std::string(c.id) == "Tevra-dB to Volts";
        const auto out = runBlock(c.id, {}, {{toVolts ? "Decibels" : "Volts", c.in}},
                                  toVolts ? "Volts" : "Decibels");
        if (std::isnan(c.want)) {
            // glibc: a gain of 10^(dB / 20) within a few per cent; dB / 10
            // within 0.06 (a few per cent of a gain is a fraction of a dB).
            if (toVolts)
                EXPECT_NEAR(out[0] / std::pow(10.0, c.in * 10.0 / 20.0), 1.0, c.tolerance);
            else
                EXPECT_NEAR(out[0], 2.0 * std::log10(c.in), c.tolerance);
        } else {
            EXPECT_NEAR(out[0], c.want, c.tolerance);
        }
    }
}

TEST(Conversions, StreamAsTheirInputAndSleepOtherwise) {
    for (const char* id : {"Tevra-dB to Volts", "Tevra-Volts to dB"})
        for (bool streaming : {true, false}) {
            SCOPED_TRACE(std::string(id) + (streaming ? " streaming" : " constant"));
            Module m(id, 16);
            m.start({}, streaming ? std::vector<std::string>{m.description().pins[0].name}
                                  : std::vector<std::string>{});
            for (int b = 0; b < 3; ++b) m.block();
            EXPECT_EQ(m.lastFlag(m.description().pins[1].name), streaming);
            EXPECT_EQ(m.host.sleeping(), !streaming);
        }
}

// p2, the fast power of two: the float whose bit pattern is
// (max(p, -126) + 126.942696) x 8388608, in float, truncated toward zero.
TEST(P2, KeepsEveryInRangeResultAndStaysFinite) {
    float previous = 0.0f;
    int inRange = 0;
    for (float p = -140.0f; p < 200.0f; p += 0.0137f) {
        const float t = (std::max(p, -126.0f) + 126.942696f) * 8388608.0f;
        const float got = tevra::p2(p);
        ASSERT_TRUE(std::isfinite(got)) << p;
        ASSERT_GE(got, previous) << p;
        previous = got;
        if (t < 2139095040.0f) { // a finite pattern: exactly those bits
            ++inRange;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got),
                      static_cast<std::uint32_t>(static_cast<std::int32_t>(t)))
                << p;
            if (p > -120.0f) {
                ASSERT_NEAR(got / std::exp2(static_cast<double>(p)), 1.0, 0.06) << p;
            }
        } else {
            ASSERT_EQ(got, kMax) << p;
        }
    }
    EXPECT_GT(inRange, 10000);
    for (float p : {kNaN, -kNaN, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f})
        EXPECT_TRUE(std::isfinite(tevra::p2(p))) << p;
    EXPECT_EQ(tevra::p2(kNaN), 0.0f);
    EXPECT_EQ(tevra::p2(std::numeric_limits<float>::infinity()), kMax);
}

} // namespace
