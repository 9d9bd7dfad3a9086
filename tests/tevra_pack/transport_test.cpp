// Song Position, Song Phase and Voice Number through the module file: the
// constants from the frame of a change, the ramp, its jump and sync pulse
// (also after half an hour), and positions in a clone group, also with
// hosts whose clone iterators misbehave.
#include <gtest/gtest.h>

#include <cmath>

#include "tevra_module.h"

namespace {

using namespace tevra_test;

// Each input's value reaches its output as a constant from the change frame on. Tempo and Song
// Position are divided by ten (120 gives 12.0, 2.5 gives 0.25), and Transport is passed as 1 or 0.
TEST(SongPosition, ConstantsFromTheFrameOfTheChange) {
    struct Case {
        const char* input;
        double first, second;
        const char* output;
        float wantFirst, wantSecond; // volts: 1.0 is 10 V
    };
    const Case cases[] = {
        {"Tempo", 120, 90, "Tempo Out", 12.0f, 9.0f},
        {"Transport", 1, 0, "Transport Out", 1.0f, 0.0f},
        {"Song Position", 8, 2.5, "Position Out", 0.8f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Blocks of 64 frames.
        Module m("Tevra-Song Position", 64);
        m.start({{c.input, c.first}});
        m.block();
        for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(m.out(c.output)[i], c.wantFirst) << i;
        // Streaming from graph start, then constant from the first value on.
        EXPECT_EQ(m.flagFrames(c.output, false).back(), 0);
        // The output ends the first block not streaming.
        EXPECT_FALSE(m.lastFlag(c.output));
        for (int b = 0; b < 3; ++b) m.block();
        // After three more blocks with nothing changing, the module has asked the host to sleep.
        EXPECT_TRUE(m.host.sleeping()) << "all three outputs constant";

        // The change frame is the block's start frame plus 20. The flag that ends streaming must
        // land on exactly that frame, with samples 0 to 19 keeping the old value.
        const int64 changeAt = m.frame + 20;
        m.set(20, c.input, c.second);
        m.block();
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ(m.out(c.output)[i], i < 20 ? c.wantFirst : c.wantSecond) << i;
        EXPECT_EQ(m.flagFrames(c.output, false).back(), changeAt);
    }
}

constexpr float kRate = 48000.0f;
const double kIncrement = 120.0 / (48000.0 * 600.0); // 120 bpm at 48 kHz

TEST(SongPhase, RampsByTheTempo) {
    Module m("Tevra-Song Phase", 480, kRate);
    m.start({{"Tempo", 120}, {"Transport", 1}, {"Song Position", 0}});
    // 100 blocks of 480 frames make 48000 samples.
    for (int b = 0; b < 100; ++b) m.block(); // one second
    // Two quarter notes a second at 120 bpm: half a bar.
    EXPECT_NEAR(m.out("Phase")[479], 0.05, 1e-6);
    // No sync pulse in the last block: the jump from the first value lies 99 blocks back.
    for (int i = 0; i < 480; ++i) EXPECT_EQ(m.out("Sync")[i], 0.0f);
    EXPECT_EQ(m.sent<float>("Tempo Out").back(), 120.0f);
    EXPECT_TRUE(m.sent<bool>("Transport Out").back());
    EXPECT_TRUE(m.lastFlag("Phase"));
    EXPECT_FALSE(m.host.sleeping());

    // The same tempo again sends nothing.
    const size_t sent = m.sent<float>("Tempo Out").size();
    // Tempo set to its current value mid-block.
    m.set(5, "Tempo", 120);
    m.block();
    EXPECT_EQ(m.sent<float>("Tempo Out").size(), sent);
}

TEST(SongPhase, SongPositionJumpsTheRampWithOneSyncSample) {
    Module m("Tevra-Song Phase", 64, kRate);
    m.start({{"Tempo", 120}, {"Song Position", 0}});
    m.block();
    // The very first Song Position value raises Sync on sample 0 as well.
    EXPECT_EQ(m.out("Sync")[0], 1.0f) << "the first value is a jump too";
    EXPECT_EQ(m.out("Sync")[1], 0.0f);
    m.set(30, "Song Position", 16);
    m.block();
    // Position 16 becomes 1.6 on sample 30. That sample already holds one increment on top of it,
    // and each later sample one more.
    EXPECT_FLOAT_EQ(m.out("Phase")[30], static_cast<float>((1.6 + kIncrement) * 0.25));
    EXPECT_FLOAT_EQ(m.out("Phase")[31], static_cast<float>((1.6 + 2 * kIncrement) * 0.25));
    // The sync pulse is exactly one sample long, on the frame of the change.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(m.out("Sync")[i], i == 30 ? 1.0f : 0.0f) << i;
}

TEST(SongPhase, StillRightAfterHalfAnHour) {
    const int32 block = 4096;
    Module m("Tevra-Song Phase", block, kRate);
    m.start({{"Tempo", 120}, {"Song Position", 4}});
    const int64 frames = 30 * 60 * 48000;
    while (m.frame < frames) m.block(static_cast<int32>(std::min<int64>(block, frames - m.frame)));
    // Index of the final sample inside the shortened last block.
    const int32 last = static_cast<int32>((frames - 1) % block);
    // 86,400,000 × kIncrement = 360, and 0.4 + 360 = 360.4, which times 0.25 gives 90.1.
    const double want = (0.4 + static_cast<double>(frames) * kIncrement) * 0.25; // 90.1 bars
    EXPECT_NEAR(m.out("Phase")[last], want, want * 1e-4);
    // A sample 64 frames earlier in the same block must be lower, so the ramp has not stalled.
    EXPECT_GT(m.out("Phase")[last], m.out("Phase")[last - 64]) << "still rising";
}

// A clone group of voices, each module with an audio host of its own whose
// clone iterator walks the whole group.
TEST(VoiceNumber, EachCloneLearnsItsPosition) {
    for (int voices : {1, 3}) {
        std::vector<std::unique_ptr<Module>> group;
        for (int v = 0; v < voices; ++v)
            group.push_back(std::make_unique<Module>("Tevra-Voice Number"));
        for (auto& m : group)
            for (auto& clone : group) m->host.addClone(clone->driven.object());
        for (auto& m : group) {
            m->start();
            m->block();
        }
        for (int v = 0; v < voices; ++v) {
            SCOPED_TRACE(v);
            const std::vector<int32> sent = group[v]->sent<int32>("Voice");
            // The output starts at 0 and sends each position it passes.
            std::vector<int32> want;
            // The output starts at 0, so voice 0 sends nothing and voice 2 sends 1 and then 2.
            for (int k = 1; k <= v; ++k) want.push_back(k);
            EXPECT_EQ(sent, want);
            EXPECT_TRUE(group[v]->host.sleeping());
            // No reference taken through the clone iterator is still held after the walk.
            EXPECT_EQ(group[v]->driven.ledger.heldBy("clone iterator"), 0);
        }
    }
}

// A host whose clone iterator answers as configured; counts the references
// the module takes and gives back.
class CloneHost final : public wh::IMpHost, public wh::IMpCloneIterator {
public:
    // Refuses fails openCloneIterator. AnswersNull succeeds with no iterator. NoIteratorInterface
    // refuses the iterator query. NeverEnds serves an iterator whose nextClone never ends.
    enum class Fault { Refuses, AnswersNull, NoIteratorInterface, NeverEnds };
    explicit CloneHost(Fault f) : fault(f) {}

    // Each successful query adds a reference, and an unknown id answers MP_NOSUPPORT with a null
    // object.
    int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        *object = nullptr;
        if (iid == wh::MP_IID_HOST || iid == wh::MP_IID_UNKNOWN) {
            *object = static_cast<wh::IMpHost*>(this);
        } else if (iid == wh::MP_IID_CLONE_ITERATOR && fault != Fault::NoIteratorInterface) {
            *object = static_cast<wh::IMpCloneIterator*>(this);
        } else {
            return wh::MP_NOSUPPORT;
        }
        ++refs;
        return wh::MP_OK;
    }
    int32 addRef() override { return ++refs; }
    int32 release() override { return --refs; }
    int32 sendPinValue(int32, int32, int32 size, const void* data) override {
        // Only 4-byte values are stored, which is the size the voice output sends.
        if (size == 4) std::memcpy(&voice, data, 4);
        ++sends;
        return wh::MP_OK;
    }
    int32 sendPinStreaming(int32, int32, int32) override { return wh::MP_OK; }
    int32 requestSleep() override { return wh::MP_OK; }
    int32 readBlockSize(int32* frames) override {
        *frames = 64;
        return wh::MP_OK;
    }
    int32 readSampleRate(float* rate) override {
        *rate = 48000.0f;
        return wh::MP_OK;
    }
    // The iterator handed out is this host itself, with a reference counted.
    int32 openCloneIterator(wh::IMpUnknown** iterator) override {
        *iterator = nullptr;
        if (fault == Fault::Refuses) return wh::MP_FAIL;
        if (fault == Fault::AnswersNull) return wh::MP_OK;
        *iterator = static_cast<wh::IMpHost*>(this);
        ++refs;
        return wh::MP_OK;
    }
    int32 firstClone() override { return wh::MP_OK; }
    // Always succeeds and never yields the module, so a walk that waits for the module or for an
    // end never finds it.
    int32 nextClone(wh::IMpUnknown** clone) override {
        *clone = static_cast<wh::IMpHost*>(this); // never the module
        return wh::MP_OK;
    }

    Fault fault;
    // Starts at 1 for the test's own hold on the host, so 1 at the end means the module gave back
    // all it took.
    int32 refs = 1;
    int32 voice = 0;
    int sends = 0;
};

TEST(VoiceNumber, MisbehavingHostsAreChecked) {
    struct Case {
        CloneHost::Fault fault;
        int32 wantVoice;
    };
    const Case cases[] = {
        {CloneHost::Fault::Refuses, 0},
        {CloneHost::Fault::AnswersNull, 0},
        {CloneHost::Fault::NoIteratorInterface, 0},
        {CloneHost::Fault::NeverEnds, 1023}, // the walk's bound: 1024 clones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        CloneHost host(c.fault);
        void* object = nullptr;
        ASSERT_EQ(packFactory().createInstance(L"Tevra-Voice Number", 0,
                                               static_cast<wh::IMpHost*>(&host), &object),
                  wh::MP_OK);
        auto* plugin = static_cast<wh::IMpPlugin2*>(object);
        wh_host::EventListBuilder events;
        // A float 0 on pin 0 and graph start, both at frame 0, before one 64-frame process call.
        events.floatValue(0, 0, 0.0f).graphStart(0);
        EXPECT_EQ(plugin->process(64, events.list()), wh::MP_OK);
        // The first three faults end the walk with voice 0. NeverEnds reports the value the
        // bounded walk reaches.
        EXPECT_EQ(host.voice, c.wantVoice);
        plugin->release();
        EXPECT_EQ(host.refs, 1) << "every reference given back";
    }
}

} // namespace
