#include "real_fft.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Names the set in the test's parameter.
void PrintTo(KernelSet set, std::ostream* os) { *os << kernelSetName(set); }

namespace {

using cd = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Naive DFT in double: X_k = sum_j x_j e^(sign 2 pi i jk/N). The angle is reduced with the
// integer product jk mod N so that the reference stays exact to double rounding.
std::vector<cd> NaiveDft(const std::vector<cd>& x, int sign) {
    const std::size_t n = x.size();
    std::vector<cd> twiddle(n);
    for (std::size_t m = 0; m < n; ++m)
        twiddle[m] = std::polar(1.0, sign * 2.0 * kPi * static_cast<double>(m) / n);
    std::vector<cd> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        cd sum = 0;
        for (std::size_t j = 0; j < n; ++j) sum += x[j] * twiddle[(j * k) % n];
        out[k] = sum;
    }
    return out;
}

std::vector<float> RandomSignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Relative L2 error bound. A float radix-2 transform loses about a tenth of an epsilon
// per stage here; this leaves a factor of four over that and stays far below what a
// wrong twiddle, sign or reordering gives (errors of order 1).
double Tolerance(std::size_t n) {
    const double stages = std::max(1.0, std::log2(static_cast<double>(n)));
    return 0.5 * stages * FLT_EPSILON;
}

double RelativeError(const std::vector<cd>& got, const std::vector<cd>& want) {
    double err = 0, norm = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        err += std::norm(got[k] - want[k]);
        norm += std::norm(want[k]);
    }
    return std::sqrt(err / norm);
}

std::vector<unsigned> PowersOfTwo(unsigned from, unsigned to) {
    std::vector<unsigned> v;
    for (unsigned n = from; n <= to; n *= 2) v.push_back(n);
    return v;
}

// four1 over nn complex points, in a buffer with data[0] unused (1-based).
std::vector<cd> RunFour1(const std::vector<float>& interleaved, int isign) {
    std::vector<float> buf(interleaved.size() + 1);
    std::copy(interleaved.begin(), interleaved.end(), buf.begin() + 1);
    EXPECT_TRUE(four1(buf.data(), static_cast<unsigned>(interleaved.size() / 2), isign));
    std::vector<cd> out(interleaved.size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = {buf[2 * k + 1], buf[2 * k + 2]};
    return out;
}

class ComplexFft : public ::testing::TestWithParam<unsigned> {};

TEST_P(ComplexFft, MatchesNaiveDftForBothSigns) {
    const unsigned nn = GetParam();
    const std::vector<float> in = RandomSignal(2 * nn, nn);
    std::vector<cd> x(nn);
    for (unsigned j = 0; j < nn; ++j) x[j] = {in[2 * j], in[2 * j + 1]};
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        EXPECT_LT(RelativeError(RunFour1(in, sign), NaiveDft(x, sign)), Tolerance(nn));
    }
}

TEST_P(ComplexFft, ForwardThenInverseScalesByLength) {
    const unsigned nn = GetParam();
    const std::vector<float> in = RandomSignal(2 * nn, nn + 1);
    std::vector<float> buf(2 * nn + 1);
    std::copy(in.begin(), in.end(), buf.begin() + 1);
    ASSERT_TRUE(four1(buf.data(), nn, 1));
    ASSERT_TRUE(four1(buf.data(), nn, -1));
    double worst = 0;
    for (unsigned i = 0; i < 2 * nn; ++i)
        worst = std::max(worst, std::abs(buf[i + 1] / static_cast<double>(nn) - in[i]));
    EXPECT_LT(worst, 4 * Tolerance(nn));
}

// Up to the longest transforms whose twiddles are kept from load, so that every stage
// and block layout of the wide kernels runs.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, ComplexFft, ::testing::ValuesIn(PowersOfTwo(2, 8192)));

class RealFft : public ::testing::TestWithParam<unsigned> {};

// The forward transform packs F_0 and F_(n/2) into the first two values and Re, Im of
// F_k into the pair after them.
TEST_P(RealFft, PackingMatchesNaiveDft) {
    const unsigned n = GetParam();
    const std::vector<float> in = RandomSignal(n, 3 * n);
    std::vector<cd> x(in.begin(), in.end());
    const std::vector<cd> want = NaiveDft(x, 1);

    std::vector<float> buf(n + 1);
    std::copy(in.begin(), in.end(), buf.begin() + 1);
    ASSERT_TRUE(realft(buf.data(), n, 1));

    std::vector<cd> got(n / 2 + 1), ref(n / 2 + 1);
    got[0] = buf[1];
    got[n / 2] = buf[2];
    for (unsigned k = 1; k < n / 2; ++k) got[k] = {buf[2 * k + 1], buf[2 * k + 2]};
    for (unsigned k = 0; k <= n / 2; ++k) ref[k] = want[k];
    // F_0 and F_(n/2) of real data are real: the reference's imaginary parts are rounding.
    EXPECT_LT(std::abs(want[0].imag()), 1e-9 * n);
    EXPECT_LT(std::abs(want[n / 2].imag()), 1e-9 * n);
    EXPECT_LT(RelativeError(got, ref), Tolerance(n));
}

