// Counts the heap allocations of the whole process (the test executable and
// every module file it has loaded) between start() and stop(), or makes them
// fail. Link the target wh_test_alloc into a test executable to use it.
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

// While it lives, every allocation of the process fails: operator new throws
// std::bad_alloc, malloc answers null. Not under AddressSanitizer, whose
// allocator this does not replace: there it does nothing and `works` is false.
class FailAllocations {
public:
    static const bool works;
    FailAllocations();
    ~FailAllocations();
    FailAllocations(const FailAllocations&) = delete;
    FailAllocations& operator=(const FailAllocations&) = delete;
};

} // namespace wh_test
