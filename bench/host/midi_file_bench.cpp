// Standard MIDI Files of 1, 16 and 64 MiB: note messages of 3 bytes each (a
// one-byte delta time, running status), in one track or spread over 16.
//
// - BM_ByteScan: a plain loop over the bytes that decodes the delta times,
//   the least a reader does.
// - BM_WhHostRead: wh-host's reader opening the file and playing every
//   message, as a run does.
// - BM_LibsmfRead (when libsmf is installed): libsmf loading the same bytes
//   and handing out every event; its time grows with the square of the
//   events, so it reads the 1 MiB file alone.
// - BM_WhHostRun: a whole `wh-host run ... --midi FILE` process, its time
//   and its peak memory (maximum resident set) against the goal of
//   4 x the file's size + 32 MB.
// At the end the reader's time per MiB at each size and the ratios to the
// plain loop and to libsmf are printed.
#ifdef WH_HAVE_LIBSMF
#include <glib.h> // before smf.h, which includes it inside extern "C"
#include <smf.h>
#endif

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "midi_file.h"
#include "midi_files.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

// A file of about `mib` MiB.
std::string song(int mib, int tracks) {
    const std::size_t target = static_cast<std::size_t>(mib) << 20;
    const std::size_t events = (target - 14 - 12 * static_cast<std::size_t>(tracks)) / 3;
    std::vector<std::string> parts(static_cast<std::size_t>(tracks), wh_test::bytes({0x00, 0x90}));
    for (std::size_t i = 0; i < events; ++i) {
        std::string& t = parts[i % static_cast<std::size_t>(tracks)];
        if (t.size() > 2) t += '\x01';
        t += static_cast<char>(60 + i % 12);
        t += static_cast<char>(i % 2 ? 0 : 100);
    }
    for (std::string& t : parts) t += wh_test::bytes({0x00, 0xFF, 0x2F, 0x00});
    return wh_test::midiFile(parts);
}

// The one-track song(mib, 1) written piece by piece: a process started from
// this one counts the peak of this one in its own, so this one holds no whole
// file while the runs are measured, and they run first.
void writeSong(const std::string& path, int mib) {
    const std::size_t target = static_cast<std::size_t>(mib) << 20;
    const std::size_t events = (target - 14 - 12) / 3;
    const std::size_t length = 2 + 2 + 3 * (events - 1) + 4;
    std::string track = wh_test::bytes({'M', 'T', 'r', 'k'});
    for (int shift = 24; shift >= 0; shift -= 8) track += static_cast<char>(length >> shift);
    std::ofstream out(path, std::ios::binary);
    // Format 1, one track, 96 ticks a quarter note.
    out << wh_test::bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96}) << track;
    std::string piece = wh_test::bytes({0x00, 0x90});
    for (std::size_t i = 0; i < events; ++i) {
        if (i > 0) piece += '\x01';
        piece += static_cast<char>(60 + i % 12);
        piece += static_cast<char>(i % 2 ? 0 : 100);
        if (piece.size() >= 65536) out << std::exchange(piece, {});
    }
    out << piece << wh_test::bytes({0x00, 0xFF, 0x2F, 0x00});
}

const std::string& songOf(int mib, int tracks) {
    static std::map<std::pair<int, int>, std::string> made;
    auto found = made.find({mib, tracks});
    if (found == made.end()) found = made.emplace(std::pair(mib, tracks), song(mib, tracks)).first;
    return found->second;
}

const wh_test::ScratchDir& scratch() {
    static const wh_test::ScratchDir dir("bench-midi");
    return dir;
}

// Seconds per iteration of each benchmark, by name and MiB.
std::map<std::string, std::map<int, double>>& seconds() {
    static std::map<std::string, std::map<int, double>> s;
    return s;
}

void note(benchmark::State& state, const std::string& name, double elapsed) {
    const int mib = static_cast<int>(state.range(0));
    seconds()[name + "/" + std::to_string(state.range(1))][mib] =
        elapsed / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * (std::int64_t{mib} << 20));
}

