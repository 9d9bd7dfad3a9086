// The fast approximations against glibc in double, over their working
// ranges, plus the exact values that follow from their constants and the
// limits of the saturating functions.
#include "fastmaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using namespace fastmaths;

struct Bound {
    const char* name;
    float (*fast)(float);
    double (*reference)(double);
    double lo, hi;
    bool logSweep;   // sample lo..hi geometrically (positive ranges)
    bool relative;   // relative error instead of absolute
    double maxError; // the approximation's own error, with a little room
};

// The bounds are those of the approximations: the power of two is linear in
// the mantissa (3.9 % at worst), the logarithms read the bit pattern
// (0.0573 absolute in log2), the sine is a corrected parabola (~1e-3).
const Bound kBounds[] = {
    {"pow2", fastPow2, [](double x) { return std::exp2(x); }, -125.0, 128.05, false, true, 0.039},
    {"exp", fastExp, [](double x) { return std::exp(x); }, -87.0, 88.7, false, true, 0.039},
    {"ln", fastLn, [](double x) { return std::log(x); }, 1.2e-38, 3.4e38, true, false, 0.0398},
    {"log2", fastLog2, [](double x) { return std::log2(x); }, 1.2e-38, 3.4e38, true, false, 0.0574},
    {"sin", fastSin, [](double x) { return std::sin(x); }, -100 * M_PI, 100 * M_PI, false, false,
     0.00096},
    {"cos", fastCos, [](double x) { return std::cos(x); }, -100 * M_PI, 100 * M_PI, false, false,
     0.00096},
    {"tan", fastTan, [](double x) { return std::tan(x); }, -1.2, 1.2, false, true, 0.0126},
    {"tanh", fastTanh, [](double x) { return std::tanh(x); }, -50.0, 50.0, false, false, 0.02},
    {"erf", fastErf, [](double x) { return std::erf(x); }, -20.0, 20.0, false, false, 0.031},
    {"sigmoid", fastSigmoid, [](double x) { return 1.0 / (1.0 + std::exp(-x)); }, -90.0, 90.0,
     false, false, 0.01},
};

TEST(FastMaths, StaysWithinItsErrorBoundOfGlibc) {
    constexpr int kSteps = 400000;
    for (const Bound& b : kBounds) {
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i <= kSteps; ++i) {
            const double s = double(i) / kSteps;
            const float x = b.logSweep ? float(b.lo * std::pow(b.hi / b.lo, s))
                                       : float(b.lo + (b.hi - b.lo) * s);
            const double want = b.reference(x);
            const double got = b.fast(x);
            const double err =
                b.relative ? std::fabs(got - want) / std::fabs(want) : std::fabs(got - want);
            if (!(err <= worst)) { // NaN counts as worst
                worst = err;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, b.maxError) << b.name << " at x = " << worstAt;
    }
}

// ZO-Math's functions over their useful ranges: the worst absolute error
// everywhere and the worst relative error where the true value is at least
// 0.1 away from zero (near zero the error is absolute: tanh(0) is 0.0145). The
// README states these figures; the test prints them and holds them to what
// was measured, with a little room.
TEST(FastMaths, ZoMathErrorFigures) {
    struct Figures {
        const char* name;
        float (*fast)(float);
        double (*reference)(double);
        double lo, hi;
        bool logSweep;
        double maxAbsolute, maxRelative; // measured, plus room
    };
    // exp's absolute error grows with its value: only its relative one counts.
    constexpr double kNoBound = std::numeric_limits<double>::infinity();
    const Figures rows[] = {
        {"sin", fastSin, [](double x) { return std::sin(x); }, -100 * M_PI, 100 * M_PI, false,
         0.00095, 0.0079},
        {"cos", fastCos, [](double x) { return std::cos(x); }, -100 * M_PI, 100 * M_PI, false,
         0.00095, 0.0079},
        {"tan", fastTan, [](double x) { return std::tan(x); }, -1.5, 1.5, false, 0.22, 0.0155},
        {"tanh", fastTanh, [](double x) { return std::tanh(x); }, -50.0, 50.0, false, 0.0201,
         0.064},
        {"exp", fastExp, [](double x) { return std::exp(x); }, -87.0, 88.7, false, kNoBound,
         0.0395},
        {"ln", fastLn, [](double x) { return std::log(x); }, 1.2e-38, 3.4e38, true, 0.0398, 0.127},
        {"log2", fastLog2, [](double x) { return std::log2(x); }, 1.2e-38, 3.4e38, true, 0.0574,
         0.29},
        {"erf", fastErf, [](double x) { return std::erf(x); }, -20.0, 20.0, false, 0.0309, 0.0925},
        {"sigmoid", fastSigmoid, [](double x) { return 1.0 / (1.0 + std::exp(-x)); }, -90.0, 90.0,
         false, 0.0100, 0.0365},
    };
    constexpr int kSteps = 400000;
    for (const Figures& f : rows) {
        SCOPED_TRACE(f.name);
        double absolute = 0.0, relative = 0.0, absoluteAt = 0.0, relativeAt = 0.0;
        for (int i = 0; i <= kSteps; ++i) {
            const double s = double(i) / kSteps;
            const float x = f.logSweep ? float(f.lo * std::pow(f.hi / f.lo, s))
                                       : float(f.lo + (f.hi - f.lo) * s);
            const double want = f.reference(x);
            const double error = std::fabs(double(f.fast(x)) - want);
            if (!(error <= absolute)) { // NaN counts as worst
                absolute = error;
                absoluteAt = x;
            }
            if (std::fabs(want) >= 0.1 && !(error / std::fabs(want) <= relative)) {
                relative = error / std::fabs(want);
                relativeAt = x;
            }
        }
        std::printf("%-8s x in [%g, %g]: absolute %.4g at %.6g, relative %.4g at %.6g\n", f.name,
                    f.lo, f.hi, absolute, absoluteAt, relative, relativeAt);
        EXPECT_LE(absolute, f.maxAbsolute) << "at x = " << absoluteAt;
        EXPECT_LE(relative, f.maxRelative) << "at x = " << relativeAt;
    }
}

