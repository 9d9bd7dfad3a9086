#include "LoudnessMeasurement.h"
#include "measurement_driver.h"
#include "programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using loudness::LoudnessMeasurement;
using loudness::LoudnessResults;
using namespace loudness_test;

namespace {

LoudnessResults measureInCalls(const Programme& p, const std::vector<int>& pattern) {
    LoudnessMeasurement m;
    m.setSampleRate(static_cast<float>(p.rate));
    std::int64_t at = 0;
    for (std::size_t i = 0; at < p.frames(); ++i) {
        const int n =
            static_cast<int>(std::min<std::int64_t>(pattern[i % pattern.size()], p.frames() - at));
        m.process(p.left.data() + at, p.right.data() + at, n);
        at += n;
    }
    return m.results();
}

void expectAllMeasured(const LoudnessResults& r) {
    for (float v : {r.momentary, r.shortTerm, r.integrated, r.momentaryMax, r.shortTermMax,
                    r.rangeLow, r.rangeHigh}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(v, -300.0f);
    }
}

} // namespace

struct SizeCase {
    float rate;
    int subBlock, momentary, shortTerm, period;
};

TEST(Measurement, WindowSizesFollowTheRate) {
    const SizeCase cases[] = {{48000.0f, 2400, 19200, 144000, 2400},
                              {44100.0f, 2205, 17640, 132300, 2205},
                              {96000.0f, 4800, 38400, 288000, 4800},
                              {22050.0f, 1102, 8816, 66120, 1102}};
    for (const SizeCase& c : cases) {
        LoudnessMeasurement m;
        loudness::OutputSchedule s;
        EXPECT_TRUE(m.setSampleRate(c.rate));
        s.setSampleRate(c.rate);
        EXPECT_EQ(m.subBlockLength(), c.subBlock) << c.rate;
        EXPECT_EQ(m.momentaryLength(), c.momentary) << c.rate;
        EXPECT_EQ(m.shortTermLength(), c.shortTerm) << c.rate;
        EXPECT_EQ(s.period(), c.period) << c.rate;
    }
}

struct CalibrationCase {
    double rate;
    bool bothChannels;
    double expected; // BS.1770: a 997 Hz sine at full scale on one channel reads -3.01
};

class Calibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(Calibration, FullScaleSineReadsTheCalibrationLevel) {
    const CalibrationCase c = GetParam();
    Programme p = toneProgramme({{5.0, 0.0}}, c.rate, 997.0);
    if (!c.bothChannels) std::fill(p.right.begin(), p.right.end(), 0.0f);
    const LoudnessResults r = measureInCalls(p, {512});
    EXPECT_NEAR(r.shortTerm, c.expected, 0.02);
    EXPECT_NEAR(r.momentary, c.expected, 0.02);
    EXPECT_NEAR(r.integrated, c.expected, 0.06); // histogram keys are 0.1 LU wide
}

INSTANTIATE_TEST_SUITE_P(
    Rates, Calibration,
    ::testing::Values(CalibrationCase{48000.0, false, -3.01}, CalibrationCase{48000.0, true, 0.0},
                      CalibrationCase{44100.0, false, -3.01}, CalibrationCase{44100.0, true, 0.0},
                      CalibrationCase{96000.0, false, -3.01}, CalibrationCase{32000.0, true, 0.0}));

// However the frames are cut into calls (down to single frames, up to calls far larger than a
// host block), every sample is measured once and the results are the same bits.
TEST(Measurement, CallSizesDoNotChangeTheResults) {
    const Programme p = noiseProgramme(7, 20.0, 48000.0, -23.0, 10.0);
    const LoudnessResults whole = measureInCalls(p, {static_cast<int>(p.frames())});
    const std::vector<std::vector<int>> patterns = {
        {1}, {7}, {511}, {2400}, {2399, 1, 2401}, {48000}, {3, 5000, 17, 640, 1}};
    for (const auto& pattern : patterns) {
        const LoudnessResults r = measureInCalls(p, pattern);
        EXPECT_EQ(r.momentary, whole.momentary);
        EXPECT_EQ(r.shortTerm, whole.shortTerm);
        EXPECT_EQ(r.integrated, whole.integrated);
        EXPECT_EQ(r.momentaryMax, whole.momentaryMax);
        EXPECT_EQ(r.shortTermMax, whole.shortTermMax);
        EXPECT_EQ(r.rangeLow, whole.rangeLow);
        EXPECT_EQ(r.rangeHigh, whole.rangeHigh);
    }
    expectAllMeasured(whole);
}