TEST_P(RealFft, ForwardThenInverseScalesByHalfLength) {
    const unsigned n = GetParam();
    const std::vector<float> in = RandomSignal(n, 5 * n);
    std::vector<float> buf(in);
    ASSERT_TRUE(realft2(buf.data(), n, 1));
    ASSERT_TRUE(realft2(buf.data(), n, -1));
    double worst = 0;
    for (unsigned i = 0; i < n; ++i) worst = std::max(worst, std::abs(buf[i] * 2.0 / n - in[i]));
    EXPECT_LT(worst, 4 * Tolerance(n));
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFft, ::testing::ValuesIn(PowersOfTwo(2, 16384)));

// A sine on bin k: sum_j sin(t_j) e^(+i t_j) has imaginary part +N/2 on bin k, and the
// conjugate bin N-k carries -N/2. Everything else is zero.
TEST(FftSignConvention, SineOnABinGivesTheImaginaryPartOfThePositiveExponent) {
    struct Case {
        unsigned n;
        unsigned k;
    };
    const Case cases[] = {{8, 1}, {64, 5}, {1024, 100}, {4096, 2047}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k);
        std::vector<float> real(c.n + 1), complex(2 * c.n + 1);
        for (unsigned j = 0; j < c.n; ++j) {
            const auto s = static_cast<float>(std::sin(2.0 * kPi * ((j * c.k) % c.n) / c.n));
            real[j + 1] = s;
            complex[2 * j + 1] = s;
        }
        const double half = c.n / 2.0, tol = 1e-4 * c.n;
        ASSERT_TRUE(realft(real.data(), c.n, 1));
        for (unsigned k = 1; k < c.n / 2; ++k) {
            EXPECT_NEAR(real[2 * k + 1], 0.0, tol);
            EXPECT_NEAR(real[2 * k + 2], k == c.k ? half : 0.0, tol);
        }
        EXPECT_NEAR(real[1], 0.0, tol);
        EXPECT_NEAR(real[2], 0.0, tol);

        for (int sign : {1, -1}) {
            std::vector<float> buf(complex);
            ASSERT_TRUE(four1(buf.data(), c.n, sign));
            EXPECT_NEAR(buf[2 * c.k + 2], sign * half, tol);
            EXPECT_NEAR(buf[2 * (c.n - c.k) + 2], -sign * half, tol);
        }
    }
}

// Only isign 1 is the forward direction; every other value is the other one.
TEST(FftSignConvention, OtherSignsActAsMinusOne) {
    const unsigned n = 256;
    const std::vector<float> in = RandomSignal(2 * n, 11);
    for (int isign : {0, 2, -7, 1000}) {
        SCOPED_TRACE(isign);
        std::vector<float> a(in), b(in);
        ASSERT_TRUE(four1(a.data(), n / 2, -1));
        ASSERT_TRUE(four1(b.data(), n / 2, isign));
        EXPECT_EQ(a, b);
        std::vector<float> c(in), d(in);
        ASSERT_TRUE(realft2(c.data(), n, -1));
        ASSERT_TRUE(realft2(d.data(), n, isign));
        EXPECT_EQ(c, d);
    }
}

// A length the transforms cannot take is refused before anything is read or written;
// the buffers are exactly as long as the length asks, so an access outside shows up
// under the address sanitizer.
TEST(FftDomain, RefusesLengthsOutsideThePowersOfTwo) {
    struct Case {
        bool complex;
        unsigned n;
    };
    const Case cases[] = {{true, 0},    {true, 3},   {true, 6},     {true, 12},
                          {true, 1000}, {false, 0},  {false, 1},    {false, 3},
                          {false, 6},   {false, 12}, {false, 1000}, {false, 4095}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.complex ? "four1 " : "realft ") << c.n);
        const std::size_t floats = c.complex ? 2 * c.n : c.n;
        std::vector<float> buf = RandomSignal(floats + 1, c.n);
        const std::vector<float> before = buf;
        if (c.complex) {
            EXPECT_FALSE(four1(buf.data(), c.n, 1));
        } else {
            EXPECT_FALSE(realft(buf.data(), c.n, 1));
            EXPECT_FALSE(realft(buf.data(), c.n, -1));
            EXPECT_FALSE(realft2(buf.data() + 1, c.n, 1));
        }
        EXPECT_EQ(buf, before);
    }
    EXPECT_FALSE(four1(nullptr, 4, 1));
    EXPECT_FALSE(realft(nullptr, 4, 1));
    EXPECT_FALSE(realft2(nullptr, 4, 1));
}

