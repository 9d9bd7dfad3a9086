// Our meter against libebur128 on the EBU signals and on noise programmes: momentary and
// short-term at our output instants, integrated loudness and loudness range at the end.

#include "loudness_module.h"
#include "reference.h"
#include "conformance_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace loudness_test;

namespace {

struct DifferentialCase {
    std::string name;
    std::function<Programme(double rate)> make;
    // libebur128 takes a short-term reading for the range once a second, we every 100 ms. On
    // signals made of a few short bursts the two samplings see different distributions, so
    // the range is compared only where the programme's level moves slowly or in long steps.
    bool compareRange;
};

std::vector<DifferentialCase> cases() {
    std::vector<DifferentialCase> v;
    for (int n : {1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14}) {
        const TestSignal s = tech3341(n);
        v.push_back(
            {s.name, [s](double r) { return toneProgramme(s.segments, r); }, s.bursts.empty()});
    }
    for (int n : {1, 2, 3, 4}) {
        const TestSignal s = tech3342(n);
        v.push_back({s.name, [s](double r) { return toneProgramme(s.segments, r); }, true});
    }
    v.push_back({"below_absolute_gate",
                 [](double r) {
                     return toneProgramme({{10, -72}, {20, -62}, {10, -68}, {10, -75}}, r);
                 },
                 true});
    v.push_back({"noise_programme",
                 [](double r) { return noiseProgramme(11, 300.0, r, -23.0, 6.0); }, true});
    v.push_back({"noise_dynamic",
                 [](double r) { return noiseProgramme(12, 300.0, r, -30.0, 10.0); }, true});
    v.push_back(
        {"noise_loud", [](double r) { return noiseProgramme(13, 120.0, r, -6.0, 3.0); }, true});
    v.push_back(
        {"noise_quiet", [](double r) { return noiseProgramme(14, 300.0, r, -62.0, 8.0); }, true});
    return v;
}

struct DifferentialParam {
    std::size_t index;
    double rate;
};

class Differential : public ::testing::TestWithParam<DifferentialParam> {};

TEST_P(Differential, AgreesWithLibebur128) {
    const DifferentialCase c = cases()[GetParam().index];
    const Programme p = c.make(GetParam().rate);
    const MeterTrace t = runModule(p);
    const int subBlock = static_cast<int>(static_cast<float>(p.rate) * 0.05f);
    const ReferenceRun ref = runReference(p, subBlock);

    double worst[2] = {0.0, 0.0};
    for (const OutputEvent& e : t.events) {
        if (e.result != kMomentary && e.result != kShortTerm) continue;
        // A reading sent at a frame is that of the last sub-block boundary up to the end of
        // that frame.
        const double expected =
            e.result == kMomentary ? ref.momentaryAt(e.frame + 1) : ref.shortTermAt(e.frame + 1);
        if (std::isnan(expected)) continue; // before the first boundary
        const double diff = std::abs(e.value - floorAt300(expected));
        ASSERT_LE(diff, 0.1) << (e.result == kMomentary ? "M" : "S") << " at frame " << e.frame;
        worst[e.result] = std::max(worst[e.result], diff);
    }
    EXPECT_NEAR(t.last[kIntegrated], floorAt300(ref.integrated), 0.05);
    const double lra = t.last[kRangeHigh] - t.last[kRangeLow];
    if (c.compareRange) {
        EXPECT_NEAR(lra, ref.range, 0.5);
    }
    std::printf(
        "[ figures  ] %s at %.0f Hz: |dM| <= %.4f, |dS| <= %.4f, I %.3f vs %.3f, "
        "LRA %.2f vs %.2f\n",
        c.name.c_str(), GetParam().rate, worst[kMomentary], worst[kShortTerm], t.last[kIntegrated],
        ref.integrated, lra, ref.range);
}

std::vector<DifferentialParam> allParams() {
    std::vector<DifferentialParam> v;
    for (std::size_t i = 0; i < cases().size(); ++i)
        for (double rate : {48000.0, 44100.0}) v.push_back({i, rate});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Programmes, Differential, ::testing::ValuesIn(allParams()),
                         [](const auto& info) {
                             return cases()[info.param.index].name + "_" +
                                    std::to_string(static_cast<int>(info.param.rate));
                         });

} // namespace
