// Fast maths against glibc's float functions, over a block of arguments
// inside each function's working range. Items are samples.
#include "fastmaths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBlock = 4096;

std::vector<float> arguments(float lo, float hi) {
    std::vector<float> v(kBlock);
    for (int i = 0; i < kBlock; ++i) v[i] = lo + (hi - lo) * float(i) / float(kBlock - 1);
    return v;
}

template <float (*F)(float)>
void run(benchmark::State& state, float lo, float hi) {
    const std::vector<float> in = arguments(lo, hi);
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) out[i] = F(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

float glibcExp2(float x) { return exp2f(x); }
float glibcExp(float x) { return expf(x); }
float glibcLog(float x) { return logf(x); }
float glibcLog2(float x) { return log2f(x); }
float glibcSin(float x) { return sinf(x); }
float glibcCos(float x) { return cosf(x); }
float glibcTan(float x) { return tanf(x); }
float glibcTanh(float x) { return tanhf(x); }
float glibcErf(float x) { return erff(x); }
float glibcSigmoid(float x) { return 1.0f / (1.0f + expf(-x)); }

#define PAIR(name, fast, lib, lo, hi)                                             \
    void BM_fast_##name(benchmark::State& s) { run<fastmaths::fast>(s, lo, hi); } \
    void BM_glibc_##name(benchmark::State& s) { run<lib>(s, lo, hi); }            \
    BENCHMARK(BM_fast_##name);                                                    \
    BENCHMARK(BM_glibc_##name);

PAIR(pow2, fastPow2, glibcExp2, -20.0f, 20.0f)
PAIR(exp, fastExp, glibcExp, -20.0f, 20.0f)
PAIR(ln, fastLn, glibcLog, 1e-6f, 1e6f)
PAIR(log2, fastLog2, glibcLog2, 1e-6f, 1e6f)
PAIR(sin, fastSin, glibcSin, -100.0f, 100.0f)
PAIR(cos, fastCos, glibcCos, -100.0f, 100.0f)
PAIR(tan, fastTan, glibcTan, -1.5f, 1.5f)
PAIR(tanh, fastTanh, glibcTanh, -5.0f, 5.0f)
PAIR(erf, fastErf, glibcErf, -3.0f, 3.0f)
PAIR(sigmoid, fastSigmoid, glibcSigmoid, -10.0f, 10.0f)

} // namespace

BENCHMARK_MAIN();
