// The relative gate against a reference worked out here from the programme alone: a loud and
// a quiet stretch of a stereo 997 Hz tone (whose loudness is its peak level in dBFS), their
// lengths chosen so that the quiet stretch's blocks sit 0.05 LU above or below the gate. The
// expected integrated loudness comes from the block energies of the chosen stretches; a gate
// 0.1 LU off either way takes in or leaves out half the programme and misses it by LUs.

#include "LoudnessMeasurement.h"
#include "programme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace loudness_test;

namespace {

double energyOf(double lufs) { return std::pow(10.0, lufs / 10.0); }
double lufsOf(double energy) { return 10.0 * std::log10(energy); }

// The gating blocks (400 ms, every 100 ms) of a programme of `loudSeconds` at `loud` LUFS
// followed by `quietSeconds` at `quiet`, each block's energy the time-weighted mix of the two.
std::vector<double> blockEnergies(double loud, double loudSeconds, double quiet,
                                  double quietSeconds) {
    std::vector<double> blocks;
    const int tenths = static_cast<int>(std::lround((loudSeconds + quietSeconds) * 10));
    const int loudTenths = static_cast<int>(std::lround(loudSeconds * 10));
    for (int end = 4; end <= tenths; ++end) {
        const int loudPart = std::max(0, std::min(end, loudTenths) - (end - 4));
        blocks.push_back((loudPart * energyOf(loud) + (4 - loudPart) * energyOf(quiet)) / 4.0);
    }
    return blocks;
}

struct Reference {
    double gate;       // LUFS: the mean loudness of the blocks less 10 LU
    double integrated; // LUFS: the mean of the blocks at or above the gate
};

Reference reference(const std::vector<double>& blocks) {
    double sum = 0.0;
    for (double e : blocks) sum += e;
    const double gate = lufsOf(sum / static_cast<double>(blocks.size())) - 10.0;
    double kept = 0.0;
    int count = 0;
    for (double e : blocks)
        if (lufsOf(e) > gate) {
            kept += e;
            ++count;
        }
    return {gate, lufsOf(kept / count)};
}

struct GateCase {
    const char* name;
    double quietAboveGate; // LU: where the quiet blocks sit against the gate
};

class RelativeGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(RelativeGate, IntegratedLoudnessMatchesTheReference) {
    const double loud = -20.3, quiet = -33.0, seconds = 40.0;
    // The loud stretch's length (in 100 ms steps) that puts the gate where the case wants it.
    double loudSeconds = 0.0, best = 1e9;
    for (double s = 10.0; s <= 30.0; s += 0.1) {
        const double miss = std::fabs(reference(blockEnergies(loud, s, quiet, seconds - s)).gate -
                                      (quiet - GetParam().quietAboveGate));
        if (miss < best) {
            best = miss;
            loudSeconds = std::round(s * 10.0) / 10.0;
        }
    }
    const Reference r = reference(blockEnergies(loud, loudSeconds, quiet, seconds - loudSeconds));
    ASSERT_NEAR(r.gate, quiet - GetParam().quietAboveGate, 0.02) << "the programme is as meant";

    loudness::LoudnessMeasurement m;
    ASSERT_TRUE(m.setSampleRate(48000.0f));
    const Programme p =
        toneProgramme({{loudSeconds, loud}, {seconds - loudSeconds, quiet}}, 48000.0, 997.0);
    for (std::int64_t at = 0; at < p.frames(); at += 512) {
        const int n = static_cast<int>(std::min<std::int64_t>(512, p.frames() - at));
        m.process(p.left.data() + at, p.right.data() + at, n);
    }
    // Moving the gate 0.1 LU either way changes the answer by more than 2 LU.
    EXPECT_NEAR(m.results().integrated, r.integrated, 0.05)
        << "loud for " << loudSeconds << " s; gate " << r.gate;
}

INSTANTIATE_TEST_SUITE_P(QuietBlocks, RelativeGate,
                         ::testing::Values(GateCase{"JustAboveTheGate", 0.05},
                                           GateCase{"JustBelowTheGate", -0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
