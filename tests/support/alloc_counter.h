// Counts the heap allocations of the whole process (the test executable and
// every module file it has loaded) between start() and stop(). Link the
// target wh_test_alloc into a test executable to use it.
#pragma once

#include <cstdint>

namespace wh_test {

class AllocationCounter {
public:
    static void start();
    // Allocations since start().
    static std::int64_t stop();
};

// Counts while it lives: { CountAllocations c; ...; n = c.count(); }
class CountAllocations {
public:
    CountAllocations() { AllocationCounter::start(); }
    ~CountAllocations() { AllocationCounter::stop(); }
    std::int64_t count() { return AllocationCounter::stop(); }
};

} // namespace wh_test
