// "WH Loudness" against libebur128 on a 10-minute stereo 48 kHz programme (noise bursts,
// tones, quiet passages, 30 s of digital silence at the end), both in one run:
//
// - whole processes over the same WAV file: `wh-host run Loudness.whm "WH Loudness" --in`,
//   this program as the peer (`--peer FILE`: libsndfile into libebur128 with the M, S, I and
//   LRA modes, I and LRA read at the end; `--peer FILE --every-50ms`: M and S read every
//   50 ms as well), and `wh-host run` of a pass-through module, the host's own cost;
// - in this process: the module through the framework, the measurement alone, and the
//   measurement over silence after a signal against silence from the start (the cost of a
//   filter state decaying into subnormal numbers, were it not flushed).
//
// The ratios to the peer are printed at the end of the run.

#include "LoudnessMeasurement.h"
#include "loudness_module.h"
#include "program_run.h"
#include "programme.h"
#include "ratio_reporter.h"
#include "wav_files.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

using namespace loudness_test;
namespace fs = std::filesystem;

namespace {

constexpr double kSeconds = 600.0;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Ten minutes of programme: 570 s of noise bursts, tones and quiet passages in random order
// and lengths, then 30 s of digital silence.
Programme benchProgramme() {
    Programme p;
    p.rate = kRate;
    const auto total = framesOf(kSeconds, kRate);
    const auto silenceFrom = framesOf(kSeconds - 30.0, kRate);
    p.left.reserve(static_cast<std::size_t>(total));
    p.right.reserve(static_cast<std::size_t>(total));
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> white(0.0, 1.0);
    double lpL = 0.0, lpR = 0.0, phase = 0.0;
    while (static_cast<std::int64_t>(p.left.size()) < silenceFrom) {
        const int kind = static_cast<int>(3.0 * unit(rng)); // 0 noise, 1 tone, 2 quiet
        const double seconds = 0.5 + 7.5 * unit(rng);
        const double db = kind == 2 ? -55.0 + 10.0 * unit(rng) : -30.0 + 20.0 * unit(rng);
        const double gain = std::pow(10.0, db / 20.0);
        const double hz = 100.0 + 3000.0 * unit(rng);
        const auto n = std::min(framesOf(seconds, kRate),
                                silenceFrom - static_cast<std::int64_t>(p.left.size()));
        for (std::int64_t i = 0; i < n; ++i) {
            lpL = 0.6 * lpL + 0.4 * white(rng);
            lpR = 0.6 * lpR + 0.4 * white(rng);
            phase += 2.0 * M_PI * hz / kRate;
            const double tone = std::sin(phase);
            p.left.push_back(static_cast<float>(gain * (kind == 1 ? tone : lpL)));
            p.right.push_back(static_cast<float>(gain * (kind == 1 ? 0.7 * tone : lpR)));
        }
    }
    p.left.resize(static_cast<std::size_t>(total), 0.0f);
    p.right.resize(static_cast<std::size_t>(total), 0.0f);
    return p;
}

const Programme& programme() {
    static const Programme p = benchProgramme();
    return p;
}

// The programme as a 32-bit float WAV file, made once per run and removed at its end.
struct ProgrammeFile {
    fs::path dir, wav;
    ProgrammeFile() {
        dir = fs::temp_directory_path() / ("bench-loudness-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        wav = dir / "programme.wav";
        const Programme& p = programme();
        wh_test::writeStereoFloatWav(wav.string(), static_cast<int>(kRate), p.left, p.right);
    }
    ~ProgrammeFile() { fs::remove_all(dir); }
};

ProgrammeFile& programmeFile() {
    static ProgrammeFile file;
    return file;
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

void reportRate(benchmark::State& state, double sink) {
    benchmark::DoNotOptimize(sink);
    state.counters["realtime_factor"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * framesOf(kSeconds, kRate));
}

void runWholeProcess(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state)
        if (!wh_test::runQuietly(args)) {
            state.SkipWithError(("failed: " + args[0] + " " + args[1]).c_str());
            break;
        }
    reportRate(state, 0.0);
}

void BM_WhHostLoudness(benchmark::State& state) {
    runWholeProcess(state, {WH_HOST_EXE, "run", std::string(WH_MODULE_DIR) + "/Loudness.whm",
                            "WH Loudness", "--in", programmeFile().wav.string()});
}

void BM_WhHostPassThrough(benchmark::State& state) {
    runWholeProcess(
        state, {WH_HOST_EXE, "run", std::string(WH_TEST_MODULE_DIR) + "/fw_probes.whm",
                "Probe Pass", "--in", programmeFile().wav.string(), "--channel", "Signal In=1"});
}

void BM_Libebur128Process(benchmark::State& state) {
    runWholeProcess(state, {selfPath(), "--peer", programmeFile().wav.string()});
}

void BM_Libebur128ProcessEvery50ms(benchmark::State& state) {
    runWholeProcess(state, {selfPath(), "--peer", programmeFile().wav.string(), "--every-50ms"});
}

// The peer program: libsndfile reads the file in blocks into libebur128.
int peerMain(const char* path, bool every50ms) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (!f) return 4;
    ebur128_state* st = ebur128_init(
        static_cast<unsigned>(info.channels), static_cast<unsigned long>(info.samplerate),
        EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA);
    const sf_count_t chunk = every50ms ? info.samplerate / 20 : 65536;
    std::vector<float> frames(static_cast<std::size_t>(chunk * info.channels));
    double ms = 0.0;
    for (sf_count_t got; (got = sf_readf_float(f, frames.data(), chunk)) > 0;) {
        ebur128_add_frames_float(st, frames.data(), static_cast<std::size_t>(got));
        if (every50ms) {
            double m = 0.0, s = 0.0;
            ebur128_loudness_momentary(st, &m);
            ebur128_loudness_shortterm(st, &s);
            ms += m + s;
        }
    }
    sf_close(f);
    double integrated = 0.0, range = 0.0;
    ebur128_loudness_global(st, &integrated);
    ebur128_loudness_range(st, &range);
    ebur128_destroy(&st);
    std::printf("Integrated=%.1f\nRange=%.1f\n", integrated, range);
    if (every50ms) std::printf("Sum of M and S=%g\n", ms);
    return 0;
}

// The module as a host runs it: samples copied into its input buffers, one process call per
// block, the outputs recorded by the host.
void BM_ModuleThroughFramework(benchmark::State& state) {
    const Programme& p = programme();
    double sink = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<LoudnessModule>(kBlock, static_cast<float>(kRate));
        m->host.reserve(200000, 800000);
        std::vector<float>& left = m->buffer("Signal L");
        std::vector<float>& right = m->buffer("Signal R");
        wh_host::EventListBuilder first = m->firstBlockEvents();
        const wh::MpEvent* events = first.list();
        state.ResumeTiming();
        for (std::int64_t start = 0; start + kBlock <= p.frames(); start += kBlock) {
            std::copy_n(p.left.begin() + start, kBlock, left.begin());
            std::copy_n(p.right.begin() + start, kBlock, right.begin());
            m->host.setBlockStart(start);
            m->plugin()->process(kBlock, events);
            events = nullptr;
        }
        state.PauseTiming();
        sink += m->trace().last[kIntegrated];
        m.reset();
        state.ResumeTiming();
    }
    reportRate(state, sink);
}

