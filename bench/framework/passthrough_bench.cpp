// A pass-through module driven through the framework, against a plain copy
// loop over the same buffers. Frames per second; 1 s of audio at 48 kHz is
// 48000 frames, so frames/s divided by 48000 is the real-time factor.
#include <benchmark/benchmark.h>

#include <vector>

#include "module_driver.h"

namespace {

void BM_Framework(benchmark::State& state) {
    const auto frames = static_cast<wh::int32>(state.range(0));
    wh_test::DrivenModule m("fw_probes", "Probe Pass", frames);
    m.fill("Signal In", 0.25f);
    wh_host::EventListBuilder start = m.firstEvents({}, {"Signal In"});
    m.process(frames, start);
    for (auto _ : state) {
        m.process(frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_CopyLoop(benchmark::State& state) {
    const auto frames = static_cast<wh::int32>(state.range(0));
    std::vector<float> in(static_cast<size_t>(frames), 0.25f), out(static_cast<size_t>(frames));
    for (auto _ : state) {
        const float* i = in.data();
        float* o = out.data();
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(o);
        for (wh::int32 k = 0; k < frames; ++k) o[k] = i[k];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(BM_Framework)->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_CopyLoop)->Arg(16)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
