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
    std::vector<std::string> described = describedIds();
    std::vector<std::string> want = kIds;
    std::sort(described.begin(), described.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(described, want);
}

TEST(Pack, EveryIdCreatesAnAudioModuleAnsweringBothTables) {
    wh::IMpFactory* factory = PackFile::get().factory();
    for (const std::string& id : kIds) {
        const std::wstring wid(id.begin(), id.end());
        RecordingHost host;
        void* object = nullptr;
        ASSERT_EQ(factory->createInstance(wid.c_str(), 0, &host, &object), 0) << id;
        ASSERT_NE(object, nullptr) << id;
        auto* unknown = static_cast<wh::IMpUnknown*>(object);
        for (const wh::MpGuid& iid : {wh::MP_IID_PLUGIN2, wh::MP_IID_PLUGIN}) {
            void* table = nullptr;
            EXPECT_EQ(unknown->queryInterface(iid, &table), 0) << id;
            ASSERT_NE(table, nullptr) << id;
            static_cast<wh::IMpUnknown*>(table)->release();
        }
        // The factory handed the host over: the module holds a reference.
        EXPECT_GT(host.refs, 1) << id;
        unknown->release();
        EXPECT_EQ(host.refs, 1) << id << " lets go of the host when destroyed";
        // Only the audio sub-type is registered.
        void* gui = nullptr;
        EXPECT_EQ(factory->createInstance(wid.c_str(), 2, &host, &gui), wh::MP_NOSUPPORT) << id;
        EXPECT_EQ(gui, nullptr);
    }
}

TEST(Pack, IdsAreCaseSensitive) {
    for (const wchar_t* id : {L"ZO-biquad", L"ZO-DBTOVOLTS", L"zo-math", L"ZO-MidSide"}) {
        RecordingHost host;
        void* object = nullptr;
        EXPECT_EQ(PackFile::get().factory()->createInstance(id, 0, &host, &object),
                  wh::MP_NOSUPPORT);
        EXPECT_EQ(object, nullptr);
    }
}

// Every module through a run of blocks with value and streaming changes in
// the middle of blocks: nothing may reach the heap once the run is set up.
TEST(Pack, NoModuleAllocatesWhileItProcesses) {
    for (const std::string& id : kIds) {
        Module m(id, 64);
        m.host.values.reserve(4096);
        m.host.streaming.reserve(4096);
        std::vector<std::string> audioIn;
        for (const auto& [name, info] : m.pins())
            if (info.type == "audio" && info.input) {
                audioIn.push_back(name);
                auto& b = m.buffer(name);
                for (size_t i = 0; i < b.size(); ++i)
                    b[i] = 0.3f * std::sin(0.1f * float(i)) + 0.1f;
            }
        Events first = m.firstEvents({}, audioIn);
        // Later blocks: every input pin changes or stops and starts again.
        std::vector<Events> later(6);
        for (const auto& [name, info] : m.pins()) {
            if (!info.input) continue;
            if (info.type == "audio") {
                later[1].stream(10, info.id, false);
                later[3].stream(20, info.id, true);
            } else if (info.type == "int") {
                later[2].set(5, info.id, 1);
                later[4].set(30, info.id, 0);
            } else {
                later[2].set(5, info.id, 0.25f);
                later[4].set(30, info.id, -3.0f);
            }
        }
        for (Events& e : later) e.list();
        m.process(64, first); // set-up: the first block may do one-time work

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
