// The fast functions of fastmaths.h over blocks of samples, on the widest
// vector instructions the processor runs. Every kernel set performs the same
// operations per sample as the inline functions, so the results are the same
// bits whichever set runs; only the number of samples per instruction differs.
#pragma once

#include <cstdint>

#include "kernel_sets.h"

namespace fastmaths {

// out[i] = f(in[i]) for i in [0, n); in and out may be the same block.
using BlockFunction = void (*)(const float* in, float* out, std::int32_t n);

struct BlockFunctions {
    BlockFunction sin, cos, tan, tanh, exp, ln, log2, erf, sigmoid;
    BlockFunction dbToVolts, voltsToDb; // fastDbToVolts, fastVoltsToDb
};

// At load the widest kernel set the processor runs is chosen, no wider than the
// one the environment variable WH_MATH_KERNELS names where it is set: plain is
// the path for a processor or a debugger that the wide instructions trouble,
// and lets a benchmark compare the sets. The avx set needs AVX2.
inline constexpr const char* kMathKernelsVariable = "WH_MATH_KERNELS";

// [any thread] Whether this build has the set and the processor runs it (plain always).
bool mathKernelsAvailable(KernelSet set);
// [any thread] The widest available set no wider than the one limit names
// (null or a name of none: no limit). The choice at load.
KernelSet widestMathKernels(const char* limit);
// [any thread] The set in use.
KernelSet activeMathKernels();
// [setup, while no block runs] Use this set from the next call of blockFunctions()
// on; false, and nothing changes, where it is not available.
bool useMathKernels(KernelSet set);

// [any thread] The block functions of the set in use.
const BlockFunctions& blockFunctions();
// [any thread] The block functions of a set, or null where it is not available.
const BlockFunctions* blockFunctionsOf(KernelSet set);

} // namespace fastmaths
