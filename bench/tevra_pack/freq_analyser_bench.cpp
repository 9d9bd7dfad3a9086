// Tevra-FreqAnalyser through the module file at 48 kHz (2048 samples per
// spectrum) in blocks of 64 frames of noise, against the transform alone:
// realft on 2048 points per 2048 samples, each time from a fresh copy of the
// block. Items are input samples; after the run a line gives the module's
// time per sample over the transform's (best of the repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "module_driver.h"
#include "real_fft.h"
#include "test_signals.h"

namespace {

constexpr int kBlock = 64;
constexpr int kLength = 2048;

void BM_FreqAnalyser(benchmark::State& state) {
    wh_test::DrivenModule m("Tevra-Pack", "Tevra-FreqAnalyser", kBlock, 48000.0f);
    const std::vector<float> signal = wh_test::uniformNoise(kBlock);
    std::copy(signal.begin(), signal.end(), m.buffer("Signal").begin());
    wh_host::EventListBuilder first = m.firstEvents({}, {"Signal"});
    m.process(kBlock, first);
    m.host.reserve(16, 2 * 4 * (kLength / 2 + 1));
    for (auto _ : state) {
        m.process(kBlock);
        m.host.clearRecords(); // the host keeps only what one spectrum needs
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_RealftAlone(benchmark::State& state) {
    const std::vector<float> in = wh_test::uniformNoise(kLength);
    std::vector<float> work(in.size());
    for (auto _ : state) {
        std::memcpy(work.data(), in.data(), in.size() * sizeof(float));
        realft2(work.data(), kLength, 1);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLength);
}

BENCHMARK(BM_RealftAlone);
BENCHMARK(BM_FreqAnalyser);

// The best time per sample of each benchmark over its repetitions (the
// machine is shared: the fastest run is the least disturbed).
class PerSampleReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const double perIteration = r.GetAdjustedRealTime();
            const double ns =
                perIteration / (r.run_name.function_name == "BM_FreqAnalyser" ? kBlock : kLength);
            auto [it, fresh] = best_.emplace(r.run_name.function_name, ns);
            if (!fresh) it->second = std::min(it->second, ns);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio() const {
        const auto ours = best_.find("BM_FreqAnalyser"), fft = best_.find("BM_RealftAlone");
        if (ours == best_.end() || fft == best_.end()) return;
        std::printf("\nper sample: analyser %.3f ns, transform alone %.3f ns, ratio %.2f\n",
                    ours->second, fft->second, ours->second / fft->second);
    }

private:
    std::map<std::string, double> best_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PerSampleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
