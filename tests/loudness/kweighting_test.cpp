#include "KWeighting.h"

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

// The in-place filter applies the active coefficients: the gain measured on a sine equals the
// analytic response of the coefficients.
TEST(KWeighting, ProcessGivesTheAnalyticGainOnASine) {
    for (double fs : {48000.0, 44100.0}) {
        for (double f : {50.0, 997.0, 5000.0}) {
            SecondOrderIIRFilter pre = loudness::makePreFilter();
            SecondOrderIIRFilter rlb = loudness::makeRlbFilter();
            pre.setSampleRate(fs);
            rlb.setSampleRate(fs);
            const int n = static_cast<int>(fs);
            std::vector<float> left(n), right(n);
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * f * i / fs));
            float* channels[] = {left.data(), right.data()};
            pre.process(channels, 2, n);
            rlb.process(channels, 1, n); // the second channel stays pre-filtered only
            double inPower = 0.0, outPower = 0.0, prePower = 0.0;
            for (int i = n / 2; i < n; ++i) {
                const double x = 0.5 * std::sin(2.0 * M_PI * f * i / fs);
                inPower += x * x;
                outPower += double(left[i]) * left[i];
                prePower += double(right[i]) * right[i];
            }
            EXPECT_NEAR(10.0 * std::log10(outPower / inPower), cascadeDb(f, fs), 0.01) << f;
            EXPECT_NEAR(10.0 * std::log10(prePower / inPower), responseDb(pre.active(), f, fs),
                        0.01)
                << f;
        }
    }
}

// A state that became non-finite is cleared at the end of the call: the next call filters as
// a fresh filter would, and the other channel is untouched.
TEST(KWeighting, NonFiniteStateIsClearedAfterTheCall) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float value : bad) {
        SecondOrderIIRFilter used = loudness::makePreFilter();
        SecondOrderIIRFilter fresh = loudness::makePreFilter();
        std::vector<float> a(64, 0.25f), b(64, 0.25f);
        a[10] = value;
        float* first[] = {a.data(), b.data()};
        used.process(first, 2, 64);
        EXPECT_EQ(used.state(0).w1, 0.0);
        EXPECT_EQ(used.state(0).w2, 0.0);
        EXPECT_TRUE(std::isfinite(used.state(1).w1));
        EXPECT_NE(used.state(1).w1, 0.0);

        std::vector<float> x(64), y(64);
        for (int i = 0; i < 64; ++i) x[i] = y[i] = std::sin(0.3f * i);
        float* next[] = {x.data()};
        float* reference[] = {y.data()};
        used.process(next, 1, 64);
        fresh.process(reference, 1, 64);
        EXPECT_EQ(x, y);
    }
}

TEST(KWeighting, HostileArgumentsAreHarmless) {
    SecondOrderIIRFilter f = loudness::makeRlbFilter();
    std::vector<float> a(8, 1.0f);
    float* channels[] = {a.data(), nullptr, a.data()};
    f.process(nullptr, 2, 8);
    f.process(channels, 2, 8); // a null channel is skipped
    f.process(channels, 3, 8); // more channels than the filter has: only two are touched
    f.process(channels, 1, -5);
    EXPECT_TRUE(std::isfinite(f.state(0).w1));
    EXPECT_EQ(f.state(1).w1, 0.0);
}
