// The choice among a library's kernel sets, one per width of vector instructions:
// which sets this build has and the processor runs, the one in use, and the choice at
// load, which an environment variable can cap. Every set of a library gives the same
// bits; only the number of values per instruction differs.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <optional>

// The wide sets are compiled per function through target attributes, so that nothing
// outside their kernels carries the wide instructions. The Windows build has them too:
// its stack is aligned to 16 bytes only, and the compiler spills vectors there with
// unaligned moves (its test wide_stack_moves fails on an aligned one).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define WH_WIDE_KERNELS 1
#endif

// Narrowest first; the names the environment variables take: plain (the baseline),
// avx (256-bit registers, on AVX or AVX2 as the library's kernels need; avx2 is taken
// for it too) and avx512.
enum class KernelSet { plain, avx, avx512 };
inline constexpr KernelSet kKernelSets[] = {KernelSet::plain, KernelSet::avx, KernelSet::avx512};

// The set a name stands for; none for any other text.
std::optional<KernelSet> kernelSetNamed(const char* name);
const char* kernelSetName(KernelSet set);

// What a set needs of the processor.
enum class CpuFeature { none, avx, avx2, avx512f };
// [any thread] Safe before the program's constructors have run.
bool processorHas(CpuFeature feature);

template <class Kernels>
class KernelChoice {
public:
    struct Entry {
        const Kernels* kernels; // null: this build has no such set
        CpuFeature needs;
    };
    // Constant, so the plain set is there before any constructor runs (another
    // library's may call the kernels); the choice at load replaces it.
    constexpr explicit KernelChoice(std::array<Entry, std::size(kKernelSets)> entries)
        : entries_(entries), active_(entries[0].kernels) {}

    // [any thread] The kernels of a set, or null where this build or processor has none.
    const Kernels* of(KernelSet set) const {
        const Entry& e = entries_[static_cast<std::size_t>(set)];
        return e.kernels && processorHas(e.needs) ? e.kernels : nullptr;
    }
    // [any thread] The widest available set no wider than the one limit names (null or
    // a name of none: no limit).
    KernelSet widest(const char* limit) const {
        const KernelSet cap = kernelSetNamed(limit).value_or(KernelSet::avx512);
        for (auto s = static_cast<std::size_t>(cap) + 1; s-- > 0;)
            if (of(kKernelSets[s])) return kKernelSets[s];
        return KernelSet::plain;
    }
    // [any thread]
    KernelSet active() const {
        const Kernels* k = active_.load(std::memory_order_relaxed);
        for (KernelSet s : kKernelSets)
            if (of(s) == k) return s;
        return KernelSet::plain;
    }
    // [any thread] From the next call of kernels() on; false, and nothing changes, where
    // the set is not available.
    bool use(KernelSet set) {
        const Kernels* k = of(set);
        if (!k) return false;
        active_.store(k, std::memory_order_relaxed);
        return true;
    }
    // [load] The widest set the processor runs, capped by the environment variable.
    bool chooseAtLoad(const char* variable) { return use(widest(std::getenv(variable))); }
    // [any thread] The kernels in use.
    const Kernels& kernels() const { return *active_.load(std::memory_order_relaxed); }

private:
    std::array<Entry, std::size(kKernelSets)> entries_;
    std::atomic<const Kernels*> active_;
};
