// The fast functions of fastmaths.h over blocks of samples, on the widest
// vector instructions the processor runs. Every kernel set performs the same
// operations per sample as the inline functions, so the results are the same
// bits whichever set runs; only the number of samples per instruction differs.
#pragma once

#include <cstdint>

namespace fastmaths {

// out[i] = f(in[i]) for i in [0, n); in and out may be the same block.
using BlockFunction = void (*)(const float* in, float* out, std::int32_t n);

struct BlockFunctions {
    BlockFunction sin, cos, tan, tanh, exp, ln, log2, erf, sigmoid;
    BlockFunction dbToVolts, voltsToDb; // fastDbToVolts, fastVoltsToDb
};

// The kernel sets by the widest instructions they use. At load the widest set
// the processor runs is chosen, no wider than the one the environment variable
// WH_MATH_KERNELS names (plain, avx2 or avx512) where it is set: plain is the
// path for a processor or a debugger that the wide instructions trouble, and
// lets a benchmark compare the sets.
enum class MathKernels { plain, avx2, avx512 };
inline constexpr const char* kMathKernelsVariable = "WH_MATH_KERNELS";

// [any thread] Whether this build has the set and the processor runs it (plain always).
bool mathKernelsAvailable(MathKernels kernels);
// [any thread] The widest available set no wider than the one limit names
// (the names above; null or another name: no limit). The choice at load.
MathKernels widestMathKernels(const char* limit);
// [any thread] The set in use.
MathKernels activeMathKernels();
// [setup, while no block runs] Use this set from the next call of blockFunctions()
// on; false, and nothing changes, where it is not available.
bool useMathKernels(MathKernels kernels);

// [any thread] The block functions of the set in use.
const BlockFunctions& blockFunctions();
// [any thread] The block functions of a set, or null where it is not available.
const BlockFunctions* blockFunctionsOf(MathKernels kernels);

} // namespace fastmaths
