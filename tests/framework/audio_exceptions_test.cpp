// No exception leaves an audio slot: a probe throws from behind every slot
// that reaches module code, through the built module file, and each slot
// answers -1 to the host instead.
#include <gtest/gtest.h>

#include <functional>

#include "mp_text_convert.h"
#include "probe_support.h"

using fw_test::probeFile;

namespace {

// The slot test and the factory test both run once for each of these ids.
const wchar_t* const kThrowingIds[] = {L"Probe Throws Bad Alloc", L"Probe Throws Error",
                                       L"Probe Throws Value"};

// The tables of one throwing probe, made without a host.
struct Probe {
    // Members are destroyed in reverse order, so the host goes before the ledger it records into.
    wh_host::RefLedger ledger;
    wh_host::AudioHost host{ledger, 64, 48000.0f};
    wh::IMpUnknown* object = nullptr;
    wh::IMpPlugin* first = nullptr;
    wh::IMpPlugin2* second = nullptr;
    wh::IMpLegacyInitialization* legacy = nullptr;

    // The object is made without a host. Each table is queried on its own and kept only when the
    // query answers MP_OK, so a null pointer marks a missing table.
    explicit Probe(const wchar_t* id) {
        void* created = nullptr;
        EXPECT_EQ(probeFile().factory()->createInstance2(id, 0, &created), wh::MP_OK);
        object = static_cast<wh::IMpUnknown*>(created);
        if (!object) return;
        void* found = nullptr;
        if (object->queryInterface(wh::MP_IID_PLUGIN, &found) == wh::MP_OK)
            first = static_cast<wh::IMpPlugin*>(found);
        if (object->queryInterface(wh::MP_IID_PLUGIN2, &found) == wh::MP_OK)
            second = static_cast<wh::IMpPlugin2*>(found);
        if (object->queryInterface(wh::MP_IID_LEGACY_INITIALIZATION, &found) == wh::MP_OK)
            legacy = static_cast<wh::IMpLegacyInitialization*>(found);
    }
    // Each queried table holds its own reference and is released first. The object's own release
    // must then bring the count to 0, and the ledger must balance.
    ~Probe() {
        for (wh::IMpUnknown* part :
             {static_cast<wh::IMpUnknown*>(first), static_cast<wh::IMpUnknown*>(second),
              static_cast<wh::IMpUnknown*>(legacy)})
            if (part) part->release();
        if (object) {
            EXPECT_EQ(object->release(), 0) << "the count survived every throw";
        }
        EXPECT_TRUE(ledger.balanced()) << ledger.report();
    }
};

struct Slot {
    const char* name;
    std::function<wh::int32(Probe&)> call;
};

float buffer[64];
// File-level, so the address stays valid across slot calls. Its address also seeds
// queryInterface's answer.
wh::int32 message = 3;
// Sets the probe's one pin, so that its pin-change handler runs.
wh::MpEvent streamingStart{0, wh::EVENT_PIN_STREAMING_START, 0, 0, 0, 0, nullptr, nullptr};

const Slot kSlots[] = {
    {"queryInterface",
     [](Probe& p) {
         // The answer starts non-null, so the check below shows the slot cleared it even though
         // the module threw.
         void* answer = &message;
         const wh::int32 result = p.object->queryInterface(wh::MP_IID_HOST, &answer);
         EXPECT_EQ(answer, nullptr);
         return result;
     }},
    {"setHost (second table)", [](Probe& p) { return p.second->setHost(p.host.unknown()); }},
    {"setHost (legacy table)", [](Probe& p) { return p.legacy->setHost(p.host.unknown()); }},
    {"open (first table)", [](Probe& p) { return p.first->open(); }},
    {"open (second table)", [](Probe& p) { return p.second->open(); }},
    {"setBuffer (first table)", [](Probe& p) { return p.first->setBuffer(0, buffer); }},
    {"setBuffer (second table)", [](Probe& p) { return p.second->setBuffer(0, buffer); }},
    {"process (first table)", [](Probe& p) { return p.first->process(64, &streamingStart); }},
    {"process (second table)", [](Probe& p) { return p.second->process(64, &streamingStart); }},
    {"receiveMessageFromGui (first table)",
     [](Probe& p) { return p.first->receiveMessageFromGui(1, 4, &message); }},
    {"receiveMessageFromGui (second table)",
     [](Probe& p) { return p.second->receiveMessageFromGui(1, 4, &message); }},
};

// One Probe serves every slot in turn, so each slot must leave the object callable for the next
// one.
TEST(AudioExceptions, EverySlotThatReachesModuleCodeAnswersMinusOne) {
    for (const wchar_t* id : kThrowingIds) {
        Probe probe(id);
        ASSERT_TRUE(probe.object && probe.first && probe.second && probe.legacy);
        for (const Slot& slot : kSlots)
            EXPECT_EQ(slot.call(probe), wh::MP_FAIL) << slot.name << ", " << wh::utf8FromWide(id);
    }
}

// The factory hands the host over unguarded: it sees the throw, answers -1
// and hands out no object, whose host references go back with it.
TEST(AudioExceptions, FactoryRefusesAnObjectWhoseSetHostThrows) {
    for (const wchar_t* id : kThrowingIds) {
        // The ledger outlives the inner scope, so its balance is checked after the host has been
        // destroyed.
        wh_host::RefLedger ledger;
        {
            wh_host::AudioHost host(ledger, 64, 48000.0f);
            // The out pointer starts non-null, so the check below shows the factory set it to
            // null.
            void* object = &ledger;
            EXPECT_EQ(probeFile().factory()->createInstance(id, 0, host.unknown(), &object),
                      wh::MP_FAIL)
                << wh::utf8FromWide(id);
            EXPECT_EQ(object, nullptr);
        }
        EXPECT_TRUE(ledger.balanced()) << ledger.report();
    }
}

} // namespace
