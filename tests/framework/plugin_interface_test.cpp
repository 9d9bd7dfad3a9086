// An audio module's interfaces, reference counts and host handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driven_probe.h"
#include "mp_sdk_audio_interfaces.h"
#include "mp_sdk_gui_interfaces.h"

using fw_test::probeFile;

namespace {

// Returns null when the factory leaves the out-pointer untouched, since it starts as nullptr; the
// 0 and the host pass straight through to createInstance.
wh::IMpUnknown* create(const wchar_t* id, wh::IMpUnknown* host) {
    void* object = nullptr;
    probeFile().factory()->createInstance(id, 0, host, &object);
    return static_cast<wh::IMpUnknown*>(object);
}

// Asks the created module for seven interface ids in turn; each one answered must add a reference,
// which the count checks at the end of the test make visible.
TEST(PluginInterfaces, EachIdAnswersItsOwnTableAndAddsAReference) {
    wh::IMpUnknown* module = create(L"Probe Pass", nullptr);
    ASSERT_NE(module, nullptr);
    const struct {
        const char* name;
        wh::MpGuid iid;
        bool answered;
    } cases[] = {
        {"unknown", wh::MP_IID_UNKNOWN, true},  {"plugin", wh::MP_IID_PLUGIN, true},
        {"plugin2", wh::MP_IID_PLUGIN2, true},  {"legacy", wh::MP_IID_LEGACY_INITIALIZATION, true},
        {"factory", wh::MP_IID_FACTORY, false}, {"host", wh::MP_IID_HOST, false},
        {"gui", wh::MP_IID_GUI_PLUGIN2, false},
    };
    std::vector<void*> answers;
    // Starts at 1 for the reference create() returned; each answered query adds one, so it ends at
    // 5.
    wh::int32 expectedCount = 1;
    for (const auto& c : cases) {
        // A non-null start shows that a refused query writes null rather than leaving the pointer
        // as it was.
        void* object = reinterpret_cast<void*>(0x1);
        const wh::int32 result = module->queryInterface(c.iid, &object);
        EXPECT_EQ(result, c.answered ? wh::MP_OK : wh::MP_NOSUPPORT) << c.name;
        EXPECT_EQ(object != nullptr, c.answered) << c.name;
        if (c.answered) {
            ++expectedCount;
            answers.push_back(object);
        }
    }
    // Unknown and the older table share a pointer; the others have their own.
    ASSERT_EQ(answers.size(), 4u);
    // Answers are in table order: unknown, plugin, plugin2, legacy.
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_NE(answers[1], answers[2]);
    EXPECT_NE(answers[2], answers[3]);
    EXPECT_NE(answers[1], answers[3]);
    EXPECT_EQ(answers[2], static_cast<void*>(module)) << "created as its second table";

    // 5 held plus this one gives 6; six releases then count 5 down to 1 and finally 0, so every
    // reference taken is matched exactly once.
    EXPECT_EQ(module->addRef(), expectedCount + 1);
    for (wh::int32 count = expectedCount; count >= 1; --count) EXPECT_EQ(module->release(), count);
    EXPECT_EQ(module->release(), 0);
}

// The ledger counts, under each name, the references the module holds on the host's interfaces;
// once module and host are gone it must be balanced.
TEST(PluginHost, ReferencesTakenAreReleasedWithTheModule) {
    wh_host::RefLedger ledger;
    {
        wh_host::AudioHost host(ledger, 32, 48000.0f);
        wh::IMpUnknown* module = create(L"Probe Pass", host.unknown());
        ASSERT_NE(module, nullptr);
        // Creating with a host takes exactly one reference on each of these two host interfaces.
        EXPECT_EQ(ledger.heldBy("audio host"), 1);
        EXPECT_EQ(ledger.heldBy("processor host"), 1);
        module->release();
    }
    EXPECT_TRUE(ledger.balanced()) << ledger.report();
}

TEST(PluginHost, SecondSetHostReleasesWhatTheFirstTook) {
    wh_host::RefLedger ledger;
    {
        wh_host::AudioHost first(ledger, 32, 48000.0f);
        // Declared before second, so this ledger outlives the host that records into it.
        wh_host::RefLedger otherLedger;
        wh_host::AudioHost second(otherLedger, 32, 48000.0f);
        wh::IMpUnknown* module = create(L"Probe Pass", first.unknown());
        ASSERT_NE(module, nullptr);
        void* p = nullptr;
        // This query adds a reference, which plugin->release() gives back below.
        module->queryInterface(wh::MP_IID_PLUGIN2, &p);
        auto* plugin = static_cast<wh::IMpPlugin2*>(p);
        EXPECT_EQ(plugin->setHost(first.unknown()), wh::MP_OK);
        EXPECT_EQ(ledger.heldBy("audio host"), 1);
        // Switching hosts must hand back what was taken from the first, leaving its ledger
        // balanced while the second now holds one.
        EXPECT_EQ(plugin->setHost(second.unknown()), wh::MP_OK);
        EXPECT_TRUE(ledger.balanced()) << ledger.report();
        EXPECT_EQ(otherLedger.heldBy("audio host"), 1);
        // A null host is refused, yet the second host's references must be back by then.
        EXPECT_EQ(plugin->setHost(nullptr), wh::MP_FAIL);
        EXPECT_TRUE(otherLedger.balanced()) << otherLedger.report();
        plugin->release();
        module->release();
    }
    EXPECT_TRUE(ledger.balanced()) << ledger.report();
}

// A host that answers only the base interface, counting its references.
class BareHost : public wh::IMpUnknown {
public:
    // Writes null first so every refusal leaves a null answer; only the base id is answered, with
    // a reference added.
    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        *object = nullptr;
        if (!(iid == wh::MP_IID_UNKNOWN)) return wh::MP_NOSUPPORT;
        *object = this;
        addRef();
        return wh::MP_OK;
    }
    wh::int32 addRef() override { return ++count; }
    wh::int32 release() override { return --count; }
    // Starts at 1 for the owner's own reference, so a module that returns all it took leaves it at
    // 1.
    wh::int32 count = 1;
};

