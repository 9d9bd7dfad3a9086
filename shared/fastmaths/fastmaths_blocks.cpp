/*
 * Builds the block kernels once for each instruction set by including the same source under a
 * different target attribute, and forwards every query to one KernelChoice that picks the set at
 * load.
 */
#include "fastmaths_blocks.h"

#include "fastmaths.h"

namespace fastmaths {
namespace {

namespace plain {
#define WH_MATH_TARGET
#include "fastmaths_blocks.inc"
#undef WH_MATH_TARGET
} // namespace plain

#if defined(WH_WIDE_KERNELS)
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

// Without wide kernels the two wide slots hold null, which keeps three entries in the table.
constinit KernelChoice<BlockFunctions> choice({{
    {&plain::kFunctions, CpuFeature::none},
#if defined(WH_WIDE_KERNELS)
    {&avx2::kFunctions, CpuFeature::avx2},
    {&avx512::kFunctions, CpuFeature::avx512f},
#else
    {nullptr, CpuFeature::none},
    {nullptr, CpuFeature::none},
#endif
}});

// Runs while this file's globals are initialised, so the choice reads WH_MATH_KERNELS at load.
const bool chosen = choice.chooseAtLoad(kMathKernelsVariable);

} // namespace

const BlockFunctions* blockFunctionsOf(KernelSet set) { return choice.of(set); }

bool mathKernelsAvailable(KernelSet set) { return choice.of(set) != nullptr; }

KernelSet widestMathKernels(const char* limit) { return choice.widest(limit); }

KernelSet activeMathKernels() { return choice.active(); }

bool useMathKernels(KernelSet set) { return choice.use(set); }

const BlockFunctions& blockFunctions() { return choice.kernels(); }

} // namespace fastmaths
