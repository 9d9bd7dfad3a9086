// One redraw of each drawn module of the pack at a typical size, in the
// Cairo host: a device context over the host's surface, then OnRender, as
// the host does per frame. The goal: each well inside a 60 Hz frame, under a
// sixteenth of its 16.7 ms (1.04 ms).
#include <benchmark/benchmark.h>

#include "drawn_module.h"

namespace {

using tevra_test::DrawnModule;
using tevra_test::DrawnOptions;
using tevra_test::Picture;

void redraws(benchmark::State& state, DrawnModule& m, int width, int height) {
    m.arrange(float(width), float(height));
    Picture picture(width, height);
    for (auto _ : state) m.render(picture);
}

void BM_ScrollBar300x16(benchmark::State& state) {
    DrawnModule m(L"Tevra-Scroll Bar");
    m.module->setInt(0, 300);  // Position
    m.module->setInt(1, 100);  // PageSize
    m.module->setInt(2, 1000); // TotalSize
    m.module->setText(6, L"404040");
    m.module->setText(7, L"A0A0A0");
    m.module->setText(8, L"E0E0E0");
    redraws(state, m, 300, 16);
}

void BM_HiresImage128x128(benchmark::State& state) {
    DrawnOptions options;
    options.skinFolder = WH_SKIN_DIR;
    DrawnModule m(L"Tevra-Hi-Res Image", options);
    m.module->setText(0, L"strip4.png");
    m.module->setFloat(1, 0.5f);            // AnimationPosition: frame 2
    m.module->setInt(3, 4);                 // FramesAcross
    m.module->setInt(4, 1);                 // FramesDown
    m.module->setFloat(5, 100.0f / 128.0f); // Scale: frames of 128 x 128
    redraws(state, m, 128, 128);
}

BENCHMARK(BM_ScrollBar300x16);
BENCHMARK(BM_HiresImage128x128);

} // namespace

BENCHMARK_MAIN();
