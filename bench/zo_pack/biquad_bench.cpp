// ZO-BiQuad through the module file, coefficients once per call and once
// per frame, against a plain transposed-direct-form-II cascade in double
// written here. Low-pass at 1 kHz, 48 kHz, blocks of 512 frames of noise.
// Items are samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BiquadDesign.h"
#include "module_driver.h"
#include "test_signals.h"

namespace {

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;

void module(benchmark::State& state, bool perFrame) {
    const int stages = int(state.range(0));
    wh_test::DrivenModule m("ZO-Pack", "ZO-BiQuad", kBlock, kRate);
    const std::vector<float> signal = wh_test::uniformNoise(kBlock);
    std::copy(signal.begin(), signal.end(), m.buffer("Signal").begin());
    m.fill("Frequency", 100.0f);
    m.fill("Q", 0.0707f);
    m.fill("Gain", 0.0f);
    std::vector<std::string> streaming = {"Signal"};
    if (perFrame) streaming.push_back("Frequency");
    wh_host::EventListBuilder first =
        m.firstEvents({{"Type", 0}, {"Stages", stages - 1}}, streaming);
    m.process(kBlock, first);

    const float* out = m.buffer("Output").data();
    for (auto _ : state) {
        m.process(kBlock);
        benchmark::DoNotOptimize(out);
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
    const std::vector<float> in = wh_test::uniformNoise(kBlock);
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
