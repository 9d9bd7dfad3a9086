// Coefficient design of one section against the analytic responses of the
// bilinear-transformed prototypes, evaluated on the unit circle in double.
#include "BiquadDesign.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <complex>
#include <cstdint>
#include <limits>

namespace {

using zo::BiquadCoefs;
using zo::CalcBiQuad;

// Evaluates H(z) on the unit circle with z1 standing for z^-1 and both polynomials in Horner form,
// so a0 is taken as 1. At f = 0, z1 = 1 and the result is (b0+b1+b2)/(1+a1+a2); at f = fs/2, z1 =
// -1 and it is (b0-b1+b2)/(1-a1+a2).
std::complex<double> response(const BiquadCoefs& c, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs); // z^-1
    return (c.b0 + (c.b1 + c.b2 * z1) * z1) / (1.0 + (c.a1 + c.a2 * z1) * z1);
}

// At an exact zero of the response the magnitude is 0 and this gives -infinity dB, which is why
// the notch test checks the magnitude instead.
double gainDb(const BiquadCoefs& c, double f, double fs) {
    return 20.0 * std::log10(std::abs(response(c, f, fs)));
}

// Both roots of z^2 + a1 z + a2 strictly inside the unit circle.
bool stable(const BiquadCoefs& c) { return std::fabs(c.a2) < 1.0 && std::fabs(c.a1) < 1.0 + c.a2; }

// A failed design is recorded as a test failure, but the test goes on and gets c as it was
// constructed.
BiquadCoefs design(int type, double fs, double fc, double q, double g) {
    BiquadCoefs c;
    EXPECT_TRUE(CalcBiQuad(type, fs, fc, q, g, c));
    return c;
}

// The bounds loosen with x: from 1e-15 at 0.01 to 5e-3 at 1.5, as the approximant nears its pole.
TEST(PadeTan, FollowsTheTangentWithinItsTruncationError) {
    // The approximant's error grows as x^9; the pole lies just above pi/2.
    const struct {
        double x, relBound;
    } cases[] = {{0.01, 1e-15}, {0.1, 2e-13}, {0.5, 5e-8}, {1.0, 2e-5}, {1.5, 5e-3}};
    for (const auto& c : cases)
        EXPECT_LE(std::fabs(zo::Pade_Tan(c.x) - std::tan(c.x)) / std::tan(c.x), c.relBound) << c.x;
    // The same angle written two ways, since 1000/48000 is 1/48: the argument the design takes for
    // a 1 kHz cutoff at 48 kHz.
    EXPECT_NEAR(zo::Pade_Tan(M_PI * 1000.0 / 48000.0), std::tan(M_PI / 48.0), 3e-16);
    // Exact equality: the approximant is odd bit for bit, not just to rounding.
    EXPECT_EQ(zo::Pade_Tan(-0.3), -zo::Pade_Tan(0.3));
    // Just below its pole the approximant is large and positive; at 1.5716, just past it, the sign
    // has flipped.
    EXPECT_GT(zo::Pade_Tan(M_PI / 2), 1000.0);
    EXPECT_LT(zo::Pade_Tan(1.5716), 0.0);
}

