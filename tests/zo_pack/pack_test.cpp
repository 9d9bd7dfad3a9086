// The module table of the pack file and what every module shares: creation
// by id, the interfaces it answers, the description the host reads, and no
// allocation while processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "zo_harness.h"

namespace {

using namespace zo_test;

const std::vector<std::string> kIds = {
    "ZO-Boost",   "ZO-Matrix4x4", "ZO-Matrix4x1",   "ZO-dBtoVolts",  "ZO-Wshape2",
    "ZO-Sclip",   "ZO-Wshape",    "ZO-MidSideEnc",  "ZO-MidSideDec", "ZO-PolarToCart",
    "ZO-Balance", "ZO-VoltsTodB", "ZO-CartToPolar", "ZO-Matrix1x4",  "ZO-Fold",
    "ZO-BiQuad",  "ZO-Limit",     "ZO-Math",
};

TEST(Pack, DescriptionListsTheEighteenModules) {
    std::vector<std::string> described;
    for (const auto& m : packFile().description.modules) described.push_back(m.id);
    std::vector<std::string> want = kIds;
    std::sort(described.begin(), described.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(described, want);
}

TEST(Pack, EveryIdCreatesAnAudioModuleAnsweringBothTables) {
    wh::IMpFactory* factory = packFile().file.factory();
    for (const std::string& id : kIds) {
        const std::wstring wid(id.begin(), id.end());
        wh_host::RefLedger ledger;
        wh_host::AudioHost host(ledger, 64, 48000.0f);
        void* object = nullptr;
        ASSERT_EQ(factory->createInstance(wid.c_str(), 0, host.unknown(), &object), 0) << id;
        ASSERT_NE(object, nullptr) << id;
        auto* unknown = static_cast<wh::IMpUnknown*>(object);
        for (const wh::MpGuid& iid : {wh::MP_IID_PLUGIN2, wh::MP_IID_PLUGIN}) {
            void* table = nullptr;
            EXPECT_EQ(unknown->queryInterface(iid, &table), 0) << id;
            ASSERT_NE(table, nullptr) << id;
            static_cast<wh::IMpUnknown*>(table)->release();
        }
        // The factory handed the host over: the module holds a reference.
        EXPECT_GT(ledger.heldBy("audio host"), 0) << id;
        unknown->release();
        EXPECT_TRUE(ledger.balanced()) << id << " lets go of the host when destroyed\n"
                                       << ledger.report();
        // Only the audio sub-type is registered.
        void* gui = nullptr;
        EXPECT_EQ(factory->createInstance(wid.c_str(), 2, host.unknown(), &gui), wh::MP_NOSUPPORT)
            << id;
        EXPECT_EQ(gui, nullptr);
    }
}

TEST(Pack, IdsAreCaseSensitive) {
    for (const wchar_t* id : {L"ZO-biquad", L"ZO-DBTOVOLTS", L"zo-math", L"ZO-MidSide"}) {
        wh_host::RefLedger ledger;
        wh_host::AudioHost host(ledger, 64, 48000.0f);
        void* object = nullptr;
        EXPECT_EQ(packFile().file.factory()->createInstance(id, 0, host.unknown(), &object),
                  wh::MP_NOSUPPORT);
        EXPECT_EQ(object, nullptr);
    }
}

// Every module through a run of blocks with value and streaming changes in
// the middle of blocks: nothing may reach the heap once the run is set up.
TEST(Pack, NoModuleAllocatesWhileItProcesses) {
    for (const std::string& id : kIds) {
        Module m(id, 64);
        m.host.reserve(8192, 8192);
        std::vector<std::string> audioIn;
        for (const wh_host::PinDescription& p : m.description().pins)
            if (p.isAudio() && !p.output) {
                audioIn.push_back(p.name);
                auto& b = m.buffer(p.name);
                for (size_t i = 0; i < b.size(); ++i)
                    b[i] = 0.3f * std::sin(0.1f * float(i)) + 0.1f;
            }
        Events first = m.firstEvents({}, audioIn);
        // Later blocks: every input pin changes or stops and starts again.
        std::vector<Events> later(6);
        for (const wh_host::PinDescription& p : m.description().pins) {
            if (p.output) continue;
            if (p.isAudio()) {
                later[1].streaming(10, p.id, false);
                later[3].streaming(20, p.id, true);
            } else if (p.type == wh_host::PinType::Int) {
                later[2].intValue(5, p.id, 1);
                later[4].intValue(30, p.id, 0);
            } else {
                later[2].floatValue(5, p.id, 0.25f);
                later[4].floatValue(30, p.id, -3.0f);
            }
        }
        for (Events& e : later) e.list(true); // links once, so that later links allocate nothing
        m.process(64, first);                 // set-up: the first block may do one-time work

        wh_test::CountAllocations counter;
        for (int round = 0; round < 4; ++round)
            for (Events& e : later) {
                if (e.empty())
                    m.process(64);
                else
                    m.process(64, e);
            }
        EXPECT_EQ(counter.count(), 0) << id;
    }
}

} // namespace
