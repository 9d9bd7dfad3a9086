// Whole `wh-host run` processes with --out over 10 minutes of mono 48 kHz
// noise (32-bit float WAV), side by side with sox doing the same kind of work
// on the same file: ZO-BiQuad against `sox lowpass`, ZO-Boost against `sox
// vol`, at processing blocks of 16 to 4096 frames, and the pass-through probe
// at 16, 512 and 1000 (what the host itself costs). Each figure is the CPU time
// (user + system) of the child process, the median of its iterations.
//
// sox is the peer only: `apt-get install sox` (Debian) before running this.
// The ratios are printed at the end of the run; the goals are ZO-BiQuad and
// ZO-Boost at most 1.0 of sox at every block size, and --block 16 at most
// 1.5 of --block 512.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"
#include "ratio_reporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 600;

// The noise file, made once per run, and the folder of every output; removed
// at the end.
class Files {
public:
    Files() : dir_(fs::temp_directory_path() / ("bench-wh-host-run-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        input_ = (dir_ / "noise.wav").string();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(input_.c_str(), SFM_WRITE, &info);
        if (!f) {
            input_.clear();
            return;
        }
        std::mt19937 rng(2026);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::vector<float> second(kRate);
        for (int s = 0; s < kSeconds; ++s) {
            for (float& v : second) v = noise(rng);
            sf_writef_float(f, second.data(), kRate);
        }
        sf_close(f);
    }
    ~Files() { fs::remove_all(dir_); }
    const std::string& input() const { return input_; }
    std::string output() const { return (dir_ / "out.wav").string(); }

private:
    fs::path dir_;
    std::string input_;
};

Files& files() {
    static Files f;
    return f;
}

bool haveSox() {
    static const bool found = std::system("command -v sox >/dev/null 2>&1") == 0;
    return found;
}

// Runs `args` to its end; the CPU seconds it used, or a negative number when
// it failed.
double childSeconds(const std::vector<std::string>& args) {
    rusage used{};
    if (!wh_test::runQuietly(args, &used)) return -1.0;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(used.ru_utime) + seconds(used.ru_stime);
}

void measure(benchmark::State& state, std::vector<std::string> args) {
    if (files().input().empty()) {
        state.SkipWithError("cannot write the noise file");
        return;
    }
    for (auto _ : state) {
        const double seconds = childSeconds(args);
        if (seconds < 0.0) {
            state.SkipWithError(("failed: " + args[0] + " " + args[1]).c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const std::string kZo = std::string(WH_MODULE_DIR) + "/ZO-Pack.whm";
const std::string kProbes = std::string(WH_TEST_MODULE_DIR) + "/fw_probes.whm";

std::vector<std::string> whHost(const std::string& pack, const std::string& id,
                                const benchmark::State& state,
                                const std::vector<std::string>& pins) {
    std::vector<std::string> args = {WH_HOST_EXE, "run",
                                     pack,        id,
                                     "--in",      files().input(),
                                     "--out",     files().output(),
                                     "--block",   std::to_string(state.range(0))};
    for (const std::string& p : pins) args.insert(args.end(), {"--pin", p});
    return args;
}

// A 1 kHz low-pass, one section (audio pins carry volts/10: 100 is 1 kHz).
void BM_WhHostBiQuad(benchmark::State& state) {
    measure(state, whHost(kZo, "ZO-BiQuad", state,
                          {"Type=0", "Stages=0", "Frequency=100", "Q=0.0707", "Gain=0"}));
}
void BM_WhHostBoost(benchmark::State& state) {
    measure(state, whHost(kZo, "ZO-Boost", state, {"Boost=0.05"}));
}
void BM_WhHostPassThrough(benchmark::State& state) {
    measure(state, whHost(kProbes, "Probe Pass", state, {}));
}

void sox(benchmark::State& state, const std::vector<std::string>& effect) {
    if (!haveSox()) {
        state.SkipWithError("sox is not installed (apt-get install sox)");
        return;
    }
    std::vector<std::string> args = {"sox", files().input(), files().output()};
    args.insert(args.end(), effect.begin(), effect.end());
    // runQuietly takes a path, not a name to look up.
    args[0] = "/usr/bin/sox";
    measure(state, args);
}
void BM_SoxLowpass(benchmark::State& state) { sox(state, {"lowpass", "1000"}); }
void BM_SoxVol(benchmark::State& state) { sox(state, {"vol", "0.5"}); }

#define WHOLE_PROCESS UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SoxLowpass)->WHOLE_PROCESS;
BENCHMARK(BM_SoxVol)->WHOLE_PROCESS;
BENCHMARK(BM_WhHostBiQuad)->RangeMultiplier(4)->Range(16, 4096)->Arg(512)->WHOLE_PROCESS;
BENCHMARK(BM_WhHostBoost)->RangeMultiplier(4)->Range(16, 4096)->Arg(512)->WHOLE_PROCESS;
// 1000 divides no file chunk: what a block of any size costs in file I/O.
BENCHMARK(BM_WhHostPassThrough)->Arg(16)->Arg(512)->Arg(1000)->WHOLE_PROCESS;

// Each wh-host figure over its peer's, and over its own at 512-frame blocks.
void printRatios(const wh_bench::BestTimes& times) {
    for (const auto& [name, time] : times) {
        const auto slash = name.find('/');
        const std::string function = name.substr(0, slash);
        const std::string block = slash == std::string::npos ? "" : name.substr(slash + 1);
        const std::string peer = function == "BM_WhHostBiQuad"  ? "BM_SoxLowpass"
                                 : function == "BM_WhHostBoost" ? "BM_SoxVol"
                                                                : "";
        if (!peer.empty() && times.count(peer))
            std::printf("%-26s takes %.2f of the time of %s\n", name.c_str(), time / times.at(peer),
                        peer.c_str());
        const std::string base = function + "/512";
        if (block == "16" && times.count(base))
            std::printf("%-26s takes %.2f of the time of %s\n", name.c_str(), time / times.at(base),
                        base.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    files();
    wh_bench::RatioReporter reporter(printRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