// Every case here is checked for bit-exact equality, so these numbers pin the high-word method
// itself and not only its accuracy.
TEST(FastPow, HighWordPowerValuesAndLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double got, want;
    } cases[] = {
        {"10^0 carries the offset of the high word", zo::fastPow(10.0, 0.0), 0.9710078239440918},
        {"10^1 is exact", zo::fastPow(10.0, 1.0), 10.0},
        {"10^0.3", zo::fastPow(10.0, 0.3), 1.9344100952148438},
        {"overflow saturates at infinity", zo::fastPow(10.0, 1e6), inf},
        {"overflow of the int32 range", zo::fastPow(10.0, 1e12), inf},
        {"underflow saturates at zero", zo::fastPow(10.0, -1e6), 0.0},
        {"small base, large power", zo::fastPow(0.1, 1e6), 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // A NaN exponent has to come out as NaN, not as a saturated 0 or infinity.
    EXPECT_TRUE(std::isnan(zo::fastPow(10.0, std::numeric_limits<double>::quiet_NaN())));
    // Relative error of the high-word power for gains a user sets.
    for (double db = -60.0; db <= 60.0; db += 0.25)
        EXPECT_NEAR(zo::fastPow(10.0, db / 20.0) / std::pow(10.0, db / 20.0), 1.0, 0.065) << db;
}

// One row of the parameterised response test; type is the integer handed to CalcBiQuad, and the
// row names give the filter each number designs.
struct ResponseCase {
    const char* name;
    int type;
    // g is a gain in dB; the rows for the types without gain leave it at 0.
    double fc, q, g;
    double probeHz; // where the gain is measured; < 0 means fs / 2
    double wantDb;
    // Allowed distance in dB between the measured and the expected gain.
    double tolDb;
};

// Equal to the value FastPow expects for fastPow(10, 0.3). A 6 dB request therefore yields about
// 5.73 dB, and the rows that ask for 6 dB expect kDb6 rather than 6.
const double kV6 = 1.9344100952148438; // the fast power's 10^(6/20)
const double kDb6 = 20.0 * std::log10(kV6);

// -3.0103 is 20 log10(1/sqrt 2), the Butterworth gain at cutoff. A resonant low-pass peaks at Q at
// its cutoff, so Q = 4 gives 12.04 dB. The near-Nyquist row has a looser tolerance of 0.05 dB.
const ResponseCase kResponses[] = {
    {"butterworth low-pass -3.01 dB at cutoff", 0, 1000, M_SQRT1_2, 0, 1000, -3.0103, 1e-4},
    {"butterworth low-pass at 100 Hz", 0, 100, M_SQRT1_2, 0, 100, -3.0103, 1e-4},
    {"butterworth low-pass high in the band", 0, 10000, M_SQRT1_2, 0, 10000, -3.0103, 1e-3},
    {"low-pass near Nyquist still its filter", 0, 0.45 * 48000, M_SQRT1_2, 0, 0.45 * 48000, -3.0103,
     0.05},
    {"low-pass passes DC", 0, 1000, M_SQRT1_2, 0, 0, 0.0, 1e-9},
    {"low-pass resonance Q at cutoff", 0, 2000, 4.0, 0, 2000, 20 * std::log10(4.0), 1e-3},
    {"high-pass -3.01 dB at cutoff", 1, 1000, M_SQRT1_2, 0, 1000, -3.0103, 1e-4},
    {"high-pass passes Nyquist", 1, 1000, M_SQRT1_2, 0, -1, 0.0, 1e-9},
    {"band-pass peak gain is Q", 2, 3000, 5.0, 0, 3000, 20 * std::log10(5.0), 1e-6},
    {"band-pass 0 dB peak", 3, 3000, 5.0, 0, 3000, 0.0, 1e-6},
    {"peak boosts by V at centre", 5, 1500, 2.0, 20, 1500, 20.0, 1e-6},
    {"peak cuts by V at centre", 5, 1500, 2.0, -20, 1500, -20.0, 1e-6},
    {"peak 6 dB through the fast power", 5, 1500, 1.0, 6, 1500, kDb6, 1e-6},
    {"peak leaves DC alone", 5, 1500, 2.0, 20, 0, 0.0, 1e-9},
    {"peak leaves Nyquist alone", 5, 1500, 2.0, -20, -1, 0.0, 1e-9},
    {"low shelf boost at DC", 6, 500, 1.0, 20, 0, 20.0, 1e-9},
    {"low shelf cut at DC", 6, 500, 1.0, -20, 0, -20.0, 1e-9},
    {"low shelf leaves Nyquist", 6, 500, 1.0, 20, -1, 0.0, 1e-9},
    {"low shelf 6 dB", 6, 500, 1.0, 6, 0, kDb6, 1e-9},
    {"high shelf boost at Nyquist", 7, 5000, 1.0, 20, -1, 20.0, 1e-9},
    {"high shelf cut at Nyquist", 7, 5000, 1.0, -20, -1, -20.0, 1e-9},
    {"high shelf leaves DC", 7, 5000, 1.0, 20, 0, 0.0, 1e-9},
};

// An empty fixture: each ResponseCase row carries everything the test reads.
class BiquadResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(BiquadResponse, MatchesTheAnalyticGain) {
    const ResponseCase& c = GetParam();
    const double fs = 48000.0;
    const BiquadCoefs k = design(c.type, fs, c.fc, c.q, c.g);
    // A negative probe stands for Nyquist, where z^-1 is exactly -1.
    const double probe = c.probeHz < 0 ? fs / 2 : c.probeHz;
    EXPECT_NEAR(gainDb(k, probe, fs), c.wantDb, c.tolDb);
    // Every row's section must also be stable, not only match the gain.
    EXPECT_TRUE(stable(k));
}

INSTANTIATE_TEST_SUITE_P(Types, BiquadResponse, ::testing::ValuesIn(kResponses),
                         [](const auto& info) {
                             // gtest names allow only letters, digits and underscores, so each
                             // other character becomes '_'. For example "low-pass passes DC"
                             // becomes "low_pass_passes_DC". The rows must stay distinct after
                             // this replacement.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(BiquadDesign, NotchHasItsZeroAtTheCentre) {
    // A notch at 2.5 kHz, Q 3, at 44.1 kHz: the response must vanish at the centre and be unity at
    // DC.
    const BiquadCoefs k = design(4, 44100.0, 2500.0, 3.0, 0.0);
    EXPECT_LT(std::abs(response(k, 2500.0, 44100.0)), 1e-9);
    EXPECT_NEAR(std::abs(response(k, 0.0, 44100.0)), 1.0, 1e-12);
}

// The cut form of each gain filter is the boost form turned upside down, so
// boost followed by cut is the identity at every frequency.
TEST(BiquadDesign, BoostAndCutAreExactInverses) {
    const double fs = 48000.0;
    for (int type : {5, 6, 7})
        for (double g : {6.0, 12.0, 0.5, 40.0}) {
            const BiquadCoefs up = design(type, fs, 1200.0, 1.5, g);
            const BiquadCoefs down = design(type, fs, 1200.0, 1.5, -g);
            // Steps of 250 Hz from 0 reach 24000 exactly, so both DC and Nyquist are among the
            // points.
            for (double f = 0.0; f <= fs / 2; f += 250.0)
                EXPECT_NEAR(std::abs(response(up, f, fs) * response(down, f, fs)), 1.0, 1e-12)
                    << "type " << type << " gain " << g << " at " << f;
        }
}

// Bitwise-equal coefficients for Q 0.1 and Q 10 show the shelf design never reads Q.
TEST(BiquadDesign, ShelvesIgnoreQ) {
    for (int type : {6, 7}) {
        const BiquadCoefs a = design(type, 48000.0, 800.0, 0.1, 9.0);
        const BiquadCoefs b = design(type, 48000.0, 800.0, 10.0, 9.0);
        EXPECT_EQ(a.b0, b.b0);
        EXPECT_EQ(a.b1, b.b1);
        EXPECT_EQ(a.b2, b.b2);
        EXPECT_EQ(a.a1, b.a1);
        EXPECT_EQ(a.a2, b.a2);
    }
}

TEST(BiquadDesign, ZeroGainPeakIsTheFastPowersSmallDip) {
    // 10^0 through the high word is 0.971, so "0 dB" is a 0.26 dB dip.
    const BiquadCoefs k = design(5, 48000.0, 1000.0, 1.0, 0.0);
    // 20 log10(0.97100782) is about -0.256 dB, the gain at the centre where the curve dips most.
    EXPECT_NEAR(gainDb(k, 1000.0, 48000.0), 20.0 * std::log10(0.9710078239440918), 1e-9);
}

TEST(BiquadDesign, TypeOutsideTheRangeLeavesTheCoefficients) {
    // Covers values just past the last type, far past it, just below 0, and the most negative
    // int32.
    for (std::int32_t type : {8, 9, 100, -1, std::numeric_limits<std::int32_t>::min()}) {
        // Distinct values that binary floating point holds exactly, so EXPECT_EQ can show that
        // nothing was written.
        BiquadCoefs c{0.25, 0.5, 0.75, -0.125, 0.0625};
        EXPECT_FALSE(CalcBiQuad(type, 48000.0, 1000.0, 0.7, 3.0, c)) << type;
        EXPECT_EQ(c.b0, 0.25);
        EXPECT_EQ(c.b1, 0.5);
        EXPECT_EQ(c.b2, 0.75);
        EXPECT_EQ(c.a1, -0.125);
        EXPECT_EQ(c.a2, 0.0625);
    }
}

// A cutoff at or above half the sample rate, at 0 or below, or infinite is
// clamped into the range where every type designs a stable section.
TEST(BiquadDesign, CutoffOutsideTheBandStaysStable) {
    const double fs = 48000.0;
    const double inf = std::numeric_limits<double>::infinity();
    // 12 cutoffs times 8 types, 3 Qs and 3 gains make 864 designs. ASSERT stops at the first
    // failure instead of flooding the log.
    for (double fc :
         {fs / 2, fs / 2 * 1.0004, fs * 0.6, fs, 10 * fs, 1e300, inf, 0.0, -0.0, -1.0, -fs, -inf})
        for (int type = 0; type <= 7; ++type)
            for (double q : {0.1, 0.7071, 10.0})
                for (double g : {-24.0, 0.0, 24.0}) {
                    const BiquadCoefs c = design(type, fs, fc, q, g);
                    for (double v : {c.b0, c.b1, c.b2, c.a1, c.a2})
                        ASSERT_TRUE(std::isfinite(v)) << "type " << type << " fc " << fc;
                    ASSERT_TRUE(stable(c)) << "type " << type << " fc " << fc << " q " << q;
                }
    // Clamped at the top, a low-pass passes the whole band.
    EXPECT_NEAR(gainDb(design(0, fs, 2 * fs, M_SQRT1_2, 0), 0.45 * fs, fs), 0.0, 1e-3);
}

TEST(BiquadDesign, EverySettingInsideTheBandIsStable) {
    const double fs = 44100.0;
    // From 1 Hz by a factor of 1.31, the last cutoff below 22050 is about 21840 Hz: 38 cutoffs, so
    // 6080 designs in all.
    for (int type = 0; type <= 7; ++type)
        for (double fc = 1.0; fc < fs / 2; fc *= 1.31)
            for (double q : {0.1, 0.5, 0.7071, 2.0, 30.0})
                for (double g : {-48.0, -3.0, 3.0, 48.0})
                    ASSERT_TRUE(stable(design(type, fs, fc, q, g)))
                        << "type " << type << " fc " << fc << " q " << q << " g " << g;
}

} // namespace
