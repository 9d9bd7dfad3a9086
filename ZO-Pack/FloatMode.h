// The calling thread's floating-point mode, switched to flush denormal
// results to zero and to read denormal operands as zero for one scope: a
// decaying recursive filter would otherwise crawl through denormals. The
// previous mode (and status) comes back when the scope ends.
#pragma once

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <xmmintrin.h>

namespace zo {

class FlushToZeroScope {
public:
    FlushToZeroScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushBits); }
    ~FlushToZeroScope() { _mm_setcsr(saved_); }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

    // Bit 15 flush-to-zero, bit 6 denormals-are-zero.
    static constexpr unsigned kFlushBits = 0x8040u;

    // The control bits in force within the scope (rounding, flushing, masks;
    // not the status flags): what decides the results of float operations.
    unsigned controlBits() const { return (saved_ | kFlushBits) & ~0x3fu; }

private:
    unsigned saved_;
};

} // namespace zo

#else

namespace zo {

// Other processors: no mode switch (the filters stay correct, only slower
// on denormals).
class FlushToZeroScope {
public:
    FlushToZeroScope() = default;
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

    unsigned controlBits() const { return 0; }
};

} // namespace zo

#endif
