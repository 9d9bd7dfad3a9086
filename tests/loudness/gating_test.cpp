/*
 * Checks the preallocated integrated and range gates against a map-based reference. It feeds both
 * the same stream of block mean squares and compares after every block, with random mixes of
 * levels and odd values. Further tests cover the absolute gate under a quiet programme, results
 * that stay unmeasured when no block passes, and the rounding and clamping of histogram keys. A
 * value of -300 stands for an unmeasured result throughout, and the random tests need exact float
 * equality, not nearness.
 */
#include "Gating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

// Inverts LUFS = -0.691 + 10 log10(p), so -23 LUFS gives 10^(-2.2309).
double meanSquareOf(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

// The gates written the plain way, with ordered maps and a power function per key, as the
// reference for the preallocated arrays. Blocks at or below -70 LUFS are not entered.
struct MapGates {
    // Running count and sum of blocks above the absolute gate; gate is recomputed from them after
    // each block.
    int count = 0;
    double sum = 0.0;
    double gate = -70.0;
    std::map<int, int> histogram;
    // Keeps its last value whenever a block leaves the gate at or above the top key.
    float integrated = -300.0f;

    int rangeCount = 0;
    double rangeSum = 0.0;
    double rangeGate = -70.0;
    std::map<int, int> rangeHistogram;
    float low = -300.0f, high = -300.0f;

    // 100 log10(p) - 6.91 is ten times the LUFS, so keys are tenths of LUFS rounded half away from
    // zero: -23.06 LUFS gives -230.6, then -231.1, truncated to -231.
    static int key(double p) {
        double x = 100.0 * std::log10(p) - 6.91;
        x = x > 0.0 ? x + 0.5 : x - 0.5;
        return static_cast<int>(x);
    }
    // -69.309 + -0.691 is -70, so only blocks above -70 LUFS pass; zero (log of 0 is minus
    // infinity), negatives (log gives NaN), NaN and infinities all fail.
    static bool above(double p) { return std::isfinite(p) && 10.0 * std::log10(p) > -69.309; }

    void addIntegrated(double p) {
        if (!above(p)) return;
        ++count;
        sum += p;
        // Relative gate 10 LU below the mean loudness of the blocks so far: -0.691 - 10.
        gate = 10.0 * std::log10(sum / count) - 10.691;
        ++histogram[key(p)];
        if (!(gate < histogram.rbegin()->first * 0.1)) return;
        // gate < top key / 10 makes gate * 10 lie below the top key, and truncation toward zero
        // can raise it only to the next integer, so j never passes the top key and the search
        // below stops.
        int j = static_cast<int>(gate * 10.0);
        while (histogram.find(j) == histogram.end()) ++j;
        double n = 0.0, e = 0.0;
        for (auto it = histogram.find(j); it != histogram.end(); ++it) {
            n += it->second;
            // 10^(key/100 + 0.0691) equals meanSquareOf(key / 10), so each block counts at its
            // key's level rather than its exact power.
            e += it->second * std::pow(10.0, it->first * 0.01 + 0.0691);
        }
        integrated = static_cast<float>(10.0 * std::log10(e / n) - 0.691);
    }

    void addRange(double p) {
        if (!above(p)) return;
        ++rangeCount;
        rangeSum += p;
        // The range gate sits 20 LU below the mean, not 10.
        rangeGate = 10.0 * std::log10(rangeSum / rangeCount) - 20.691;
        ++rangeHistogram[key(p)];
        if (!(rangeGate < rangeHistogram.rbegin()->first * 0.1)) return;
        int j = static_cast<int>(rangeGate * 10.0);
        while (rangeHistogram.find(j) == rangeHistogram.end()) ++j;
        // b is the count of blocks at or above the first key at the range gate; low and high are
        // taken as shares of it.
        double b = 0.0;
        for (auto it = rangeHistogram.find(j); it != rangeHistogram.end(); ++it) b += it->second;
        double running = 0.0;
        for (auto it = rangeHistogram.find(j); it != rangeHistogram.end(); ++it) {
            running += it->second;
            // Low is the first key from below where the running count reaches 10 % of b.
            if (running >= b * 0.1) {
                low = static_cast<float>(it->first * 0.1);
                break;
            }
        }
        running = 0.0;
        for (auto it = rangeHistogram.rbegin(); it != rangeHistogram.rend(); ++it) {
            running += it->second;
            // High is the first key from the top where the running count reaches 5 % of b, that is
            // the 95th percentile.
            if (running >= b * 0.05) {
                high = static_cast<float>(it->first * 0.1);
                break;
            }
        }
    }
};

} // namespace

// One random programme: levels uniform in [lowLufs, highLufs], with oddChance of replacing a block
// by one of the odd values.
struct BlockMix {
    const char* name;
    double lowLufs, highLufs;
    double oddChance; // chance of a zero, a NaN, an infinity or a block far below -70
};

class GatingAgainstMap : public ::testing::TestWithParam<BlockMix> {};

