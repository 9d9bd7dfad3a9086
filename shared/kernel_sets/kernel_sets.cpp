/*
 * Turns kernel set names into KernelSet values and back, and tells whether the processor has a
 * feature: through the compiler's run-time checks where the wide kernels are built, otherwise only
 * CpuFeature::none counts.
 */
#include "kernel_sets.h"

#include <cstring>

namespace {
// Indexed by the KernelSet value, so this order must match the enumerators.
constexpr const char* kNames[] = {"plain", "avx", "avx512"};
} // namespace

std::optional<KernelSet> kernelSetNamed(const char* name) {
    if (!name) return std::nullopt;
    // Exact, case-sensitive comparison.
    for (KernelSet set : kKernelSets)
        if (std::strcmp(name, kNames[static_cast<std::size_t>(set)]) == 0) return set;
    // The fast maths' older name for their 256-bit set.
    if (std::strcmp(name, "avx2") == 0) return KernelSet::avx;
    return std::nullopt;
}

const char* kernelSetName(KernelSet set) { return kNames[static_cast<std::size_t>(set)]; }

bool processorHas(CpuFeature feature) {
#if defined(WH_WIDE_KERNELS)
    __builtin_cpu_init(); // may run before the library's own constructors
    switch (feature) {
    case CpuFeature::none: return true;
    case CpuFeature::avx: return __builtin_cpu_supports("avx");
    case CpuFeature::avx2: return __builtin_cpu_supports("avx2");
    case CpuFeature::avx512f: return __builtin_cpu_supports("avx512f");
    }
    // Reached only by a value outside the enumerators.
    return false;
#else
    return feature == CpuFeature::none;
#endif
}
