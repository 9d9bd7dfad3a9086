// A pass-through module driven through the framework, against a plain copy
// loop over the same buffers. Frames per second; 1 s of audio at 48 kHz is
// 48000 frames, so frames/s divided by 48000 is the real-time factor.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio_host.h"
#include "event_list.h"
#include "module_file.h"

namespace {

wh_host::ModuleFile& probes() {
    static wh_host::ModuleFile file(std::string(WH_MODULE_DIR) + "/fw_probes.whm");
    return file;
}

void BM_Framework(benchmark::State& state) {
    const auto frames = static_cast<wh::int32>(state.range(0));
    wh_host::RefLedger ledger;
    wh_host::AudioHost host(ledger, frames, 48000.0f);
    void* object = nullptr;
    probes().factory()->createInstance(L"Probe Pass", 0, host.unknown(), &object);
    auto* plugin = static_cast<wh::IMpPlugin2*>(object);
    std::vector<float> in(static_cast<size_t>(frames), 0.25f), out(static_cast<size_t>(frames));
    plugin->setBuffer(0, in.data());
    plugin->setBuffer(1, out.data());
    plugin->open();
    wh_host::EventListBuilder start;
    start.streaming(0, 0, true).graphStart(0);
    plugin->process(frames, start.list());
    for (auto _ : state) {
        plugin->process(frames, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    plugin->release();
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
