// No module of the pack allocates while it processes a block whose events
// leave On and Max Time as they were: values of every other control input
// and streaming changes of every audio input, in the middle of blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "alloc_counter.h"
#include "tevra_module.h"

namespace {

using namespace tevra_test;

// Pins whose changes set the delay line up, which allocates by design.
bool setsTheLine(const std::string& name) { return name == "On" || name == "Max Time"; }

// A blob of three floats (a step pattern of one step, valued v). A blob pin
// takes new storage when the size changes, so every blob a module gets here
// has this size, the first one set before counting.
std::string threeFloats(float v) {
    const float f[3] = {1.0f, 0.0f, v};
    return std::string(reinterpret_cast<const char*>(f), sizeof f);
}

TEST(Allocation, NoModuleAllocatesWhileItProcesses) {
    for (const wh_host::ModuleDescription& d : pack().description.modules) {
        if (d.subType != wh::SUB_TYPE_AUDIO) continue;
        SCOPED_TRACE(d.id);
        Module m(d.id, 64);
        std::vector<std::string> audioIns;
        for (const wh_host::PinDescription& p : d.pins)
            if (p.isAudio() && !p.output) audioIns.push_back(p.name);
        for (size_t i = 0; i < audioIns.size(); ++i)
            for (int k = 0; k < 64; ++k) m.in(audioIns[i])[k] = 0.25f * std::sin(0.1f * k + i);
        m.start({{"Oversampling", 4}, {"Max Time", 0.01}}, audioIns);
        for (const wh_host::PinDescription& p : d.pins)
            if (!p.output && p.type == wh_host::PinType::Blob)
                m.events.value(0, p.id, threeFloats(0.0f));
        m.block();

        // The lists of the blocks to come, built before counting.
        std::vector<wh_host::EventListBuilder> blocks(6);
        for (size_t b = 0; b < blocks.size(); ++b)
            for (const wh_host::PinDescription& p : d.pins) {
                if (p.output || setsTheLine(p.name)) continue;
                const auto at = static_cast<int32>(7 * b + 3);
                if (p.isAudio()) {
                    blocks[b].streaming(at, p.id, b % 2 == 1);
                } else if (p.type == wh_host::PinType::Bool) {
                    blocks[b].boolValue(at, p.id, b % 2 == 0);
                } else if (p.type == wh_host::PinType::Blob) {
                    blocks[b].value(at, p.id, threeFloats(0.125f * static_cast<float>(b)));
                } else if (p.type == wh_host::PinType::Int) {
                    blocks[b].intValue(at, p.id, static_cast<int32>(b + 1));
                } else {
                    blocks[b].floatValue(at, p.id, 60.0f + static_cast<float>(b));
                }
            }
        std::vector<const wh::MpEvent*> lists;
        for (auto& b : blocks) lists.push_back(b.list(true));

        wh_test::CountAllocations counter;
        for (const wh::MpEvent* list : lists) {
            m.run(list);
            m.run(nullptr);
        }
        for (int b = 0; b < 50; ++b) m.run(nullptr);
        EXPECT_EQ(counter.count(), 0);
    }
}

} // namespace
