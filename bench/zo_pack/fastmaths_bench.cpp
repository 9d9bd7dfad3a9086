// The fast maths against glibc's float functions over blocks of 512 frames
// of arguments inside each function's working range, three ways side by
// side: glibc in a plain loop, the header in a plain loop, and the module
// that ships them (ZO-Math, ZO-dBtoVolts, ZO-VoltsTodB) driven through the
// module file. Items are samples.
#include "fastmaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "module_blocks.h"
#include "module_driver.h"

namespace {

constexpr int kBlock = 512;

std::vector<float> arguments(float lo, float hi) {
    std::vector<float> v(kBlock);
    for (int i = 0; i < kBlock; ++i) v[i] = lo + (hi - lo) * float(i) / float(kBlock - 1);
    return v;
}

template <float (*F)(float)>
void loop(benchmark::State& state, float lo, float hi) {
    const std::vector<float> in = arguments(lo, hi);
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) out[i] = F(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// One block of the module per iteration, after a first block that brings
// the mode and starts the input streaming.
// An empty mode pin name: the module has none.
void module(benchmark::State& state, const std::string& id, const std::string& input,
            const std::string& modePin, int mode, float lo, float hi) {
    wh_test::DrivenModule m("ZO-Pack", id, kBlock);
    const std::vector<float> in = arguments(lo, hi);
    std::copy(in.begin(), in.end(), m.buffer(input).begin());
    std::map<std::string, double> values;
    if (!modePin.empty()) values[modePin] = mode;
    wh_host::EventListBuilder first = m.firstEvents(values, {input});
    m.process(kBlock, first);
    wh_bench::processBlocks(state, m, kBlock);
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
// decibels / 10 to a linear gain, and back (the exact mode of ZO-VoltsTodB)
float glibcDbToVolts(float x) { return exp2f(x * 0.5f * 3.3219281f); }
float glibcVoltsToDb(float x) {
    const float l = log10f(x);
    return l + l;
}
float fastDbToVolts(float x) { return fastmaths::fastPow2(x * 0.5f * 3.3073044f); }
float fastVoltsToDb(float x) {
    const float t = (fastmaths::fastLog2Quadratic(x) * 0.6931472f) / 2.3025851f;
    return t + t;
}

#define HEADER_PAIR(name, fast, lib, lo, hi)                              \
    void BM_glibc_##name(benchmark::State& s) { loop<lib>(s, lo, hi); }   \
    void BM_header_##name(benchmark::State& s) { loop<fast>(s, lo, hi); } \
    BENCHMARK(BM_glibc_##name);                                           \
    BENCHMARK(BM_header_##name);

#define MODULE_TRIPLE(name, fast, lib, id, input, modePin, mode, lo, hi)                        \
    HEADER_PAIR(name, fast, lib, lo, hi)                                                        \
    void BM_module_##name(benchmark::State& s) { module(s, id, input, modePin, mode, lo, hi); } \
    BENCHMARK(BM_module_##name);

#define ZO_MATH(name, fast, lib, function, lo, hi) \
    MODULE_TRIPLE(name, fastmaths::fast, lib, "ZO-Math", "Signal", "Function", function, lo, hi)

HEADER_PAIR(pow2, fastmaths::fastPow2, glibcExp2, -20.0f, 20.0f)
ZO_MATH(sin, fastSin, glibcSin, 0, -100.0f, 100.0f)
ZO_MATH(cos, fastCos, glibcCos, 1, -100.0f, 100.0f)
ZO_MATH(tan, fastTan, glibcTan, 2, -1.5f, 1.5f)
ZO_MATH(tanh, fastTanh, glibcTanh, 3, -5.0f, 5.0f)
ZO_MATH(exp, fastExp, glibcExp, 4, -20.0f, 20.0f)
ZO_MATH(ln, fastLn, glibcLog, 5, 1e-6f, 1e6f)
ZO_MATH(log2, fastLog2, glibcLog2, 6, 1e-6f, 1e6f)
ZO_MATH(erf, fastErf, glibcErf, 7, -3.0f, 3.0f)
ZO_MATH(sigmoid, fastSigmoid, glibcSigmoid, 8, -10.0f, 10.0f)
// -60 dB to +20 dB; 0.0001 to 10 (-80 dB to +20 dB)
MODULE_TRIPLE(dBtoVolts, fastDbToVolts, glibcDbToVolts, "ZO-dBtoVolts", "Input", "", 0, -6.0f, 2.0f)
MODULE_TRIPLE(VoltsTodB, fastVoltsToDb, glibcVoltsToDb, "ZO-VoltsTodB", "Input", "Mode", 1, 1e-4f,
              10.0f)

} // namespace

BENCHMARK_MAIN();
