// The allocation counter sees what a loaded module file allocates, and an
// audio module's blocks allocate nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "alloc_counter.h"
#include "driven_probe.h"

namespace {

// Each case sends one int value to pin 0 and counts what a single 16-frame process call allocates.
// A value of 0 asks for nothing and must count 0; 1000 or 24 bytes must count at least 2.
TEST(AllocationCounter, SeesAllocationsInsideALoadedModuleFile) {
    const struct {
        wh::int32 bytes;
        bool allocates;
    } cases[] = {{1000, true}, {0, false}, {24, true}};
    fw_test::ProbeInstance probe(L"Probe Alloc");
    ASSERT_NE(probe.plugin, nullptr);
    probe.host.reserve(64, 1024); // the host's own recording allocates nothing then
    for (const auto& c : cases) {
        wh_host::EventListBuilder events;
        events.intValue(0, 0, c.bytes);
        const wh::MpEvent* list = events.list();
        // Counting starts only after the event list is built, so the builder's own allocations
        // stay outside the count.
        wh_test::AllocationCounter::start();
        probe.plugin->process(16, list);
        const std::int64_t count = wh_test::AllocationCounter::stop();
        if (c.allocates)
            EXPECT_GE(count, 2) << c.bytes << " bytes: one new[] and one malloc in the module";
        else
            EXPECT_EQ(count, 0) << "nothing asked for";
    }
}

TEST(AllocationCounter, CountsOnlyBetweenItsMarks) {
    // Called through pointers the compiler cannot see through, so that no
    // allocation is elided.
    void* (*volatile allocateBytes)(size_t) = &std::malloc;
    // Like allocateBytes, this is read through a volatile pointer, so each call really happens
    // between the marks.
    void* (*volatile allocateObject)(size_t) = &::operator new;
    wh_test::AllocationCounter::start();
    void* a = allocateBytes(100);
    void* b = allocateObject(100);
    const std::int64_t counted = wh_test::AllocationCounter::stop();
    // This allocation comes after the first stop. A second stop must still report the same count,
    // which shows that counting ended at the first mark.
    void* c = allocateBytes(100);
    EXPECT_EQ(wh_test::AllocationCounter::stop(), counted);
    std::free(a);
    ::operator delete(b);
    std::free(c);
    // Exactly 2: the malloc and the operator new made between start and stop. The frees all come
    // after the marks.
    EXPECT_EQ(counted, 2);
}

// For three block sizes, the probe runs a start block, 50 idle blocks, a block with the streaming
// stop half way through, and four more blocks. Nothing may be allocated, and the host must then
// report sleeping. With 1 frame, frames / 2 is 0, so the stop lands on the block's first frame.
TEST(Blocks, PassThroughAllocatesNothingWhileItProcesses) {
    for (wh::int32 frames : {1, 64, 512}) {
        fw_test::ProbeInstance probe(L"Probe Pass", frames);
        ASSERT_NE(probe.plugin, nullptr);
        // Buffers are given and the module is opened before counting starts, so their setup is
        // never counted.
        probe.giveBuffers({0, 1});
        probe.plugin->open();
        probe.host.reserve(64, 1024);
        wh_host::EventListBuilder start, stop;
        start.streaming(0, 0, true).graphStart(0);
        stop.streaming(frames / 2, 0, false);
        // Both lists are taken before the counter starts, so building them is not counted.
        const wh::MpEvent* startList = start.list();
        const wh::MpEvent* stopList = stop.list();
        wh_test::AllocationCounter::start();
        probe.plugin->process(frames, startList);
        for (int i = 0; i < 50; ++i) probe.plugin->process(frames, nullptr);
        probe.plugin->process(frames, stopList);
        for (int i = 0; i < 4; ++i) probe.plugin->process(frames, nullptr);
        EXPECT_EQ(wh_test::AllocationCounter::stop(), 0) << frames << " frames a block";
        EXPECT_TRUE(probe.host.sleeping());
    }
}

} // namespace
