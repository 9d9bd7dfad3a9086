// A pass-through module driven through the framework, against memcpy over
// buffers of the same size. Frames per second; 1 s of audio at 48 kHz is
// 48000 frames, so frames/s divided by 48000 is the real-time factor.
// BM_FixedCost times both in alternating batches and reports what a block
// through the framework costs beyond the copy ("fixed_ns", per block).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "module_driver.h"

namespace {

// The thread's CPU time: a batch that the scheduler interrupts on a loaded
// machine is not charged for the time it waited.
std::chrono::nanoseconds cpuTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The module and its buffers; memcpy copies the same buffers, so both see
// the same memory.
struct PassThrough {
    explicit PassThrough(wh::int32 frames)
        : frames(frames),
          m("fw_probes", "Probe Pass", frames),
          in(m.buffer("Signal In").data()),
          out(m.buffer("Signal Out").data()) {
        m.fill("Signal In", 0.25f);
        wh_host::EventListBuilder start = m.firstEvents({}, {"Signal In"});
        m.process(frames, start);
    }
    void module() { m.process(frames); }
    void copy() {
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(out);
        std::memcpy(out, in, static_cast<size_t>(frames) * sizeof(float));
    }

    wh::int32 frames;
    wh_test::DrivenModule m;
    const float* in;
    float* out;
};

template <void (PassThrough::*Block)()>
void BM_Block(benchmark::State& state) {
    const auto frames = static_cast<wh::int32>(state.range(0));
    PassThrough p(frames);
    for (auto _ : state) {
        (p.*Block)();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_FixedCost(benchmark::State& state) {
    constexpr int kBatch = 1024;
    const auto frames = static_cast<wh::int32>(state.range(0));
    PassThrough p(frames);
    std::chrono::nanoseconds module{}, library{};
    for (auto _ : state) {
        const std::chrono::nanoseconds t0 = cpuTime();
        for (int k = 0; k < kBatch; ++k) {
            p.module();
            benchmark::ClobberMemory();
        }
        const std::chrono::nanoseconds t1 = cpuTime();
        for (int k = 0; k < kBatch; ++k) {
            p.copy();
            benchmark::ClobberMemory();
        }
        module += t1 - t0;
        library += cpuTime() - t1;
    }
    const double blocks = static_cast<double>(state.iterations()) * kBatch;
    state.counters["fixed_ns"] =
        std::chrono::duration<double, std::nano>(module - library).count() / blocks;
    state.counters["memcpy_ns"] =
        std::chrono::duration<double, std::nano>(library).count() / blocks;
}

BENCHMARK(BM_Block<&PassThrough::module>)->Name("BM_Framework")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_Block<&PassThrough::copy>)->Name("BM_Memcpy")->Arg(16)->Arg(64)->Arg(512);
BENCHMARK(BM_FixedCost)->Arg(16)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
