// Parsing and saving a 1 MiB settings file, far larger than any real one,
// against a plain loop that only finds the line ends of the same bytes.

#include "BasicIniConfig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kFileBytes = 1024 * 1024;

std::string bigFile() {
    std::string text =
        "[Options]\nprecision=2\nstayOnTop=yes\nlastTempo=\"120\"\n\n[NoteLengths]\n";
    for (int n = 1; text.size() < kFileBytes - 64; ++n)
        text += std::to_string(n) + "=\"1/" + std::to_string(n % 128 + 1) + " caf\xC3\xA9\"\n";
    return text;
}

void BM_LineEnds(benchmark::State& state) {
    const std::string text = bigFile();
    for (auto _ : state) {
        std::size_t lines = 0;
        for (char c : text) lines += c == '\n';
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Parse(benchmark::State& state) {
    const std::string text = bigFile();
    for (auto _ : state) {
        BasicIniConfig store;
        store.parse(text.data(), text.size());
        benchmark::DoNotOptimize(store.sections.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One line of nothing but escapes: the worst case for the escape step.
void BM_ParseEscapes(benchmark::State& state) {
    std::string text = "k=\"";
    while (text.size() < kFileBytes - 2) text += "\\n";
    text += "\"\n";
    for (auto _ : state) {
        BasicIniConfig store;
        store.parse(text.data(), text.size());
        benchmark::DoNotOptimize(store.sections.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Save(benchmark::State& state) {
    const std::string text = bigFile();
    BasicIniConfig store;
    store.parse(text.data(), text.size());
    char dir[] = "/tmp/brvbench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    const std::string path = std::string(dir) + "/brv.ini";
    const std::wstring wide(path.begin(), path.end());
    for (auto _ : state) benchmark::DoNotOptimize(store.save(wide, false));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::remove(path.c_str());
    ::rmdir(dir);
}

} // namespace

BENCHMARK(BM_LineEnds);
BENCHMARK(BM_Parse);
BENCHMARK(BM_ParseEscapes);
BENCHMARK(BM_Save);
BENCHMARK_MAIN();
