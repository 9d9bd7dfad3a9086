// realft on each kernel set the processor runs, against FFTW's single-precision
// real-to-complex transform (planned once, in estimate mode, as a caller that cannot afford
// measuring plans would use it). All copy the same block into their work buffer on every
// iteration, one after the other at every length. After the run a table gives, for every
// length, each set's time and its ratio to FFTW's.
#include "real_fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> Block(int n) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = dist(rng);
    return v;
}

struct NamedSet {
    KernelSet set;
    const char* name;
};
constexpr NamedSet kSets[] = {{KernelSet::plain, "RealftPlain"},
                              {KernelSet::avx, "RealftAvx"},
                              {KernelSet::avx512, "RealftAvx512"}};

void Realft(benchmark::State& state, KernelSet kernels) {
    if (!useFftKernels(kernels)) {
        state.SkipWithError("the processor does not run this kernel set");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = Block(n);
    std::vector<float> work(in.size());
    for (auto _ : state) {
        std::memcpy(work.data(), in.data(), in.size() * sizeof(float));
        realft2(work.data(), static_cast<unsigned>(n), 1);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void FftwR2c(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = Block(n);
    auto* work = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, work, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::memcpy(work, in.data(), in.size() * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(work);
    state.SetItemsProcessed(state.iterations() * n);
}

// Ours and the peer's one after the other at each length, so that all see the same load.
const bool registered = [] {
    for (int n = 512; n <= 16384; n *= 2) {
        benchmark::RegisterBenchmark("FftwR2c", FftwR2c)->Arg(n);
        for (const NamedSet& set : kSets) {
            if (fftKernelsAvailable(set.set))
                benchmark::RegisterBenchmark(set.name, Realft, set.set)->Arg(n);
        }
    }
    return true;
}();

// Keeps the best time per iteration of every benchmark over its repetitions (the machine
// is shared, so the fastest run is the one least disturbed), for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos || r.run_type != Run::RT_Iteration) continue;
            const int n = std::stoi(name.substr(slash + 1));
            const std::string which = name.substr(0, slash);
            if (r.error_occurred) continue;
            const double t = r.GetAdjustedRealTime();
            auto [it, fresh] = times_[n].emplace(which, t);
            if (!fresh && t < it->second) it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Per length: FFTW's time, then each set's time and its ratio to FFTW's.
    void PrintRatios() const {
        std::printf("\n%8s %12s", "n", "fftw r2c ns");
        for (const NamedSet& set : kSets) std::printf(" %14s %6s", set.name, "ratio");
        std::printf("\n(best of the repetitions; run with --benchmark_repetitions=N)\n");
        for (const auto& [n, byName] : times_) {
            const auto peer = byName.find("FftwR2c");
            if (peer == byName.end()) continue;
            std::printf("%8d %12.0f", n, peer->second);
            for (const NamedSet& set : kSets) {
                const auto ours = byName.find(set.name);
                if (ours == byName.end())
                    std::printf(" %14s %6s", "-", "-");
                else
                    std::printf(" %14.0f %6.2f", ours->second, ours->second / peer->second);
            }
            std::printf("\n");
        }
    }

private:
    std::map<int, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
