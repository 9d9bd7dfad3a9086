// ZO-BiQuad through the module file, coefficients once per call and once
// per frame, against plain transposed-direct-form-II cascades in double
// written here that round between sections as the module does. Low-pass
// at 1 kHz, 48 kHz, blocks of 64 and 512 frames of noise. Items are
// samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BiquadDesign.h"
#include "module_blocks.h"
#include "module_driver.h"
#include "test_signals.h"

namespace {

constexpr float kRate = 48000.0f;

void report(benchmark::State& state, int frames) {
    state.SetItemsProcessed(state.iterations() * frames);
}

void module(benchmark::State& state, bool perFrame) {
    const int stages = int(state.range(0));
    const int frames = int(state.range(1));
    wh_test::DrivenModule m("ZO-Pack", "ZO-BiQuad", frames, kRate);
    const std::vector<float> signal = wh_test::uniformNoise(size_t(frames));
    std::copy(signal.begin(), signal.end(), m.buffer("Signal").begin());
    // Per frame: a frequency that moves every frame (950 to 1050 Hz), so
    // that every frame designs its coefficients.
    std::vector<float>& frequency = m.buffer("Frequency");
    for (int i = 0; i < frames; ++i)
        frequency[size_t(i)] = perFrame ? 95.0f + 10.0f * float(i) / float(frames) : 100.0f;
    m.fill("Q", 0.0707f);
    m.fill("Gain", 0.0f);
    std::vector<std::string> streaming = {"Signal"};
    if (perFrame) streaming.push_back("Frequency");
    wh_host::EventListBuilder first =
        m.firstEvents({{"Type", 0}, {"Stages", stages - 1}}, streaming);
    m.process(frames, first);
    wh_bench::processBlocks(state, m, frames);
    report(state, frames);
}

void BM_ZoBiQuad_PerCall(benchmark::State& state) { module(state, false); }
void BM_ZoBiQuad_PerFrame(benchmark::State& state) { module(state, true); }

// The references: the same sections in a plain frame-by-frame loop, each
// section's output rounded to float before the next takes it, as the
// module's cascade must do.
struct Section {
    double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
};

template <class Cascade>
void plainLoop(benchmark::State& state, Cascade& cascade, int frames) {
    for (Section& s : cascade) {
        zo::BiquadCoefs c;
        zo::CalcBiQuad(0, kRate, 1000.0, 0.7071, 0.0, c);
        s = {c.b0, c.b1, c.b2, c.a1, c.a2};
    }
    const std::vector<float> in = wh_test::uniformNoise(size_t(frames));
    std::vector<float> out(static_cast<size_t>(frames));
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            float x = in[size_t(i)];
            for (Section& s : cascade) {
                const double xd = x;
                const double y = s.b0 * xd + s.s1;
                s.s1 = (s.b1 * xd + s.s2) - y * s.a1;
                s.s2 = s.b2 * xd - y * s.a2;
                x = float(y);
            }
            out[size_t(i)] = x;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state, frames);
}

// A list of sections, as many as asked for at run time.
void BM_PlainList(benchmark::State& state) {
    std::vector<Section> cascade(size_t(state.range(0)));
    plainLoop(state, cascade, int(state.range(1)));
}

// The count fixed at compile time: the loop over the sections unrolls and
// the states stay in registers, as in the module. With one section both
// run at the latency of the section's recursion.
template <int N>
void BM_PlainUnrolled(benchmark::State& state) {
    std::array<Section, N> cascade;
    plainLoop(state, cascade, int(state.range(1)));
}

// Side by side: the references and the module at each stage count and
// block size.
#define STAGES(n)                                                                                  \
    BENCHMARK(BM_PlainList)->ArgNames({"stages", "frames"})->Args({n, 64})->Args({n, 512});        \
    BENCHMARK(BM_PlainUnrolled<n>)->ArgNames({"stages", "frames"})->Args({n, 64})->Args({n, 512}); \
    BENCHMARK(BM_ZoBiQuad_PerCall)->ArgNames({"stages", "frames"})->Args({n, 64})->Args({n, 512})
STAGES(1);
STAGES(2);
STAGES(4);
STAGES(8);
BENCHMARK(BM_ZoBiQuad_PerFrame)
    ->ArgNames({"stages", "frames"})
    ->ArgsProduct({{1, 2, 4, 8}, {64, 512}});

} // namespace

BENCHMARK_MAIN();
