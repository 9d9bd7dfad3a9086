// "WH Loudness" through the module file's boundary: pins, schedule, event splits, hostile
// hosts, and no allocation while it processes.

#include "measurement_driver.h"
#include "loudness_module.h"
#include "programme.h"
#include "reference.h"
#include "alloc_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace loudness_test;

namespace {

std::vector<const wh_host::AudioHost::Record*> valuesOf(const wh_host::AudioHost& host,
                                                        wh::int32 pin) {
    std::vector<const wh_host::AudioHost::Record*> v;
    for (const auto& r : host.records())
        if (r.kind == wh_host::AudioHost::Kind::Value && r.pinId == pin) v.push_back(&r);
    return v;
}

float floatOf(const wh_host::AudioHost& host, const wh_host::AudioHost::Record& r) {
    float v = 0.0f;
    std::memcpy(&v, host.bytes(r).data(), 4);
    return v;
}

} // namespace

// Eleven pins: two audio inputs, the option and reset inputs, seven float outputs.
TEST(LoudnessModule, HasItsElevenPins) {
    LoudnessModule m(64, 48000.0f);
    EXPECT_EQ(m.openResult(), 0);
    // The description the host reads numbers them the same way.
    EXPECT_EQ(m.pin("Signal L"), kSignalL);
    EXPECT_EQ(m.pin("Signal R"), kSignalR);
    EXPECT_EQ(m.pin("Option"), kOption);
    EXPECT_EQ(m.pin("Reset"), kReset);
    EXPECT_EQ(m.pin("Momentary"), kFirstOutput + kMomentary);
    EXPECT_EQ(m.pin("Range High"), kFirstOutput + kRangeHigh);
    float buffer[64] = {};
    for (wh::int32 id = 0; id <= 10; ++id) EXPECT_EQ(m.plugin()->setBuffer(id, buffer), 0) << id;
    EXPECT_EQ(m.plugin()->setBuffer(11, buffer), -1);
    EXPECT_EQ(m.plugin()->setBuffer(-1, buffer), -1);
}

// Graph start sends 0.0 on every output; the first results (nothing measured yet: -300) go
// out at the end of the first call, once its frames are measured, and after that only values
// that changed.
TEST(LoudnessModule, OutputsStartAtZeroAndFollowTheSchedule) {
    LoudnessModule m(512, 48000.0f);
    wh_host::EventListBuilder events = m.firstBlockEvents();
    for (int block = 0; block < 3; ++block) {
        m.host.setBlockStart(block * 512);
        if (block == 0)
            m.process(512, events);
        else
            m.process(512);
    }
    for (wh::int32 pin = kFirstOutput; pin < kFirstOutput + kResultCount; ++pin) {
        const auto sent = valuesOf(m.host, pin);
        ASSERT_EQ(sent.size(), 2u) << pin;
        EXPECT_EQ(sent[0]->frame, 0);
        EXPECT_EQ(floatOf(m.host, *sent[0]), 0.0f);
        EXPECT_EQ(sent[1]->frame, 511);
        EXPECT_EQ(floatOf(m.host, *sent[1]), -300.0f);
    }
}

// The module measures exactly what the measurement measures, sample for sample, with resets
// inside blocks (which split the block function's calls) and at block starts.
TEST(LoudnessModule, MeasuresLikeTheMeasurementAcrossEventSplits) {
    const Programme p = noiseProgramme(5, 40.0, 48000.0, -23.0, 8.0);
    for (int block : {64, 512, 4096}) {
        RunOptions o;
        o.blockSize = block;
        o.resets = {framesOf(7.3, p.rate) + 17, framesOf(12.0, p.rate), framesOf(12.0, p.rate) + 3,
                    static_cast<std::int64_t>(block) * 900};
        std::sort(o.resets.begin(), o.resets.end());
        const MeterTrace module = runModule(p, o);
        const MeterTrace alone = runMeasurement(p, o);
        // The module's trace begins with the graph-start zeros, which change nothing.
        std::vector<OutputEvent> moduleEvents;
        for (const OutputEvent& e : module.events)
            if (!(e.frame == 0 && e.value == 0.0f)) moduleEvents.push_back(e);
        ASSERT_EQ(moduleEvents.size(), alone.events.size()) << block;
        for (std::size_t i = 0; i < moduleEvents.size(); ++i) {
            EXPECT_EQ(moduleEvents[i].frame, alone.events[i].frame) << i;
            EXPECT_EQ(moduleEvents[i].result, alone.events[i].result) << i;
            EXPECT_EQ(moduleEvents[i].value, alone.events[i].value) << i;
        }
        EXPECT_EQ(module.last, alone.last);
    }
}

