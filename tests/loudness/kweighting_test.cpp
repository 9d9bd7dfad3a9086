#include "KWeighting.h"
#include "LoudnessMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using loudness::BiquadCoefficients;
using loudness::SecondOrderIIRFilter;

namespace {

// |H(e^jw)| of one biquad, in dB, straight from its coefficients.
double responseDb(const BiquadCoefficients& c, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

double cascadeDb(double f, double fs) {
    SecondOrderIIRFilter pre = loudness::makePreFilter();
    SecondOrderIIRFilter rlb = loudness::makeRlbFilter();
    pre.setSampleRate(fs);
    rlb.setSampleRate(fs);
    return responseDb(pre.active(), f, fs) + responseDb(rlb.active(), f, fs);
}

void expectSame(const BiquadCoefficients& a, const BiquadCoefficients& b) {
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

} // namespace

TEST(KWeighting, FortyEightKilohertzAndNotANumberKeepTheReferenceSet) {
    for (double fs : {48000.0, std::numeric_limits<double>::quiet_NaN()}) {
        for (SecondOrderIIRFilter f : {loudness::makePreFilter(), loudness::makeRlbFilter()}) {
            f.setSampleRate(44100.0);
            f.setSampleRate(fs);
            expectSame(f.active(), f.reference());
        }
    }
}

// The 48 kHz design is the BS.1770 one: +4 dB shelf at high frequencies, a high pass near
// 38 Hz, close to 0 dB around 1 kHz; so the re-derived filters are judged against it.
TEST(KWeighting, ReferenceCascadeHasTheKnownShape) {
    EXPECT_NEAR(cascadeDb(997.0, 48000.0), 0.691, 0.01);
    EXPECT_NEAR(cascadeDb(10000.0, 48000.0), 4.0, 0.1);
    EXPECT_LT(cascadeDb(20.0, 48000.0), -10.0);
}

struct RateCase {
    double fs;
    double highestFrequency; // judged up to here
    double toleranceDb;      // bilinear warping grows toward the Nyquist frequency
};

class KWeightingRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(KWeightingRates, RederivedResponseFollowsTheReference) {
    const RateCase c = GetParam();
    for (double f = 20.0; f <= c.highestFrequency; f *= 1.1) {
        EXPECT_NEAR(cascadeDb(f, c.fs), cascadeDb(f, 48000.0), c.toleranceDb) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, KWeightingRates,
                         ::testing::Values(RateCase{44100.0, 16000.0, 0.05},
                                           RateCase{32000.0, 10000.0, 0.1},
                                           RateCase{88200.0, 20000.0, 0.05},
                                           RateCase{96000.0, 20000.0, 0.05},
                                           RateCase{192000.0, 20000.0, 0.05}));

// The meter's own filter path (both stages per channel, in LoudnessMeasurement::process)
// applies the active coefficients: the momentary loudness of a steady sine on one channel is
// the analytic response of the two sections times the sine's mean square.
TEST(KWeighting, MeterPathGivesTheAnalyticGainOnASine) {
    for (float fs : {48000.0f, 44100.0f}) {
        for (double f : {50.0, 997.0, 5000.0}) {
            loudness::LoudnessMeasurement m;
            ASSERT_TRUE(m.setSampleRate(fs));
            std::vector<float> x(static_cast<std::size_t>(fs));
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * f * i / fs));
            m.process(x.data(), nullptr, static_cast<int>(x.size()));
            const double expected = 10.0 * std::log10(0.125) + cascadeDb(f, fs) - 0.691;
            EXPECT_NEAR(m.results().momentary, expected, 0.01) << f << " Hz at " << fs;
        }
    }
}

// A sample that is not finite, or subnormal, is silence to the filters: what follows is
// measured exactly as after a zero there, and the filter states stay finite.
TEST(KWeighting, BadSamplesCountAsSilence) {
    const float bad[] = {
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    std::vector<float> clean(48000);
    for (std::size_t i = 0; i < clean.size(); ++i) clean[i] = 0.3f * std::sin(0.05f * i);
    clean[1000] = 0.0f;
    loudness::LoudnessMeasurement reference;
    reference.setSampleRate(48000.0f);
    reference.process(clean.data(), clean.data(), static_cast<int>(clean.size()));
    for (float value : bad) {
        std::vector<float> x = clean;
        x[1000] = value;
        loudness::LoudnessMeasurement m;
        m.setSampleRate(48000.0f);
        m.process(x.data(), clean.data(), static_cast<int>(x.size()));
        EXPECT_EQ(m.results().momentary, reference.results().momentary) << value;
        EXPECT_EQ(m.results().integrated, reference.results().integrated) << value;
        EXPECT_EQ(m.preFilter().state(0).w1, reference.preFilter().state(0).w1) << value;
    }
}

// After a loud signal stops, the states decay to exactly zero without ever passing through
// subnormal numbers (which cost many times the time of zeros).
TEST(KWeighting, DecayingStatesNeverTurnSubnormal) {
    for (float fs : {48000.0f, 8000.0f, 192000.0f}) {
        loudness::LoudnessMeasurement m;
        ASSERT_TRUE(m.setSampleRate(fs));
        std::vector<float> loud(static_cast<std::size_t>(fs));
        for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = 0.9f * std::sin(0.7f * i);
        m.process(loud.data(), loud.data(), static_cast<int>(loud.size()));
        const std::vector<float> zeros(512, 0.0f);
        for (int call = 0; call < static_cast<int>(fs) * 10 / 512; ++call) {
            m.process(zeros.data(), zeros.data(), 512);
            for (const SecondOrderIIRFilter* f : {&m.preFilter(), &m.rlbFilter()})
                for (int ch = 0; ch < 2; ++ch)
                    for (double w : {f->state(ch).w1, f->state(ch).w2})
                        ASSERT_NE(std::fpclassify(w), FP_SUBNORMAL)
                            << "call " << call << " at " << fs;
        }
        for (const SecondOrderIIRFilter* f : {&m.preFilter(), &m.rlbFilter()})
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_EQ(f->state(ch).w1, 0.0);
                EXPECT_EQ(f->state(ch).w2, 0.0);
            }
        EXPECT_EQ(m.results().momentary, -300.0f);
    }
}
