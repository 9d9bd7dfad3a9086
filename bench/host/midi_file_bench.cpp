// Reading a Standard MIDI File of N note messages (4 bytes each: a one-byte
// delta time, no running status), in one track or spread over 16, by
// wh-host's reader and by libsmf (load, then free, as a reader must).
#include <glib.h> // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "midi_file.h"
#include "midi_files.h"

namespace {

std::string song(int events, int tracks) {
    std::vector<std::string> parts(static_cast<std::size_t>(tracks));
    for (int i = 0; i < events; ++i)
        parts[static_cast<std::size_t>(i % tracks)] +=
            wh_test::bytes({0x01, 0x90 | (i % 16), 60 + i % 12, i % 2 ? 0 : 100});
    for (std::string& t : parts) t += wh_test::bytes({0x00, 0xFF, 0x2F, 0x00});
    return wh_test::midiFile(parts);
}

void BM_WhHostRead(benchmark::State& state) {
    const std::string file =
        song(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const auto messages = wh_host::parseMidiFile(file, "bench.mid");
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_LibsmfRead(benchmark::State& state) {
    const std::string file =
        song(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        smf_t* smf = smf_load_from_memory(file.data(), static_cast<int>(file.size()));
        std::size_t bytes = 0;
        while (smf_event_t* e = smf_get_next_event(smf))
            bytes += static_cast<std::size_t>(e->midi_buffer_length);
        benchmark::DoNotOptimize(bytes);
        smf_delete(smf);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_WhHostRead)
    ->ArgNames({"events", "tracks"})
    ->Args({50000, 1})
    ->Args({200000, 1})
    ->Args({800000, 1})
    ->Args({800000, 16})
    ->Unit(benchmark::kMillisecond);
// Its time grows with the square of the events: 200 000 take seconds.
BENCHMARK(BM_LibsmfRead)
    ->ArgNames({"events", "tracks"})
    ->Args({50000, 1})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_MAIN();
