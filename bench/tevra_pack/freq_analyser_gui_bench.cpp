// The spectrum analyser's display at 600 x 300 with its described defaults,
// in the Cairo host, a new spectrum of 1025 values (2048 samples at 48 kHz)
// each pass: a redraw over the cached background against a full redraw,
// whose background (grid, labels, text measuring) is dropped each pass as a
// grid pin change drops it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gui_control.h"

namespace {

using tevra_test::Control;

// A falling spectrum with a peak that moves with `shift`, then the rate.
std::vector<std::uint8_t> spectrum(int shift) {
    std::vector<float> values(1025);
    for (int k = 0; k < 1024; ++k)
        values[size_t(k)] = float(1e6 / (1.0 + k) + (k == 40 + shift ? 1e6 : 0.0));
    values[1024] = 48000;
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

void redraws(benchmark::State& state, bool dropBackground) {
    Control display(L"Tevra-FreqAnalyser");
    display.arrange(600, 300);
    const std::int32_t spectrumPin = display.pin("Spectrum"), stepPin = display.pin("DbStep");
    const std::vector<std::uint8_t> spectra[] = {spectrum(0), spectrum(1)};
    tevra_test::Pixels pixels(600, 300);
    display.render(pixels); // the first background
    int pass = 0;
    for (auto _ : state) {
        display.module->setBlob(spectrumPin, spectra[pass++ & 1]);
        if (dropBackground) display.module->notifyPin(stepPin);
        display.render(pixels);
    }
}

void BM_FreqAnalyserCachedBackground(benchmark::State& state) { redraws(state, false); }
void BM_FreqAnalyserFullRedraw(benchmark::State& state) { redraws(state, true); }

BENCHMARK(BM_FreqAnalyserCachedBackground)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreqAnalyserFullRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