void BM_ByteScan(benchmark::State& state) {
    const std::string& file =
        songOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t ticks = 0;
        for (std::size_t i = 0; i < file.size(); ++i) {
            std::uint32_t v = 0;
            unsigned char c;
            do {
                c = static_cast<unsigned char>(file[i]);
                v = v << 7 | (c & 0x7F);
            } while ((c & 0x80) && ++i < file.size());
            ticks += v;
            i += 2;
        }
        benchmark::DoNotOptimize(ticks);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    note(state, "plain loop", elapsed);
}

void BM_WhHostRead(benchmark::State& state) {
    const std::string& file =
        songOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const wh_host::MidiFile midi(file, "bench.mid");
        wh_host::MidiFile::Player player(midi);
        std::size_t bytes = 0;
        while (const wh_host::MidiMessage* m = player.next()) bytes += m->bytes.size();
        benchmark::DoNotOptimize(bytes);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    note(state, "wh-host", elapsed);
}

#ifdef WH_HAVE_LIBSMF
void BM_LibsmfRead(benchmark::State& state) {
    const std::string& file =
        songOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        smf_t* smf = smf_load_from_memory(file.data(), static_cast<int>(file.size()));
        std::size_t bytes = 0;
        while (smf_event_t* e = smf_get_next_event(smf))
            bytes += static_cast<std::size_t>(e->midi_buffer_length);
        benchmark::DoNotOptimize(bytes);
        smf_delete(smf);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    note(state, "libsmf", elapsed);
}
#endif

// Peak resident MB of each whole run, by MiB.
std::map<int, double>& peaks() {
    static std::map<int, double> p;
    return p;
}

void BM_WhHostRun(benchmark::State& state) {
    const int mib = static_cast<int>(state.range(0));
    const std::string path = (scratch() / ("song" + std::to_string(mib) + ".mid")).string();
    writeSong(path, mib);
    const std::vector<std::string> args = {
        WH_HOST_EXE, "run", WH_TEST_MODULE_DIR "/fw_probes.whm", "Probe Midi", "--midi", path};
    long peak = 0;
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rusage used{};
        if (!wh_test::runQuietly(args, &used)) {
            state.SkipWithError("wh-host run failed");
            return;
        }
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, used.ru_maxrss);
    }
    const double goal = 4.0 * mib * 1.048576 + 32;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1000.0 * 1.024;
    state.counters["goal_MB"] = goal;
    peaks()[mib] = state.counters["peak_MB"];
    note(state, "wh-host run", elapsed);
}

#define SIZES ArgNames({"MiB", "tracks"})->Args({1, 1})->Args({16, 1})->Args({64, 1})
BENCHMARK(BM_WhHostRun)->SIZES->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ByteScan)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhHostRead)->SIZES->Args({64, 16})->Unit(benchmark::kMillisecond);
#ifdef WH_HAVE_LIBSMF
BENCHMARK(BM_LibsmfRead)
    ->ArgNames({"MiB", "tracks"})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#endif

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, bySize] : seconds()) {
        std::printf("%-16s", name.c_str());
        for (const auto& [mib, s] : bySize)
            std::printf("  %2d MiB: %8.2f ms/MiB", mib, s * 1e3 / mib);
        std::printf("\n");
    }
    const auto ratio = [&](const char* a, const char* b, int mib) {
        const auto& s = seconds();
        const auto x = s.find(a), y = s.find(b);
        if (x == s.end() || y == s.end() || !x->second.count(mib) || !y->second.count(mib)) return;
        std::printf("%s / %s at %d MiB: %.2fx\n", a, b, mib, x->second.at(mib) / y->second.at(mib));
    };
    for (int mib : {1, 16, 64}) ratio("wh-host/1", "plain loop/1", mib);
    ratio("libsmf/1", "wh-host/1", 1);
    for (const auto& [mib, mb] : peaks())
        std::printf("wh-host run, %d MiB: peak %.1f MB, goal at most %.1f MB\n", mib, mb,
                    4.0 * mib * 1.048576 + 32);
    return 0;
}
