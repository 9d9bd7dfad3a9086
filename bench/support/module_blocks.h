// The loop of a benchmark that times a module through its module file: one
// block of `frames` per iteration, the output kept from being optimised away.
// The module has had its first block (its pin values, the streaming start).
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "module_driver.h"

namespace wh_bench {

inline void processBlocks(benchmark::State& state, wh_test::DrivenModule& m, int frames,
                          const std::string& output = "Output") {
    const float* out = m.buffer(output).data();
    for (auto _ : state) {
        m.process(frames);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

} // namespace wh_bench
