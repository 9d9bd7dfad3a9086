// The fast maths against glibc's float functions over blocks of 512 frames
// of arguments inside each function's working range, four ways side by
// side: glibc's scalar functions in a plain loop, glibc's vector library
// (libmvec) at the widest width the processor runs, the header in a plain
// loop (the build's baseline, SSE2), and the module that ships them (ZO-Math,
// ZO-dBtoVolts, ZO-VoltsTodB) driven through the module file, on the kernels
// it picks (WH_MATH_KERNELS narrows them). Items are samples. A table of the
// best times and the module's time over libmvec's closes the run.
#include "fastmaths.h"
#include "fastmaths_blocks.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "module_blocks.h"
#include "ratio_reporter.h"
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

// libmvec through its vector-function names, one set per width: the same
// functions as the scalar ones above, a whole register per call.
using VectorBlock = void (*)(const float* in, float* out);

#define LIBMVEC_SET(space, target, V, prefix)                                  \
    namespace space {                                                          \
    extern "C" {                                                               \
    target V prefix##v_sinf(V);                                                \
    target V prefix##v_cosf(V);                                                \
    target V prefix##v_tanf(V);                                                \
    target V prefix##v_tanhf(V);                                               \
    target V prefix##v_expf(V);                                                \
    target V prefix##v_logf(V);                                                \
    target V prefix##v_log2f(V);                                               \
    target V prefix##v_erff(V);                                                \
    target V prefix##v_exp2f(V);                                               \
    target V prefix##v_log10f(V);                                              \
    }                                                                          \
    target V sigmoid(V x) { return 1.0f / (1.0f + prefix##v_expf(-x)); }       \
    target V dbToVolts(V x) { return prefix##v_exp2f(x * 0.5f * 3.3219281f); } \
    target V voltsToDb(V x) {                                                  \
        const V l = prefix##v_log10f(x);                                       \
        return l + l;                                                          \
    }                                                                          \
    template <V (*F)(V)>                                                       \
    target void block(const float* in, float* out) {                           \
        for (int i = 0; i < kBlock; i += int(sizeof(V) / sizeof(float))) {     \
            V x;                                                               \
            std::memcpy(&x, in + i, sizeof x);                                 \
            const V y = F(x);                                                  \
            std::memcpy(out + i, &y, sizeof y);                                \
        }                                                                      \
    }                                                                          \
    const std::map<std::string, VectorBlock> kBlocks = {                       \
        {"sin", block<prefix##v_sinf>},   {"cos", block<prefix##v_cosf>},      \
        {"tan", block<prefix##v_tanf>},   {"tanh", block<prefix##v_tanhf>},    \
        {"exp", block<prefix##v_expf>},   {"ln", block<prefix##v_logf>},       \
        {"log2", block<prefix##v_log2f>}, {"erf", block<prefix##v_erff>},      \
        {"sigmoid", block<sigmoid>},      {"pow2", block<prefix##v_exp2f>},    \
        {"dBtoVolts", block<dbToVolts>},  {"VoltsTodB", block<voltsToDb>},     \
    };                                                                         \
    }

LIBMVEC_SET(sse, , __m128, _ZGVbN4)
LIBMVEC_SET(avx2, __attribute__((target("avx2"))), __m256, _ZGVdN8)
LIBMVEC_SET(avx512, __attribute__((target("avx512f"))), __m512, _ZGVeN16)

// The widest set the processor runs, no wider than the module's kernels may
// be (WH_MATH_KERNELS), so that a narrower machine can be compared here too;
// and its name.
const std::map<std::string, VectorBlock>& libmvecBlocks(const char** width) {
    const KernelSet limit =
        kernelSetNamed(std::getenv(fastmaths::kMathKernelsVariable)).value_or(KernelSet::avx512);
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && limit == KernelSet::avx512) {
        *width = "avx512, 16 lanes";
        return avx512::kBlocks;
    }
    if (__builtin_cpu_supports("avx2") && limit != KernelSet::plain) {
        *width = "avx2, 8 lanes";
        return avx2::kBlocks;
    }
    *width = "sse2, 4 lanes";
    return sse::kBlocks;
}

void libmvec(benchmark::State& state, const char* name, float lo, float hi) {
    const char* width = nullptr;
    const VectorBlock f = libmvecBlocks(&width).at(name);
    const std::vector<float> in = arguments(lo, hi);
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        f(in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(width);
}

#define HEADER_SET(name, fast, lib, lo, hi)                                    \
    void BM_glibc_##name(benchmark::State& s) { loop<lib>(s, lo, hi); }        \
    void BM_libmvec_##name(benchmark::State& s) { libmvec(s, #name, lo, hi); } \
    void BM_header_##name(benchmark::State& s) { loop<fast>(s, lo, hi); }      \
    BENCHMARK(BM_glibc_##name);                                                \
    BENCHMARK(BM_libmvec_##name);                                              \
    BENCHMARK(BM_header_##name);

#define MODULE_SET(name, fast, lib, id, input, modePin, mode, lo, hi)                           \
    HEADER_SET(name, fast, lib, lo, hi)                                                         \
    void BM_module_##name(benchmark::State& s) { module(s, id, input, modePin, mode, lo, hi); } \
    BENCHMARK(BM_module_##name);

#define ZO_MATH(name, fast, lib, function, lo, hi) \
    MODULE_SET(name, fastmaths::fast, lib, "ZO-Math", "Signal", "Function", function, lo, hi)

HEADER_SET(pow2, fastmaths::fastPow2, glibcExp2, -20.0f, 20.0f)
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
MODULE_SET(dBtoVolts, fastmaths::fastDbToVolts, glibcDbToVolts, "ZO-dBtoVolts", "Input", "", 0,
           -6.0f, 2.0f)
MODULE_SET(VoltsTodB, fastmaths::fastVoltsToDb, glibcVoltsToDb, "ZO-VoltsTodB", "Input", "Mode", 1,
           1e-4f, 10.0f)

// The table of the four ways per function (BM_way_function) and the module's
// time over libmvec's.
void printRatios(const wh_bench::BestTimes& times) {
    std::set<std::string> functions;
    for (const auto& entry : times)
        if (const auto way = entry.first.find('_', 3); way != std::string::npos)
            functions.insert(entry.first.substr(way + 1));
    std::printf("\n%-10s %10s %10s %10s %10s %16s\n", "ns/block", "libm", "libmvec", "header",
                "module", "module/libmvec");
    std::printf("(best of the repetitions; run with --benchmark_repetitions=N)\n");
    for (const std::string& function : functions) {
        auto time = [&](const char* way) {
            return wh_bench::timeOf(times, std::string("BM_") + way + "_" + function);
        };
        std::printf("%-10s %10.1f %10.1f %10.1f %10.1f %16.2f\n", function.c_str(), time("glibc"),
                    time("libmvec"), time("header"), time("module"),
                    time("module") / time("libmvec"));
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    wh_bench::RatioReporter reporter(printRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
