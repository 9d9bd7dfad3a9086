// Parsing and saving a 1 MiB settings file, far larger than any real one,
// against a plain loop that only finds the line ends of the same bytes; and the
// hostile file of short section headers: at the size limit, the heap that the
// store takes for each byte of it, and at 55 MB, a load that reads nothing.

#include "BasicIniConfig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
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

// Distinct short section headers ("[1a]"), each its own entry of the section
// order: the most entries a byte of file can make.
std::string shortHeaders(std::size_t bytes) {
    std::string text;
    char line[32];
    for (unsigned n = 0;; ++n) {
        const int length = std::snprintf(line, sizeof line, "[%x]\n", n);
        if (text.size() + static_cast<std::size_t>(length) > bytes) break;
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

// Heap bytes in use now (glibc's count).
std::size_t heapInUse() { return mallinfo2().uordblks; }

void BM_ParseShortHeadersAtTheLimit(benchmark::State& state) {
    const std::string text = shortHeaders(BasicIniConfig::maxFileSize);
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        BasicIniConfig store;
        store.parse(text.data(), text.size());
        heap = heapInUse() - before;
        benchmark::DoNotOptimize(store.sectionOrder.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["store_MiB"] = static_cast<double>(heap) / (1024.0 * 1024.0);
    state.counters["heap_per_file_byte"] = static_cast<double>(heap) / text.size();
}

// The 55 MB file of short headers that once took 1.4 GB: over the limit, it is
// read for nothing.
void BM_LoadShortHeaders55MB(benchmark::State& state) {
    char dir[] = "/tmp/brvbench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    const std::string path = std::string(dir) + "/brv.ini";
    {
        const std::string text = shortHeaders(55u * 1000 * 1000);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size())
            std::abort();
        std::fclose(f);
    }
    const std::wstring wide(path.begin(), path.end());
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        BasicIniConfig store;
        if (store.load(wide)) state.SkipWithError("a file over the limit was read");
        heap = heapInUse() - before;
        benchmark::DoNotOptimize(store.unreadFile.size());
    }
    state.counters["store_MiB"] = static_cast<double>(heap) / (1024.0 * 1024.0);
    std::remove(path.c_str());
    ::rmdir(dir);
}

} // namespace

BENCHMARK(BM_LineEnds);
BENCHMARK(BM_Parse);
BENCHMARK(BM_ParseEscapes);
BENCHMARK(BM_Save);
BENCHMARK(BM_ParseShortHeadersAtTheLimit);
BENCHMARK(BM_LoadShortHeaders55MB);
BENCHMARK_MAIN();
