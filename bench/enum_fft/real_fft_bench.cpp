// realft on each kernel set the processor runs, against FFTW's single-precision
// real-to-complex transform (planned once, in estimate mode, as a caller that cannot afford
// measuring plans would use it). All copy the same block into their work buffer on every
// iteration, one after the other at every length. After the run a table gives, for every
// length, each set's time and its ratio to FFTW's.
#include "real_fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ratio_reporter.h"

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

// Per length: FFTW's time, then each set's time and its ratio to FFTW's.
void PrintRatios(const wh_bench::BestTimes& times) {
    std::set<int> lengths;
    for (const auto& entry : times)
        if (const auto slash = entry.first.find('/'); slash != std::string::npos)
            lengths.insert(std::stoi(entry.first.substr(slash + 1)));
    std::printf("\n%8s %12s", "n", "fftw r2c ns");
    for (const NamedSet& set : kSets) std::printf(" %14s %6s", set.name, "ratio");
    std::printf("\n(best of the repetitions; run with --benchmark_repetitions=N)\n");
    for (int n : lengths) {
        const std::string length = "/" + std::to_string(n);
        const double peer = wh_bench::timeOf(times, "FftwR2c" + length);
        if (std::isnan(peer)) continue;
        std::printf("%8d %12.0f", n, peer);
        for (const NamedSet& set : kSets) {
            const double ours = wh_bench::timeOf(times, set.name + length);
            if (std::isnan(ours))
                std::printf(" %14s %6s", "-", "-");
            else
                std::printf(" %14.0f %6.2f", ours, ours / peer);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    wh_bench::RatioReporter reporter(PrintRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
