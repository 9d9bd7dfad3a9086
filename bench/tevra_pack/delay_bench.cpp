// Tevra-Delay and Tevra-All Pass through the module file, with and without
// interpolation, against a plain ring-buffer delay loop written here with
// the same line, delay and feedback (or all-pass) step. 1 s of line at
// 48 kHz, a delay of 0.3 s, blocks of 512 frames of noise. Items are
// samples; "rt" is the real-time factor at 48 kHz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module_driver.h"
#include "test_signals.h"

namespace {

constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;
constexpr float kTime = 0.3f; // of the 1 s line
constexpr float kGain = 0.5f;

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["rt"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void module(benchmark::State& state, const std::string& id, bool interpolate) {
    wh_test::DrivenModule m("Tevra-Pack", id, kBlock, kRate);
    const std::vector<float> signal = wh_test::uniformNoise(kBlock);
    std::copy(signal.begin(), signal.end(), m.buffer("Signal").begin());
    m.fill("Time", kTime);
    m.fill(m.description().pins[4].name, kGain); // Feedback or Coefficient
    wh_host::EventListBuilder first = m.firstEvents(
        {{"On", 1}, {"Max Time", 1.0}, {"Interpolate", interpolate ? 1 : 0}}, {"Signal"});
    m.process(kBlock, first);

    const float* out = m.buffer("Output").data();
    for (auto _ : state) {
        m.process(kBlock);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_Delay(benchmark::State& state) { module(state, "Tevra-Delay", false); }
void BM_DelayInterpolated(benchmark::State& state) { module(state, "Tevra-Delay", true); }
void BM_AllPass(benchmark::State& state) { module(state, "Tevra-All Pass", false); }
void BM_AllPassInterpolated(benchmark::State& state) { module(state, "Tevra-All Pass", true); }

// The reference: one ring buffer, a fixed delay, per-sample gains.
template <bool allPass, bool interpolate>
void BM_PlainRing(benchmark::State& state) {
    // Opaque to the compiler, as the module's line and delay are.
    int length = static_cast<int>(kRate) + 1;
    benchmark::DoNotOptimize(length);
    const float d = kTime * static_cast<float>(length - 1);
    const int whole = static_cast<int>(d);
    const float fraction = d - static_cast<float>(whole);
    std::vector<float> line(static_cast<size_t>(length), 0.0f);
    const std::vector<float> in = wh_test::uniformNoise(kBlock), gain(kBlock, kGain);
    std::vector<float> out(kBlock);
    int w = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            int r = w - whole;
            if (r < 0) r += length;
            float s = line[r];
            if (interpolate) {
                const int p = r > 0 ? r - 1 : length - 1;
                s += (line[p] - s) * fraction;
            }
            if (allPass) {
                const float v = gain[i] * s + in[i];
                line[w] = v;
                out[i] = s - v * gain[i];
            } else {
                line[w] = s * gain[i] + in[i];
                out[i] = s;
            }
            if (++w == length) w = 0;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

BENCHMARK(BM_PlainRing<false, false>);
BENCHMARK(BM_Delay);
BENCHMARK(BM_PlainRing<false, true>);
BENCHMARK(BM_DelayInterpolated);
BENCHMARK(BM_PlainRing<true, false>);
BENCHMARK(BM_AllPass);
BENCHMARK(BM_PlainRing<true, true>);
BENCHMARK(BM_AllPassInterpolated);

} // namespace

BENCHMARK_MAIN();