// How a host ends a programme: in blocks (0: the whole programme in one call), with the
// inputs' streaming stop at the last frame of the last block, in a call of no frames after
// it, or never.
struct EndingCase {
    const char* name;
    int block;
    bool stopAtLastFrame;
    bool stopInALastCall;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class Ending : public ::testing::TestWithParam<EndingCase> {};

// Whichever way the host ends, what the meter sent last was measured before it went out:
// the results of the whole programme (silence, then a tone to the last frame), as libebur128
// reads it at the end.
TEST_P(Ending, LastResultsAreThoseOfTheWholeProgramme) {
    const EndingCase c = GetParam();
    const Programme p = toneProgramme({{1.6, -300}, {0.4, -20}}, 48000.0);
    const int block = c.block > 0 ? c.block : static_cast<int>(p.frames());
    LoudnessModule m(block, 48000.0f);
    std::vector<float>& left = m.buffer("Signal L");
    std::vector<float>& right = m.buffer("Signal R");
    for (std::int64_t start = 0; start < p.frames(); start += block) {
        const int n = static_cast<int>(std::min<std::int64_t>(block, p.frames() - start));
        std::copy_n(p.left.begin() + start, n, left.begin());
        std::copy_n(p.right.begin() + start, n, right.begin());
        wh_host::EventListBuilder events =
            start == 0 ? m.firstBlockEvents() : wh_host::EventListBuilder{};
        if (c.stopAtLastFrame && start + n == p.frames())
            events.streaming(n - 1, kSignalL, false).streaming(n - 1, kSignalR, false);
        m.host.setBlockStart(start);
        m.process(n, events);
    }
    if (c.stopInALastCall) {
        wh_host::EventListBuilder stops;
        stops.streaming(0, kSignalL, false).streaming(0, kSignalR, false);
        m.host.setBlockStart(p.frames());
        m.process(0, stops);
    }
    const MeterTrace t = m.trace();
    const EndReference ref = endReference(p, 2400);
    EXPECT_NEAR(t.last[kMomentary], ref.momentary, 0.01);
    EXPECT_NEAR(t.last[kShortTerm], ref.shortTerm, 0.01);
    EXPECT_NEAR(t.last[kIntegrated], ref.integrated, 0.05);
    EXPECT_NEAR(t.last[kMomentaryMax], ref.momentaryMax, 0.05);
    EXPECT_NEAR(t.last[kShortTermMax], ref.shortTermMax, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Ending,
                         ::testing::Values(EndingCase{"last_call_of_no_frames", 512, false, true},
                                           EndingCase{"stop_at_the_last_frame", 512, true, false},
                                           EndingCase{"one_call_and_no_stop", 0, false, false},
                                           EndingCase{"blocks_longer_than_the_period_no_stop",
                                                      65536, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A steady reading sends nothing: after the windows have filled, a constant tone keeps every
// output where it is.
TEST(LoudnessModule, ConstantReadingCausesNoPinTraffic) {
    const Programme p = toneProgramme({{12.0, -20.0}}, 48000.0);
    const MeterTrace t = runModule(p);
    for (int r :
         {kMomentary, kShortTerm, kIntegrated, kMomentaryMax, kShortTermMax, kRangeLow, kRangeHigh})
        EXPECT_TRUE(t.sentDuring(r, framesOf(4.0, p.rate), p.frames()).empty()) << r;
}

// Hosts that give no buffers, a rate that cannot be metered, or no host at all: the module
// keeps answering, never hangs and reports nothing measured.
TEST(LoudnessModule, HostileHostsAreSurvived) {
    const float rates[] = {0.0f, 10.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f,
                           std::numeric_limits<float>::infinity()};
    for (float rate : rates) {
        LoudnessModule m(256, rate);
        EXPECT_EQ(m.openResult(), 0);
        wh_host::EventListBuilder events = m.firstBlockEvents();
        m.process(256, events);
        for (int i = 0; i < 10; ++i) m.process(256);
        for (const auto* r : valuesOf(m.host, kFirstOutput + kMomentary))
            EXPECT_TRUE(floatOf(m.host, *r) == 0.0f || floatOf(m.host, *r) == -300.0f);
    }
    wh::IMpFactory2& factory = *wh_test::builtModuleFile("Loudness").file.factory();
    // No buffers: the inputs are silence.
    {
        wh_host::RefLedger ledger;
        wh_host::AudioHost host(ledger, 256, 48000.0f);
        void* object = nullptr;
        ASSERT_EQ(factory.createInstance(L"WH Loudness", 0, host.unknown(), &object), 0);
        auto* plugin = static_cast<wh::IMpPlugin2*>(object);
        EXPECT_EQ(plugin->open(), 0);
        wh_host::EventListBuilder events;
        events.intValue(0, kOption, 0).boolValue(0, kReset, false);
        events.streaming(0, kSignalL, true).streaming(0, kSignalR, true).graphStart(0);
        plugin->process(256, events.list());
        for (int i = 0; i < 400; ++i) plugin->process(256, nullptr);
        plugin->release();
        const auto sent = valuesOf(host, kFirstOutput + kMomentary);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(floatOf(host, *sent.back()), -300.0f);
    }
    // No host: created without one, opened and run.
    {
        void* object = nullptr;
        ASSERT_EQ(factory.createInstance2(L"WH Loudness", 0, &object), 0);
        auto* plugin = static_cast<wh::IMpPlugin2*>(object);
        float buffer[128] = {};
        plugin->setBuffer(kSignalL, buffer);
        EXPECT_EQ(plugin->open(), 0);
        plugin->process(128, nullptr);
        plugin->process(128, nullptr);
        plugin->release();
    }
}

// A host that calls with more frames than the block size it announced (its buffers being
// that large): every frame is measured, nothing is written past a buffer.
TEST(LoudnessModule, CallsLargerThanTheBlockSizeAreMeasured) {
    const Programme p = toneProgramme({{6.0, -18.0}}, 48000.0);
    LoudnessModule m(64, 48000.0f);
    std::vector<float> left(p.left), right(p.right);
    m.plugin()->setBuffer(kSignalL, left.data());
    m.plugin()->setBuffer(kSignalR, right.data());
    wh_host::EventListBuilder events = m.firstBlockEvents();
    m.process(static_cast<wh::int32>(p.frames()), events);
    m.process(1); // the results go out at the next call
    const MeterTrace t = m.trace();
    EXPECT_NEAR(t.last[kShortTerm], -18.0, 0.05);
    EXPECT_NEAR(t.last[kIntegrated], -18.0, 0.05);
}

// Once open, processing allocates nothing: not for new histogram keys (a programme whose level
// keeps moving), not for resets, not for sending the outputs, not for the reading at the end.
TEST(LoudnessModule, AllocatesNothingWhileProcessing) {
    const Programme p = noiseProgramme(21, 60.0, 48000.0, -30.0, 30.0);
    const int block = 512;
    LoudnessModule m(block, 48000.0f);
    m.host.reserve(100000, 400000);
    std::vector<float>& left = m.buffer("Signal L");
    std::vector<float>& right = m.buffer("Signal R");
    // Every block's events, built before counting.
    std::vector<wh_host::EventListBuilder> lists(static_cast<std::size_t>(p.frames() / block));
    lists[0] = m.firstBlockEvents();
    for (std::size_t b = 1000; b < lists.size(); b += 1000) {
        lists[b].boolValue(100, kReset, true);
        lists[b + 1].boolValue(0, kReset, false);
    }
    std::vector<const wh::MpEvent*> heads;
    for (auto& l : lists) heads.push_back(l.list());
    wh_host::EventListBuilder stops;
    stops.streaming(0, kSignalL, false).streaming(0, kSignalR, false);
    const wh::MpEvent* end = stops.list();

    wh_test::CountAllocations counter;
    for (std::size_t b = 0; b < lists.size(); ++b) {
        std::copy_n(p.left.begin() + b * block, block, left.begin());
        std::copy_n(p.right.begin() + b * block, block, right.begin());
        m.host.setBlockStart(static_cast<wh::int64>(b) * block);
        m.plugin()->process(block, heads[b]);
    }
    m.plugin()->process(0, end);
    EXPECT_EQ(counter.count(), 0);
    // And it measured: the results moved.
    EXPECT_GT(m.trace().events.size(), 1000u);
}