TEST(FftDomain, SinglePointComplexTransformIsTheIdentity) {
    std::vector<float> buf = {9.0f, 0.25f, -3.5f};
    EXPECT_TRUE(four1(buf.data(), 1, 1));
    EXPECT_EQ(buf, (std::vector<float>{9.0f, 0.25f, -3.5f}));
}

// Values spread over sixty octaves, so that roundings of every size show in the bits.
std::vector<float> WideRangeSignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::uniform_int_distribution<int> octave(-30, 30);
    std::vector<float> v(n);
    for (float& x : v) x = std::ldexp(dist(rng), octave(rng));
    return v;
}

std::string Describe(float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(x),
                  std::bit_cast<std::uint32_t>(x));
    return text;
}

// Where got and want differ in a bit first: the index and both values; empty where they
// are the same.
std::string FirstBitDifference(const std::vector<float>& got, const std::vector<float>& want) {
    for (std::size_t i = 0; i < want.size(); ++i)
        if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i]))
            return "at [" + std::to_string(i) + "]: " + Describe(got[i]) + " instead of " +
                   Describe(want[i]);
    return "";
}

// A transform of a copy of in, 1-based as the functions take it, on the given kernels.
std::vector<float> Transformed(KernelSet kernels, bool complex, const std::vector<float>& in,
                               unsigned n, int isign) {
    EXPECT_TRUE(useFftKernels(kernels));
    std::vector<float> buf(in.size() + 1);
    std::copy(in.begin(), in.end(), buf.begin() + 1);
    EXPECT_TRUE(complex ? four1(buf.data(), n, isign) : realft(buf.data(), n, isign));
    return buf;
}

// Each kernel set against the plain one, on the lengths of both the kept tables and the
// twiddles computed as the transform goes. The set in use is put back afterwards.
class KernelSets : public ::testing::TestWithParam<KernelSet> {
protected:
    void SetUp() override {
        if (!fftKernelsAvailable(GetParam())) GTEST_SKIP() << "the processor does not run it";
    }
    void TearDown() override { useFftKernels(atStart_); }

private:
    KernelSet atStart_ = activeFftKernels();
};