// Values fixed by the constants: 126.942696 places P2(0) at 0.9713478, and
// the bit-pattern logarithms of 1.0 and of -0.0 follow from their patterns.
TEST(FastMaths, ExactValuesOfTheConstants) {
    struct Case {
        const char* name;
        float got;
        float want;
    } cases[] = {
        {"P2(0)", fastPow2(0.0f), 0.9713478f},
        {"exp(0)", fastExp(0.0f), 0.9713478f},
        {"log2(1)", fastLog2(1.0f), 1065353216.0f * 0x1p-23f - 126.942696f},
        {"log2(-0)", fastLog2(-0.0f), 129.05731f},
        {"20 dB as volts", fastPow2(2.0f * 0.5f * 3.3073044f), 10.0f},
        {"tan(0)", fastTan(0.0f), 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_NEAR(fastLog2(1.0f), 0.05730438f, 1e-8f);
    EXPECT_NEAR(fastLn(1.0f), 0.03972626f, 1e-8f);
}

// The bit-pattern power has to stop at +infinity: without that cap the
// pattern runs into NaNs and then wraps to negative numbers, and the
// saturating functions lose their limits.
TEST(FastMaths, SaturatingFunctionsKeepTheirLimits) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float got;
        float want;
    } cases[] = {
        {"tanh(-45)", fastTanh(-45.0f), -1.0f},
        {"tanh(45)", fastTanh(45.0f), 1.0f},
        {"tanh(-1e6)", fastTanh(-1e6f), -1.0f},
        {"tanh(-1e30)", fastTanh(-1e30f), -1.0f},
        {"erf(40)", fastErf(40.0f), 1.0f},
        {"erf(-40)", fastErf(-40.0f), -1.0f},
        {"erf(1e20)", fastErf(1e20f), 1.0f},
        {"sigmoid(-100)", fastSigmoid(-100.0f), 0.0f},
        {"sigmoid(100)", fastSigmoid(100.0f), 1.0f},
        {"exp(100)", fastExp(100.0f), inf},
        {"exp(inf)", fastExp(inf), inf},
        {"P2(1e9)", fastPow2(1e9f), inf},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(FastMaths, PowerOfTwoIsMonotonicOverEveryArgument) {
    float prev = fastPow2(-1000.0f);
    EXPECT_GT(prev, 0.0f);
    for (float p = -1000.0f; p < 1000.0f; p += 0.001953125f) {
        const float y = fastPow2(p);
        ASSERT_FALSE(std::isnan(y)) << p;
        ASSERT_GE(y, prev) << p;
        prev = y;
    }
}

// Out of every function's domain: NaN in gives the documented constant or
// NaN, never an undefined conversion (the sanitizer build checks that).
TEST(FastMaths, NaNAndHugeArgumentsGiveDefinedResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(fastPow2(nan), 0.0f);
    EXPECT_EQ(fastExp(nan), 0.0f);
    EXPECT_EQ(fastTanh(nan), 1.0f);
    EXPECT_EQ(fastErf(nan), -1.0f);
    EXPECT_EQ(fastSigmoid(nan), 1.0f);
    EXPECT_TRUE(std::isnan(fastSin(nan)));
    EXPECT_TRUE(std::isnan(fastCos(nan)));
    EXPECT_TRUE(std::isnan(fastSin(inf)));
    // Beyond 2^31 turns a float cannot resolve one turn: defined as 0.
    for (float x : {1.4e10f, -1.4e10f, 1e30f, -3.4e38f}) {
        EXPECT_EQ(fastSin(x), 0.0f) << x;
        EXPECT_EQ(fastCos(x), 0.0f) << x;
    }
    // The last reducible arguments still give a value of the sine's range.
    for (float x : {1.3e10f, -1.3e10f}) EXPECT_LE(std::fabs(fastSin(x)), 1.0f) << x;
}

// The mantissa quadratic meets log2 at both ends of every octave (to within
// the rounding of its constants), so it is continuous across powers of two.
TEST(FastMaths, QuadraticLogMeetsPowersOfTwoAndIsContinuous) {
    for (int e = -126; e <= 127; ++e) {
        const float x = std::ldexp(1.0f, e);
        const float tol = 1.2e-7f * std::max(1.0f, std::fabs(float(e)));
        EXPECT_NEAR(fastLog2Quadratic(x), float(e), tol) << e;
        EXPECT_NEAR(fastLog2Quadratic(std::nextafter(x, 0.0f)), float(e), 2 * tol) << e;
    }
    for (float x = 0.01f; x < 100.0f; x *= 1.001f)
        EXPECT_NEAR(fastLog2Quadratic(x), std::log2(double(x)), 0.0098) << x;
}

} // namespace
