// Tevra-Midi Monitor through the module file: messages per second with full
// logs of MaxLines entries (100, and the bound of 1024), so that every
// message appends a line, drops the oldest and sends both log texts (at 100
// about 3900 and 600 characters). A block of 512 frames carries 64 messages
// of the usual kinds (notes, controllers, bend, clock). Items are messages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module_driver.h"

namespace {

constexpr int kBlock = 512;
constexpr int kMessages = 64;

void BM_MidiMonitor(benchmark::State& state) {
    wh_test::DrivenModule m("Tevra-Pack", "Tevra-Midi Monitor", kBlock, 48000.0f);
    const wh::int32 midiIn = m.pin("MidiIn");
    wh_host::EventListBuilder block;
    for (int i = 0; i < kMessages; ++i) {
        const char note = static_cast<char>(36 + i % 48);
        switch (i % 4) {
        case 0: block.midi(i * 8, midiIn, std::string{char(0x90), note, 100}); break;
        case 1: block.midi(i * 8, midiIn, std::string{char(0xB0), char(i % 128), 64}); break;
        case 2: block.midi(i * 8, midiIn, std::string{char(0xE0), 0, char(i % 128)}); break;
        default: block.midi(i * 8, midiIn, std::string{char(0xF8)});
        }
    }
    wh_host::EventListBuilder first =
        m.firstEvents({{"MaxLines", static_cast<double>(state.range(0))}}, {});
    m.process(kBlock, first);
    // Fill the logs to their bound before measuring.
    for (std::int64_t i = 0; i <= state.range(0) / kMessages; ++i) m.process(kBlock, block);

    for (auto _ : state) {
        m.process(kBlock, block);
        m.host.clearRecords(); // the host's copies of the sent texts, kept no longer
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

BENCHMARK(BM_MidiMonitor)->Arg(100)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
