// Tevra-Delay and Tevra-All Pass through the module file, with and without
// interpolation, against a plain ring-buffer delay loop written here with
// the same line, delay and feedback (or all-pass) step, each pair one after
// the other. 1 s of line at 48 kHz, blocks of 64 and 512 frames of noise,
// Time either constant (0.3 s) or moving every sample (a chorus: 0.3 s
// swept by a sine), in which case the ring works its delay out from Time
// per sample too. Items are samples; "rt" is the real-time factor at 48 kHz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "module_blocks.h"
#include "module_driver.h"
#include "test_signals.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr float kTime = 0.3f; // of the 1 s line
constexpr float kGain = 0.5f;

struct Case {
    bool allPass;
    bool interpolate;
    bool moving; // Time changes every sample
    int block;
};

// A new Time every sample: a sweep of +-10 ms around 0.3 s.
std::vector<float> timeSignal(const Case& c) {
    std::vector<float> t(static_cast<size_t>(c.block), kTime);
    if (c.moving)
        for (int i = 0; i < c.block; ++i)
            t[i] = kTime + 0.01f * static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 461.0));
    return t;
}

void report(benchmark::State& state, int block) {
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["rt"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * block / kRate, benchmark::Counter::kIsRate);
}

void module(benchmark::State& state, Case c) {
    wh_test::DrivenModule m("Tevra-Pack", c.allPass ? "Tevra-All Pass" : "Tevra-Delay", c.block,
                            kRate);
    const std::vector<float> signal = wh_test::uniformNoise(static_cast<size_t>(c.block));
    std::copy(signal.begin(), signal.end(), m.buffer("Signal").begin());
    const std::vector<float> time = timeSignal(c);
    std::copy(time.begin(), time.end(), m.buffer("Time").begin());
    m.fill(m.description().pins[4].name, kGain); // Feedback or Coefficient
    wh_host::EventListBuilder first = m.firstEvents(
        {{"On", 1}, {"Max Time", 1.0}, {"Interpolate", c.interpolate ? 1 : 0}}, {"Signal"});
    m.process(c.block, first);
    wh_bench::processBlocks(state, m, c.block);
    report(state, c.block);
}

// The reference: one ring buffer, per-sample gains, and for a moving Time the
// delay in samples from Time each sample, clamped to the line as the module's.
template <bool allPass, bool interpolate, bool moving>
void plainRing(benchmark::State& state, Case c) {
    // Opaque to the compiler, as the module's line and delay are.
    int length = static_cast<int>(kRate) + 1;
    benchmark::DoNotOptimize(length);
    const float maxDelay = static_cast<float>(length - 1);
    const float d0 = kTime * maxDelay;
    int whole = static_cast<int>(d0);
    float fraction = d0 - static_cast<float>(whole);
    std::vector<float> line(static_cast<size_t>(length), 0.0f);
    const std::vector<float> in = wh_test::uniformNoise(static_cast<size_t>(c.block)),
                             gain(static_cast<size_t>(c.block), kGain), time = timeSignal(c);
    std::vector<float> out(static_cast<size_t>(c.block));
    int w = 0;
    const int block = c.block;
    for (auto _ : state) {
        for (int i = 0; i < block; ++i) {
            if (moving) {
                float d = time[i] * maxDelay;
                if (d > maxDelay) d = maxDelay;
                if (!(d >= 1.0f)) d = 1.0f;
                whole = static_cast<int>(d);
                fraction = d - static_cast<float>(whole);
            }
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
    report(state, c.block);
}

template <bool allPass, bool interpolate>
void ring(benchmark::State& state, Case c) {
    if (c.moving)
        plainRing<allPass, interpolate, true>(state, c);
    else
        plainRing<allPass, interpolate, false>(state, c);
}

void (*const rings[2][2])(benchmark::State&, Case) = {{ring<false, false>, ring<false, true>},
                                                      {ring<true, false>, ring<true, true>}};

// Names like Delay/moving/interpolated/512 and PlainRing/... for its peer.
const bool registered = [] {
    for (int block : {64, 512})
        for (bool moving : {false, true})
            for (bool allPass : {false, true})
                for (bool interpolate : {false, true}) {
                    const Case c{allPass, interpolate, moving, block};
                    const std::string name = std::string(moving ? "moving" : "constant") +
                                             (interpolate ? "/interpolated/" : "/plain/") +
                                             std::to_string(block);
                    benchmark::RegisterBenchmark(
                        ((allPass ? "PlainRingAllPass/" : "PlainRingDelay/") + name).c_str(),
                        rings[allPass][interpolate], c);
                    benchmark::RegisterBenchmark(((allPass ? "AllPass/" : "Delay/") + name).c_str(),
                                                 module, c);
                }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