TEST_P(KernelSets, GiveThePlainKernelsBits) {
    struct Case {
        bool complex;
        unsigned from; // lengths from .. 65536
    };
    const Case cases[] = {{true, 1}, {false, 2}};
    for (const Case& c : cases) {
        for (unsigned n = c.from; n <= 65536; n *= 2) {
            for (int isign : {1, -1}) {
                for (bool wide : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << (c.complex ? "four1 " : "realft ") << n << " isign " << isign
                                 << (wide ? " wide range" : ""));
                    const std::size_t floats = c.complex ? 2 * n : n;
                    const std::vector<float> in =
                        wide ? WideRangeSignal(floats, n + 7) : RandomSignal(floats, n + 3);
                    const std::vector<float> want =
                        Transformed(KernelSet::plain, c.complex, in, n, isign);
                    const std::vector<float> got = Transformed(GetParam(), c.complex, in, n, isign);
                    EXPECT_EQ(FirstBitDifference(got, want), "");
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Wide, KernelSets, ::testing::Values(KernelSet::avx, KernelSet::avx512),
                         [](const auto& info) {
                             return info.param == KernelSet::avx ? std::string("Avx")
                                                                 : std::string("Avx512");
                         });

// A processor with the wide instructions gets their sets in every build, the Windows one
// included: a build that left a set out would pass the test above skipped and lose the
// speed without a word.
TEST(FftKernelSets, TheWideSetsAreThereWhereTheProcessorRunsThem) {
    EXPECT_TRUE(fftKernelsAvailable(KernelSet::plain));
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    const struct {
        KernelSet set;
        bool runs;
    } cases[] = {{KernelSet::avx, __builtin_cpu_supports("avx") != 0},
                 {KernelSet::avx512, __builtin_cpu_supports("avx512f") != 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fftKernelsAvailable(c.set), c.runs) << kernelSetName(c.set);
#endif
}

// At load the transforms take the widest set the processor runs, or none wider than the
// one the environment names (avx2 stands for avx); a value that names no set is ignored
// (the suite runs this test with and without the variable).
TEST(FftKernelsAtLoad, TheWidestTheEnvironmentAllows) {
    struct Case {
        const char* asked; // null: not set
        KernelSet widest;
    };
    const Case cases[] = {{nullptr, KernelSet::avx512}, {"avx512", KernelSet::avx512},
                          {"avx", KernelSet::avx},      {"avx2", KernelSet::avx},
                          {"plain", KernelSet::plain},  {"wide", KernelSet::avx512}};
    const char* asked = std::getenv(kFftKernelsVariable);
    for (const Case& c : cases) {
        if ((asked == nullptr) != (c.asked == nullptr)) continue;
        if (asked != nullptr && std::string(asked) != c.asked) continue;
        KernelSet want = c.widest;
        while (!fftKernelsAvailable(want))
            want = static_cast<KernelSet>(static_cast<int>(want) - 1);
        EXPECT_EQ(activeFftKernels(), want) << (asked ? asked : "not set");
        return;
    }
    ADD_FAILURE() << "no case for " << kFftKernelsVariable << "=" << asked;
}

// Level k holds sin(theta/2), sin(theta) for theta = s pi / 2^k; the expected values come
// from the half-angle formula, not from the sine function.
TEST(SineTablesAtLoad, FirstLevelsHoldTheHalfAngleSines) {
    const double r2 = std::sqrt(2.0);
    const double sinPi8 = std::sqrt(2.0 - r2) / 2.0;
    const double sinPi16 = std::sqrt(2.0 - std::sqrt(2.0 + r2)) / 2.0;
    const double expected[][2] = {
        {1.0, 0.0}, {r2 / 2.0, 1.0}, {sinPi8, r2 / 2.0}, {sinPi16, sinPi8}};
    for (int direction : {1, -1}) {
        // Any direction but 1 selects the -1 table, whatever the first argument.
        const float* table = sineTables.GetTable(direction == 1 ? 0 : 99, direction);
        const float* other = sineTables.GetTable(-5, direction == 1 ? 1 : 7);
        EXPECT_EQ(table, other);
        for (int level = 0; level < 4; ++level) {
            for (int half = 0; half < 2; ++half) {
                SCOPED_TRACE(testing::Message() << "dir " << direction << " level " << level);
                const double want = direction * expected[level][half];
                EXPECT_NEAR(table[2 * level + half], want, 1e-7);
            }
        }
        // The deepest level: sin x = x to far below float resolution.
        const double tiny = direction * std::ldexp(kPi, -31);
        EXPECT_FLOAT_EQ(table[63], static_cast<float>(tiny));
        EXPECT_FLOAT_EQ(table[62], static_cast<float>(tiny / 2));
    }
    EXPECT_NE(sineTables.GetTable(0, 1), sineTables.GetTable(0, -1));
}

// 3.0103 * log2(p) is 10 log10(p) within the fast logarithm's error (under 0.01 dB); the
// periodic Hann window of n points sums to n/2.
TEST(WindowedSpectrum, LevelsAreRelativeToAFullScaleSine) {
    struct Case {
        int n;
        int bin;
        bool cosine;
    };
    const Case cases[] = {{16, 3, false}, {512, 1, true}, {2048, 100, false}, {4096, 2000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " bin " << c.bin);
        std::vector<float> in(c.n);
        for (int j = 0; j < c.n; ++j) {
            const double t = 2.0 * kPi * ((static_cast<long long>(j) * c.bin) % c.n) / c.n;
            in[j] = static_cast<float>(c.cosine ? std::cos(t) : std::sin(t));
        }
        std::vector<float> out = {1.0f, 2.0f};
        WindowedFft(c.n).ComputeMagnitudeSpectrum(in.data(), out);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(c.n / 2));
        EXPECT_NEAR(out[c.bin], 0.0, 0.02);
        // The Hann main lobe: the neighbours are half the amplitude, -6.02 dB.
        EXPECT_NEAR(out[c.bin - 1], -6.0206, 0.03);
        EXPECT_NEAR(out[c.bin + 1], -6.0206, 0.03);
    }
}

TEST(WindowedSpectrum, SilenceGivesTheFloorInEveryBin) {
    for (int n : {2, 8, 1024}) {
        SCOPED_TRACE(n);
        const std::vector<float> zeros(n, 0.0f);
        std::vector<float> out;
        WindowedFft(n).ComputeMagnitudeSpectrum(zeros.data(), out);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(n / 2));
        const double floor = 3.0103 * -127.0 - 20.0 * std::log10(n / 4.0);
        for (float v : out) EXPECT_NEAR(v, floor, 1e-3);
    }
}

TEST(WindowedSpectrum, LengthsTheTransformCannotTakeGiveNoLevels) {
    for (int n : {-4, 0, 1, 3, 100, 1000}) {
        SCOPED_TRACE(n);
        const std::vector<float> in(n > 0 ? n : 0, 0.5f);
        std::vector<float> out = {1.0f};
        WindowedFft(n).ComputeMagnitudeSpectrum(in.data(), out);
        EXPECT_TRUE(out.empty());
    }
    std::vector<float> out = {1.0f};
    WindowedFft(64).ComputeMagnitudeSpectrum(nullptr, out);
    EXPECT_TRUE(out.empty());
}

} // namespace