struct BadSampleCase {
    const char* name;
    float value;
    bool countsAsSilence;
};

class BadSamples : public ::testing::TestWithParam<BadSampleCase> {};

// 100 ms of bad samples in the middle of a steady tone: the meter recovers once its windows
// have passed the burst, and its results never become non-finite.
TEST_P(BadSamples, MeterRecoversAfterTheBurst) {
    const BadSampleCase c = GetParam();
    Programme p = toneProgramme({{20.0, -23.0}}, 48000.0);
    const std::int64_t from = framesOf(10.0, p.rate);
    for (std::int64_t i = from; i < from + framesOf(0.1, p.rate); ++i) {
        p.left[i] = c.value;
        if (i % 2 == 0) p.right[i] = c.value;
    }
    const MeterTrace t = runMeasurement(p);
    for (const OutputEvent& e : t.events) EXPECT_TRUE(std::isfinite(e.value)) << e.result;
    EXPECT_NEAR(t.at(kMomentary, framesOf(11.0, p.rate)), -23.0, 0.05);
    EXPECT_NEAR(t.at(kShortTerm, framesOf(14.0, p.rate)), -23.0, 0.05);
    if (c.countsAsSilence) {
        EXPECT_NEAR(t.last[kIntegrated], -23.0, 0.1);
        EXPECT_NEAR(t.last[kMomentaryMax], -23.0, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadSamples,
    ::testing::Values(BadSampleCase{"nan", std::numeric_limits<float>::quiet_NaN(), true},
                      BadSampleCase{"inf", std::numeric_limits<float>::infinity(), true},
                      BadSampleCase{"minus_inf", -std::numeric_limits<float>::infinity(), true},
                      BadSampleCase{"largest", std::numeric_limits<float>::max(), false},
                      BadSampleCase{"minus_largest", -std::numeric_limits<float>::max(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Rates at which no 50 ms sub-block exists, at which the K-weighting cannot be derived (its
// shelf above the Nyquist frequency), or that are not rates at all: the measurement stays
// idle, returns at once however many frames it is given, and reports nothing measured.
TEST(Measurement, UnusableRatesLeaveTheMeterIdle) {
    const float rates[] = {0.0f,
                           10.0f,
                           19.99f,
                           20.0f,
                           1000.0f,
                           3300.0f,
                           -48000.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           1.0e12f};
    std::vector<float> x(1 << 20, 0.5f);
    for (float rate : rates) {
        LoudnessMeasurement m;
        EXPECT_FALSE(m.setSampleRate(rate)) << rate;
        m.process(x.data(), x.data(), static_cast<int>(x.size()));
        const LoudnessResults r = m.results();
        EXPECT_EQ(r.momentary, -300.0f);
        EXPECT_EQ(r.integrated, -300.0f);
        loudness::OutputSchedule s;
        s.setSampleRate(rate);
        EXPECT_GE(s.period(), 1);
    }
}

// Just above the lowest rate that can be metered the filters are stable: a sine at a quarter
// of the rate keeps every state finite and reads a finite loudness.
TEST(Measurement, LowestUsableRatesMeasure) {
    for (float rate : {3500.0f, 8000.0f}) {
        LoudnessMeasurement m;
        ASSERT_TRUE(m.setSampleRate(rate)) << rate;
        std::vector<float> x(static_cast<std::size_t>(rate) * 5);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * static_cast<float>(std::sin(0.5 * M_PI * i));
        m.process(x.data(), x.data(), static_cast<int>(x.size()));
        for (const auto* f : {&m.preFilter(), &m.rlbFilter()}) {
            EXPECT_TRUE(std::isfinite(f->state(0).w1)) << rate;
            EXPECT_NE(f->state(0).w1, 0.0) << rate;
        }
        EXPECT_GT(m.results().shortTerm, -20.0f) << rate;
        EXPECT_LT(m.results().shortTerm, 10.0f) << rate;
    }
}

// Only complete gating blocks count: before 400 ms of signal there is no integrated loudness,
// before 3 s no range, and a steady tone has no range at all (its ramp-up is not gated).
TEST(Measurement, OnlyCompleteBlocksAreGated) {
    struct Case {
        double seconds;
        bool integrated, range;
    };
    for (const Case c :
         {Case{0.35, false, false}, Case{2.9, true, false}, Case{10.0, true, true}}) {
        const LoudnessResults r =
            measureInCalls(toneProgramme({{c.seconds, -23.0}}, 48000.0), {512});
        if (c.integrated) {
            EXPECT_NEAR(r.integrated, -23.0, 0.05) << c.seconds;
        } else {
            EXPECT_EQ(r.integrated, -300.0f) << c.seconds;
        }
        if (c.range) {
            EXPECT_EQ(r.rangeLow, r.rangeHigh) << c.seconds;
            EXPECT_NEAR(r.rangeHigh, -23.0, 0.05);
        } else {
            EXPECT_EQ(r.rangeLow, -300.0f) << c.seconds;
            EXPECT_EQ(r.rangeHigh, -300.0f) << c.seconds;
        }
    }
}

// A reset in the middle of a steady tone: every result goes back to "nothing measured" at the
// next output, and the measurement that follows is that of the tone alone: the windows that
// still held silence from the reset are not gated.
TEST(Measurement, ResetStartsTheMeasurementAnew) {
    for (std::int64_t resetAt : {std::int64_t{480000}, std::int64_t{480000 + 1234}}) {
        const Programme p = toneProgramme({{10.0, -30.0}, {20.0, -23.0}}, 48000.0);
        RunOptions o;
        o.resets = {resetAt};
        const MeterTrace t = runMeasurement(p, o);
        // An output goes out at least every period plus one block.
        const std::int64_t firstAfter = resetAt + 2400 + 700;
        EXPECT_EQ(t.at(kIntegrated, firstAfter), -300.0f);
        EXPECT_EQ(t.at(kRangeLow, firstAfter), -300.0f);
        EXPECT_EQ(t.at(kRangeHigh, firstAfter), -300.0f);
        EXPECT_LT(t.at(kMomentaryMax, firstAfter), -30.0f);
        EXPECT_NEAR(t.last[kIntegrated], -23.0, 0.05);
        EXPECT_EQ(t.last[kRangeLow], t.last[kRangeHigh]);
        EXPECT_NEAR(t.last[kShortTermMax], -23.0, 0.05);
    }
}

// Silence after a tone: momentary and short-term fall to -300 once the windows have passed
// (the filters ring down to exact zeros); what was measured stays.
TEST(Measurement, SilenceKeepsWhatWasMeasured) {
    const Programme p = toneProgramme({{10.0, -20.0}, {8.0, -300.0}}, 48000.0);
    const MeterTrace t = runMeasurement(p);
    EXPECT_EQ(t.last[kMomentary], -300.0f);
    EXPECT_EQ(t.last[kShortTerm], -300.0f);
    // Once the last gating block that overlaps the tone has passed, nothing changes any more.
    const std::int64_t settled = framesOf(13.5, p.rate);
    for (int r : {kIntegrated, kMomentaryMax, kShortTermMax, kRangeLow, kRangeHigh}) {
        EXPECT_TRUE(t.sentDuring(r, settled, p.frames()).empty()) << r;
        EXPECT_GT(t.last[r], -300.0f) << r;
    }
    EXPECT_NEAR(t.last[kIntegrated], -20.0, 0.1);
    EXPECT_NEAR(t.last[kMomentaryMax], -20.0, 0.05);
}

struct ReadingCase {
    const char* name;
    std::int64_t end;   // frames measured
    std::int64_t reset; // frame of a reset, or -1
};

// The reading at the end takes exactly the last 400 ms and 3 s, wherever the end falls in its
// sub-block. The same programme with silence in front, so that its end falls on a sub-block
// boundary, reads those windows on the sub-block grid: the filters turn silence into exact
// zeros, so both see the same energies.
TEST(Measurement, ReadingAtTheEndTakesExactlyTheLastWindows) {
    const Programme p = noiseProgramme(3, 6.0, 48000.0, -23.0, 12.0);
    const ReadingCase cases[] = {
        {"on_a_boundary", 4 * 48000, -1},
        {"one_frame_past", 4 * 48000 + 1, -1},
        {"mid_sub_block", 4 * 48000 + 1234, -1},
        {"one_frame_short", 4 * 48000 + 2399, -1},
        {"shorter_than_400_ms", 7777, -1},
        {"past_3_s", 5 * 48000 + 917, -1},
        {"after_a_reset", 4 * 48000 + 2000, 3 * 48000 + 500},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measure = [&](std::int64_t pad) {
            LoudnessMeasurement m;
            m.setSampleRate(48000.0f);
            const std::vector<float> silence(static_cast<std::size_t>(pad), 0.0f);
            m.process(silence.data(), silence.data(), static_cast<int>(pad));
            const std::int64_t reset = c.reset < 0 ? c.end : c.reset;
            m.process(p.left.data(), p.right.data(), static_cast<int>(reset));
            if (c.reset >= 0) m.reset();
            m.process(p.left.data() + reset, p.right.data() + reset,
                      static_cast<int>(c.end - reset));
            return m;
        };
        LoudnessMeasurement atEnd = measure(0);
        const LoudnessResults before = atEnd.results();
        atEnd.readNow();
        const LoudnessResults r = atEnd.results();
        const LoudnessResults grid = measure((2400 - c.end % 2400) % 2400).results();
        EXPECT_NEAR(r.momentary, grid.momentary, 1e-4);
        EXPECT_NEAR(r.shortTerm, grid.shortTerm, 1e-4);
        EXPECT_EQ(r.momentaryMax, std::max(before.momentaryMax, r.momentary));
        EXPECT_EQ(r.shortTermMax, std::max(before.shortTermMax, r.shortTerm));
        // Only whole gating blocks are gated: the end changes neither gate.
        EXPECT_EQ(r.integrated, before.integrated);
        EXPECT_EQ(r.rangeLow, before.rangeLow);
        EXPECT_EQ(r.rangeHigh, before.rangeHigh);
        if (c.end % 2400 == 0) {
            EXPECT_EQ(r.momentary, before.momentary);
            EXPECT_EQ(r.shortTerm, before.shortTerm);
        }
    }
}

// The k-th output (from 0) goes out at the end of the first call that ends after k periods,
// once the call's frames are measured; the first one therefore at the end of the first call.
TEST(OutputSchedule, EachOutputGoesOutAtTheEndOfTheFirstCallAfterItsPeriod) {
    const std::vector<std::vector<int>> patterns = {{512},  {64},      {2400},
                                                    {4096}, {1, 2399}, {700, 13, 5000, 1}};
    for (const auto& pattern : patterns) {
        loudness::OutputSchedule s;
        s.setSampleRate(48000.0f);
        std::int64_t end = 0, sent = 0;
        for (int call = 0; end < 10 * 48000; ++call) {
            const int n = pattern[call % pattern.size()];
            end += n;
            const bool expected = end > sent * 2400;
            ASSERT_EQ(s.advance(n), expected) << "call " << call << " ending at " << end;
            if (expected) ++sent;
            if (call == 0) {
                EXPECT_EQ(sent, 1);
            }
        }
    }
}

TEST(OutputSchedule, HugeCallsDoNotOverflowTheCountdown) {
    loudness::OutputSchedule s;
    s.setSampleRate(48000.0f);
    for (int i = 0; i < 100; ++i) s.advance(std::numeric_limits<int>::max());
    EXPECT_TRUE(s.advance(1));
}