// Runs once with a host that has no audio-host interface and once with none at all; every step
// must still succeed.
TEST(PluginHost, ModuleWithoutAnAudioHostRunsAndSendsNothing) {
    BareHost bare;
    for (wh::IMpUnknown* host :
         {static_cast<wh::IMpUnknown*>(&bare), static_cast<wh::IMpUnknown*>(nullptr)}) {
        wh::IMpUnknown* module = create(L"Probe Log", host);
        ASSERT_NE(module, nullptr);
        void* p = nullptr;
        module->queryInterface(wh::MP_IID_PLUGIN2, &p);
        auto* plugin = static_cast<wh::IMpPlugin2*>(p);
        if (host) {
            // The bare host lacks the interface setHost needs, so it is refused; with a null host
            // this step is skipped.
            EXPECT_EQ(plugin->setHost(host), wh::MP_NOSUPPORT);
        }
        std::vector<float> in(64, 0.5f), out(64, 0.0f);
        plugin->setBuffer(probe::LOG_AUDIO_IN, in.data());
        plugin->setBuffer(probe::LOG_AUDIO_OUT, out.data());
        EXPECT_EQ(plugin->open(), wh::MP_OK);
        // Touches every report path: float, a text long enough to leave the inline data, MIDI at
        // frame 3, graph start, and two commands at frames 5 and 6.
        wh_host::EventListBuilder events;
        events.floatValue(0, probe::LOG_FLOAT_IN, 1.0f)
            .textValue(0, probe::LOG_TEXT_IN, L"long enough to leave the inline data")
            .midi(3, probe::LOG_MIDI_IN, "\x90\x40\x40")
            .graphStart(0)
            .intValue(5, probe::LOG_COMMAND, probe::CMD_OUT_STOP)
            .intValue(6, probe::LOG_COMMAND, probe::CMD_RESET_SLEEP);
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(plugin->process(64, events.list()), wh::MP_OK);
            // Only the first block gets the events; the next two run on an empty list.
            events.clear();
        }
        plugin->release();
        module->release();
    }
    EXPECT_EQ(bare.count, 1) << "every reference the module took is back";
}

// Probe Log answers GUI messages through the older table and through the second one alike, and
// reports each in the order sent.
TEST(PluginMessages, EitherTableReachesTheModulesOwnForm) {
    fw_test::DrivenProbe logProbe(L"Probe Log", {});
    void* older = nullptr;
    logProbe.probe.unknown->queryInterface(wh::MP_IID_PLUGIN, &older);
    ASSERT_NE(older, nullptr);
    char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(static_cast<wh::IMpPlugin*>(older)->receiveMessageFromGui(3, 4, data),
              probe::MESSAGE_ANSWER);
    EXPECT_EQ(logProbe.probe.plugin->receiveMessageFromGui(5, 2, data), probe::MESSAGE_ANSWER);
    EXPECT_EQ(logProbe.block(0), (std::vector<std::string>{"message 3 4", "message 5 2"}));
    // The older table's answer holds its own reference.
    static_cast<wh::IMpPlugin*>(older)->release();

    fw_test::DrivenProbe pass(L"Probe Pass", {});
    void* passOlder = nullptr;
    pass.probe.unknown->queryInterface(wh::MP_IID_PLUGIN, &passOlder);
    // Probe Pass leaves the base handling in place, which answers 0 through either table.
    EXPECT_EQ(static_cast<wh::IMpPlugin*>(passOlder)->receiveMessageFromGui(1, 4, data), 0);
    EXPECT_EQ(pass.probe.plugin->receiveMessageFromGui(1, 4, data), 0);
    static_cast<wh::IMpPlugin*>(passOlder)->release();
}

// Probe Pass has only pins 0 and 1; any other id, negative or far too large, is refused.
TEST(PluginBuffers, UnknownPinIsRefused) {
    fw_test::DrivenProbe pass(L"Probe Pass", {});
    float buffer[8] = {};
    EXPECT_EQ(pass.probe.plugin->setBuffer(0, buffer), wh::MP_OK);
    EXPECT_EQ(pass.probe.plugin->setBuffer(1, buffer), wh::MP_OK);
    for (wh::int32 id : {2, -1, 1000})
        EXPECT_EQ(pass.probe.plugin->setBuffer(id, buffer), wh::MP_FAIL);
}

TEST(PluginProcess, NullEventListRunsTheWholeBlock) {
    fw_test::DrivenProbe logProbe(L"Probe Log", {probe::LOG_AUDIO_IN, probe::LOG_AUDIO_OUT});
    // The first block takes graph start, so the null-list block is reported alone.
    logProbe.events.graphStart(0);
    logProbe.block();
    EXPECT_EQ(logProbe.probe.plugin->process(64, nullptr), wh::MP_OK);
    // A null list means no events, so one block covers all 64 frames from position 0.
    EXPECT_EQ(logProbe.block(0), (std::vector<std::string>{"block 0 64"}));
}

} // namespace
