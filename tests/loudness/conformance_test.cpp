// The EBU Tech 3341 and 3342 test signals run at 48 kHz and 44.1 kHz through the meter, against
// their tolerances: 0.1 LU for loudness, 1 LU for the loudness range.

#include "loudness_module.h"
#include "conformance_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace loudness_test;

namespace {

struct Check {
    const char* what;
    double measured;
    double expected;
    double below; // allowed below the expected value
    double above; // allowed above it
};

// Every value an output sent in [from, to) must lie within the tolerance.
void addSentValues(std::vector<Check>& checks, const MeterTrace& t, int result, const char* what,
                   std::int64_t from, std::int64_t to, double expected) {
    for (float v : t.sentDuring(result, from, to)) checks.push_back({what, v, expected, 0.1, 0.1});
}

// A 400 ms burst against a momentary window that moves in 50 ms steps: the best window may
// miss up to 25 ms of the burst, that is 10 log10(375 / 400) = -0.28 LU.
const double kMomentaryGridLoss = 0.3;

std::vector<Check> judge(int caseNumber, bool range, const TestSignal& s, double rate) {
    const Programme p = toneProgramme(s.segments, rate);
    const MeterTrace t = runModule(p);
    const auto at = [rate](double seconds) { return framesOf(seconds, rate); };
    std::vector<Check> c;
    if (range) {
        const double expected[] = {0, 10, 5, 20, 15};
        c.push_back(
            {"LRA", t.last[kRangeHigh] - t.last[kRangeLow], expected[caseNumber], 1.0, 1.0});
        return c;
    }
    switch (caseNumber) {
    case 1:
    case 2: {
        const double level = s.segments.front().dbfs;
        addSentValues(c, t, kMomentary, "M", at(0.5), p.frames(), level);
        addSentValues(c, t, kShortTerm, "S", at(3.1), p.frames(), level);
        c.push_back({"I", t.last[kIntegrated], level, 0.1, 0.1});
        break;
    }
    case 3:
    case 4:
    case 5: c.push_back({"I", t.last[kIntegrated], -23.0, 0.1, 0.1}); break;
    case 9: addSentValues(c, t, kShortTerm, "S", at(3.05), p.frames(), -23.0); break;
    case 12: addSentValues(c, t, kMomentary, "M", at(0.45), p.frames(), -23.0); break;
    default: { // the burst signals: the largest reading over each burst and 0.2 s after it
        const bool momentary = caseNumber >= 13;
        for (const TestSignal::Burst& b : s.bursts) {
            const float m =
                t.maxOver(momentary ? kMomentary : kShortTerm, at(b.start), at(b.end + 0.2));
            c.push_back({momentary ? "max M" : "max S", m, b.dbfs,
                         momentary ? kMomentaryGridLoss : 0.1, 0.1});
        }
    }
    }
    return c;
}

struct ConformanceParam {
    int caseNumber;
    bool range; // a Tech 3342 case
    double rate;
};

class Conformance : public ::testing::TestWithParam<ConformanceParam> {};

TEST_P(Conformance, MeetsTheTolerance) {
    const ConformanceParam param = GetParam();
    const TestSignal s = param.range ? tech3342(param.caseNumber) : tech3341(param.caseNumber);
    const std::vector<Check> checks = judge(param.caseNumber, param.range, s, param.rate);
    ASSERT_FALSE(checks.empty());
    double worstBelow = 0.0, worstAbove = 0.0;
    for (const Check& c : checks) {
        EXPECT_GE(c.measured, c.expected - c.below) << c.what;
        EXPECT_LE(c.measured, c.expected + c.above) << c.what;
        worstBelow = std::min(worstBelow, c.measured - c.expected);
        worstAbove = std::max(worstAbove, c.measured - c.expected);
    }
    std::printf("[ figures  ] %s at %.0f Hz: %s deviates %+.3f .. %+.3f (first reading %.3f)\n",
                s.name.c_str(), param.rate, checks.front().what, worstBelow, worstAbove,
                checks.front().measured);
}

std::vector<ConformanceParam> allParams() {
    std::vector<ConformanceParam> v;
    for (double rate : {48000.0, 44100.0}) {
        for (int n : {1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14}) v.push_back({n, false, rate});
        for (int n : {1, 2, 3, 4}) v.push_back({n, true, rate});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Conformance, ::testing::ValuesIn(allParams()), [](const auto& info) {
        const auto& p = info.param;
        return (p.range ? tech3342(p.caseNumber) : tech3341(p.caseNumber)).name + "_" +
               std::to_string(static_cast<int>(p.rate));
    });

} // namespace