TEST_P(GatingAgainstMap, ArrayGivesTheSameResultsAfterEveryBlock) {
    const BlockMix mix = GetParam();
    // A fixed seed makes every run draw the same blocks.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> level(mix.lowLufs, mix.highLufs);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Each of these must be ignored by both gates; the block at -70 sits on the absolute gate's
    // edge.
    const double odd[] = {0.0,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          meanSquareOf(-120.0),
                          meanSquareOf(-85.0),
                          meanSquareOf(-70.0)};
    loudness::IntegratedGate integrated;
    loudness::RangeGate range;
    MapGates reference;
    for (int i = 0; i < 20000; ++i) {
        const double p =
            chance(rng) < mix.oddChance ? odd[rng() % std::size(odd)] : meanSquareOf(level(rng));
        integrated.addBlock(p);
        range.addBlock(p);
        reference.addIntegrated(p);
        reference.addRange(p);
        // Exact equality: the arrays must give the very floats the map version gives.
        ASSERT_EQ(integrated.integrated(), reference.integrated) << "block " << i;
        ASSERT_EQ(range.low(), reference.low) << "block " << i;
        ASSERT_EQ(range.high(), reference.high) << "block " << i;
        // Both sides are reset together, so the remaining 8000 blocks must again agree with a
        // fresh reference.
        if (i == 12000) { // a reset in the middle starts both anew
            integrated.reset();
            range.reset();
            reference = MapGates{};
        }
    }
}

// "loud" reaches 30 LUFS and "straddles_zero" crosses 0, where the rounding of keys changes
// direction.
INSTANTIATE_TEST_SUITE_P(Mixes, GatingAgainstMap,
                         ::testing::Values(BlockMix{"programme", -45.0, -5.0, 0.02},
                                           BlockMix{"quiet", -75.0, -55.0, 0.05},
                                           BlockMix{"loud", -10.0, 30.0, 0.0},
                                           BlockMix{"straddles_zero", -3.0, 3.0, 0.0},
                                           BlockMix{"mostly_odd", -30.0, -20.0, 0.7}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the relative gate, a block at or below -70 LUFS never counts: a programme at -62
// LUFS has its relative gate at -72, below the absolute gate.
TEST(Gating, AbsoluteGateHoldsUnderAQuietProgramme) {
    loudness::IntegratedGate integrated;
    loudness::RangeGate range;
    for (int i = 0; i < 100; ++i) {
        for (double l : {-62.0, -71.0, -62.0, -69.0, -75.0}) {
            integrated.addBlock(meanSquareOf(l));
            range.addBlock(meanSquareOf(l));
        }
    }
    // Per block energies: two at -62 and one at -69; -71 and -75 are left out.
    const double expected =
        10.0 * std::log10((2.0 * std::pow(10.0, -6.2) + std::pow(10.0, -6.9)) / 3.0);
    EXPECT_NEAR(integrated.integrated(), expected, 0.05);
    EXPECT_NEAR(range.low(), -69.0, 0.05);
    EXPECT_NEAR(range.high(), -62.0, 0.05);
    // Key -710 (a -71 block) and key -750 must never be entered.
    EXPECT_EQ(integrated.histogram().count(-710), 0);
    EXPECT_EQ(range.histogram().count(-750), 0);
}

TEST(Gating, NothingAboveTheAbsoluteGateLeavesTheResultsUnmeasured) {
    loudness::IntegratedGate integrated;
    loudness::RangeGate range;
    // -1.0 is a negative mean square, whose log is NaN.
    for (double p :
         {0.0, meanSquareOf(-80.0), meanSquareOf(-70.0), std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity(), -1.0}) {
        integrated.addBlock(p);
        range.addBlock(p);
    }
    EXPECT_EQ(integrated.integrated(), -300.0f);
    EXPECT_EQ(range.low(), -300.0f);
    EXPECT_EQ(range.high(), -300.0f);
    EXPECT_TRUE(integrated.histogram().empty());
}

struct KeyCase {
    double lufs;
    int key;
};

// The cases are symmetric about 0: -0.04 and 0.04 both round to key 0.
TEST(Gating, KeysAreTenthsRoundedHalfAwayFromZero) {
    const KeyCase cases[] = {{-23.04, -230}, {-23.06, -231}, {-69.96, -700}, {5.04, 50},
                             {5.06, 51},     {-0.04, 0},     {0.04, 0},      {0.06, 1}};
    for (const KeyCase& c : cases)
        EXPECT_EQ(loudness::histogramKey(meanSquareOf(c.lufs)), c.key) << c.lufs;
    // Outside the keys: clamped, never an undefined conversion.
    EXPECT_EQ(loudness::histogramKey(std::numeric_limits<double>::infinity()),
              loudness::GatingHistogram::kHighestKey);
    // NaN and zero (log of minus infinity) both fall to the lowest key.
    EXPECT_EQ(loudness::histogramKey(std::numeric_limits<double>::quiet_NaN()),
              loudness::GatingHistogram::kLowestKey);
    EXPECT_EQ(loudness::histogramKey(0.0), loudness::GatingHistogram::kLowestKey);
}

TEST(Gating, HugeBlocksStayWithinTheKeys) {
    // The loudest block that float samples through the K-weighting can make is below 800 LUFS.
    loudness::IntegratedGate integrated;
    // Two blocks near the top of the key range still give an integrated value between them.
    integrated.addBlock(meanSquareOf(785.0));
    integrated.addBlock(meanSquareOf(790.0));
    EXPECT_GT(integrated.integrated(), 785.0f);
    EXPECT_LT(integrated.integrated(), 790.0f);
    // Beyond the keys: clamped into the top key, every result stays finite.
    loudness::RangeGate range;
    // The largest double clamps into the top key.
    for (double p : {std::numeric_limits<double>::max(), meanSquareOf(-20.0)}) {
        integrated.addBlock(p);
        range.addBlock(p);
    }
    EXPECT_TRUE(std::isfinite(integrated.integrated()));
    EXPECT_TRUE(std::isfinite(range.low()));
    EXPECT_TRUE(std::isfinite(range.high()));
}