// The measurement alone, without the framework, for the cost of the plumbing.
void BM_MeasurementAlone(benchmark::State& state) {
    const Programme& p = programme();
    double sink = 0.0;
    for (auto _ : state) {
        loudness::LoudnessMeasurement m;
        m.setSampleRate(static_cast<float>(kRate));
        for (std::int64_t start = 0; start + kBlock <= p.frames(); start += kBlock)
            m.process(p.left.data() + start, p.right.data() + start, kBlock);
        sink += m.results().integrated;
    }
    reportRate(state, sink);
}

// 30 s of digital silence measured after a loud second (arg 1) or from rest (arg 0); only the
// silence is timed. Equal times: the decaying filter states never crawl through subnormals.
void BM_MeasurementSilence(benchmark::State& state) {
    const std::vector<float> zeros(kBlock, 0.0f);
    const Programme loud = toneProgramme({{1.0, -3.0}}, kRate);
    for (auto _ : state) {
        state.PauseTiming();
        loudness::LoudnessMeasurement m;
        m.setSampleRate(static_cast<float>(kRate));
        if (state.range(0) != 0)
            for (std::int64_t at = 0; at + kBlock <= loud.frames(); at += kBlock)
                m.process(loud.left.data() + at, loud.right.data() + at, kBlock);
        state.ResumeTiming();
        for (std::int64_t at = 0; at < framesOf(30.0, kRate); at += kBlock)
            m.process(zeros.data(), zeros.data(), kBlock);
        benchmark::DoNotOptimize(m.results());
    }
    state.SetItemsProcessed(state.iterations() * framesOf(30.0, kRate));
}

BENCHMARK(BM_WhHostLoudness)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Libebur128Process)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Libebur128ProcessEvery50ms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_WhHostPassThrough)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ModuleThroughFramework)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MeasurementAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MeasurementSilence)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The whole-process times over libebur128's.
void printRatios(const wh_bench::BestTimes& times) {
    for (const char* ours : {"BM_WhHostLoudness", "BM_WhHostPassThrough"}) {
        for (const char* other : {"BM_Libebur128Process", "BM_Libebur128ProcessEvery50ms"}) {
            const double a = wh_bench::timeOf(times, ours), b = wh_bench::timeOf(times, other);
            if (a > 0.0 && b > 0.0)
                std::printf("%s takes %.2f of the time of %s\n", ours, a / b, other);
        }
    }
    const double noisy = wh_bench::timeOf(times, "BM_MeasurementSilence/1"),
                 rest = wh_bench::timeOf(times, "BM_MeasurementSilence/0");
    if (noisy > 0.0 && rest > 0.0)
        std::printf("silence after a signal takes %.2f of the time of silence from rest\n",
                    noisy / rest);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--peer") == 0)
        return peerMain(argv[2], argc >= 4 && std::strcmp(argv[3], "--every-50ms") == 0);
    benchmark::Initialize(&argc, argv);
    programmeFile();
    wh_bench::RatioReporter reporter(printRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
