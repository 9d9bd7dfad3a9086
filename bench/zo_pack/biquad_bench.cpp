// ZO-BiQuad through the module file, coefficients once per call and once
// per frame, against a plain transposed-direct-form-II cascade in double
// written here. Low-pass at 1 kHz, 48 kHz, blocks of 512 frames of noise.
// Items are samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BiquadDesign.h"
#include "event_list.h"
#include "module_bench.h"

namespace {

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

// Pin ids: Type 0, Signal 1, Frequency 2, Q 3, Gain 4, Output 5, Stages 6.
void module(benchmark::State& state, bool perFrame) {
    const int stages = int(state.range(0));
    wh_host::RefLedger ledger;
    wh_host::AudioHost host(ledger, kBlock, kRate);
    wh_bench::AudioModule plugin("ZO-Pack", L"ZO-BiQuad", host);

    std::vector<float> signal = wh_bench::noise(kBlock), out(kBlock), freq(kBlock, 100.0f),
                       q(kBlock, 0.0707f), gain(kBlock, 0.0f);
    plugin->setBuffer(1, signal.data());
    plugin->setBuffer(2, freq.data());
    plugin->setBuffer(3, q.data());
    plugin->setBuffer(4, gain.data());
    plugin->setBuffer(5, out.data());
    plugin->open();
    wh_host::EventListBuilder first;
    first.intValue(0, 0, 0).intValue(0, 6, stages - 1).streaming(0, 1, true);
    first.streaming(0, 2, perFrame).streaming(0, 3, false).streaming(0, 4, false).graphStart(0);
    plugin->process(kBlock, first.list());

    for (auto _ : state) {
        plugin->process(kBlock, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_ZoBiQuad_PerCall(benchmark::State& state) { module(state, false); }
void BM_ZoBiQuad_PerFrame(benchmark::State& state) { module(state, true); }

// The reference: the same sections, plain loops, double all the way.
void BM_PlainCascade(benchmark::State& state) {
    const int stages = int(state.range(0));
    struct Section {
        double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    };
    std::vector<Section> cascade;
    for (int p = 0; p < stages; ++p) {
        zo::BiquadCoefs c;
        zo::CalcBiQuad(0, kRate, 1000.0, 0.7071, 0.0, c);
        cascade.push_back({c.b0, c.b1, c.b2, c.a1, c.a2});
    }
    const std::vector<float> in = wh_bench::noise(kBlock);
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            double x = in[i];
            for (Section& s : cascade) {
                const double y = s.b0 * x + s.s1;
                s.s1 = s.b1 * x + s.s2 - s.a1 * y;
                s.s2 = s.b2 * x - s.a2 * y;
                x = y;
            }
            out[i] = float(x);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK(BM_PlainCascade)->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_ZoBiQuad_PerCall)->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_ZoBiQuad_PerFrame)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

} // namespace

BENCHMARK_MAIN();
