#include "fastmaths_blocks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "fastmaths.h"

// The wide sets through per-function target attributes, so that nothing
// outside their kernels (in particular no inline function of fastmaths.h
// emitted out of line) carries the wide instructions. The Windows build has
// them too: its stack is aligned to 16 bytes only, and the compiler spills
// vectors there with unaligned moves.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define WH_HAVE_WIDE_MATH 1
#endif

namespace fastmaths {
namespace {

namespace plain {
#define WH_MATH_TARGET
#include "fastmaths_blocks.inc"
#undef WH_MATH_TARGET
} // namespace plain

#if defined(WH_HAVE_WIDE_MATH)
namespace avx2 {
#define WH_MATH_TARGET __attribute__((target("avx2")))
#include "fastmaths_blocks.inc"
#undef WH_MATH_TARGET
} // namespace avx2

namespace avx512 {
#define WH_MATH_TARGET __attribute__((target("avx512f")))
#include "fastmaths_blocks.inc"
#undef WH_MATH_TARGET
} // namespace avx512
#endif

constexpr MathKernels kLevels[] = {MathKernels::plain, MathKernels::avx2, MathKernels::avx512};
constexpr const char* kLevelNames[] = {"plain", "avx2", "avx512"};

// The plain set is there from the start (constant initialisation), so a block
// run by another library's constructor works; the choice at load replaces it.
constinit std::atomic<const BlockFunctions*> active{&plain::kFunctions};

} // namespace

const BlockFunctions* blockFunctionsOf(MathKernels kernels) {
    switch (kernels) {
    case MathKernels::plain: return &plain::kFunctions;
#if defined(WH_HAVE_WIDE_MATH)
    case MathKernels::avx2:
        __builtin_cpu_init(); // may run before the library's own constructors
        return __builtin_cpu_supports("avx2") ? &avx2::kFunctions : nullptr;
    case MathKernels::avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") ? &avx512::kFunctions : nullptr;
#endif
    default: return nullptr;
    }
}

bool mathKernelsAvailable(MathKernels kernels) { return blockFunctionsOf(kernels) != nullptr; }

MathKernels widestMathKernels(const char* limit) {
    std::size_t widest = std::size(kLevels) - 1;
    if (limit) {
        for (std::size_t l = 0; l < std::size(kLevels); ++l)
            if (std::strcmp(limit, kLevelNames[l]) == 0) widest = l;
    }
    for (std::size_t l = widest + 1; l-- > 0;)
        if (mathKernelsAvailable(kLevels[l])) return kLevels[l];
    return MathKernels::plain;
}

MathKernels activeMathKernels() {
    const BlockFunctions* f = active.load(std::memory_order_relaxed);
    for (MathKernels level : kLevels)
        if (blockFunctionsOf(level) == f) return level;
    return MathKernels::plain;
}

bool useMathKernels(MathKernels kernels) {
    const BlockFunctions* f = blockFunctionsOf(kernels);
    if (!f) return false;
    active.store(f, std::memory_order_relaxed);
    return true;
}

const BlockFunctions& blockFunctions() { return *active.load(std::memory_order_relaxed); }

namespace {
const bool chosen = useMathKernels(widestMathKernels(std::getenv(kMathKernelsVariable)));
} // namespace

} // namespace fastmaths
