// Real-time factor of "WH Loudness" through the framework (module file, event walk, pins) and
// of libebur128 measuring the same four quantities (momentary, short-term, integrated, range)
// on the same 10-minute stereo 48 kHz programme, with the ratio at the end of the run.

#include "LoudnessMeasurement.h"
#include "ModuleDriver.h"
#include "Programme.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cstdio>
#include <map>
#include <string>

using namespace loudness_test;

namespace {

constexpr double kSeconds = 600.0;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

const Programme& programme() {
    static const Programme p = noiseProgramme(42, kSeconds, kRate, -23.0, 10.0);
    return p;
}

void reportRate(benchmark::State& state, double sink) {
    benchmark::DoNotOptimize(sink);
    state.counters["realtime_factor"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * programme().frames());
}

// The module as a host runs it: samples copied into its input buffers, one process call per
// block, the outputs recorded by the host.
void BM_ModuleThroughFramework(benchmark::State& state) {
    const Programme& p = programme();
    double sink = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<LoudnessModule>(kBlock, static_cast<float>(kRate));
        m->plugin->open();
        m->host.reserve(200000, 800000);
        wh_host::EventListBuilder first;
        m->firstBlockEvents(first);
        const wh::MpEvent* events = first.list();
        state.ResumeTiming();
        for (std::int64_t start = 0; start + kBlock <= p.frames(); start += kBlock) {
            std::copy_n(p.left.begin() + start, kBlock, m->left.begin());
            std::copy_n(p.right.begin() + start, kBlock, m->right.begin());
            m->host.setBlockStart(start);
            m->plugin->process(kBlock, events);
            events = nullptr;
        }
        state.PauseTiming();
        sink += m->trace().last[kIntegrated];
        m.reset();
        state.ResumeTiming();
    }
    reportRate(state, sink);
}

// The same blocks through libebur128: frames added per block (interleaved beforehand, as its
// interface wants), momentary and short-term read as often as our meter sends them, integrated
// loudness and range read once at the end (its cheapest use).
void runLibebur128(benchmark::State& state, bool readWhileRunning) {
    const Programme& p = programme();
    std::vector<float> interleaved(2 * static_cast<std::size_t>(p.frames()));
    for (std::int64_t i = 0; i < p.frames(); ++i) {
        interleaved[2 * i] = p.left[i];
        interleaved[2 * i + 1] = p.right[i];
    }
    const int period = static_cast<int>(kRate) / 20;
    double sink = 0.0;
    for (auto _ : state) {
        ebur128_state* st =
            ebur128_init(2, static_cast<unsigned long>(kRate),
                         EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA);
        std::int64_t countdown = 0;
        for (std::int64_t start = 0; start + kBlock <= p.frames(); start += kBlock) {
            if (readWhileRunning && countdown < 0) {
                countdown += period;
                double m = 0.0, s = 0.0;
                ebur128_loudness_momentary(st, &m);
                ebur128_loudness_shortterm(st, &s);
                sink += m + s;
            }
            countdown -= kBlock;
            ebur128_add_frames_float(st, interleaved.data() + 2 * start, kBlock);
        }
        double i = 0.0, lra = 0.0;
        ebur128_loudness_global(st, &i);
        ebur128_loudness_range(st, &lra);
        sink += i + lra;
        ebur128_destroy(&st);
    }
    reportRate(state, sink);
}

void BM_Libebur128(benchmark::State& state) { runLibebur128(state, true); }

// For comparison: libebur128 asked only once, at the end, for all four values.
void BM_Libebur128ReadAtEndOnly(benchmark::State& state) { runLibebur128(state, false); }

// The measurement alone, without the framework, for the cost of the plumbing.
void BM_MeasurementAlone(benchmark::State& state) {
    const Programme& p = programme();
    double sink = 0.0;
    for (auto _ : state) {
        loudness::LoudnessMeasurement m;
        m.setSampleRate(static_cast<float>(kRate));
        for (std::int64_t start = 0; start + kBlock <= p.frames(); start += kBlock)
            m.process(p.left.data() + start, p.right.data() + start, kBlock);
        sink += m.results().integrated;
    }
    reportRate(state, sink);
}

BENCHMARK(BM_ModuleThroughFramework)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libebur128)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libebur128ReadAtEndOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MeasurementAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the runs as usual, then the module's speed over libebur128's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                seconds_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ours = seconds_.find("BM_ModuleThroughFramework");
        if (ours == seconds_.end() || !(ours->second > 0.0)) return;
        for (const char* peer : {"BM_Libebur128", "BM_Libebur128ReadAtEndOnly"}) {
            const auto it = seconds_.find(peer);
            if (it != seconds_.end())
                std::printf("WH Loudness through the framework: %.2f times the speed of %s\n",
                            it->second / ours->second, peer);
        }
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    programme();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
