// The peak memory (maximum resident set) of whole `wh-host run` and `render`
// processes over a 1-minute and a 20-minute stereo 48 kHz file: the spectrum
// analyser, which sends a 4 KB spectrum every 2048 samples, against a
// pass-through module (the host's own memory). A run that kept what a module
// sends would grow with the file; the ratio of 20 minutes to 1 minute is
// printed at the end of the run (the goal: at most 1.5).

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;

// Stereo 16-bit noise of `minutes`, made once per run and removed at its end.
class NoiseFiles {
public:
    NoiseFiles() : dir_(fs::temp_directory_path() / ("bench-wh-host-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
    }
    ~NoiseFiles() { fs::remove_all(dir_); }

    std::string picture() const { return (dir_ / "spectrum.png").string(); }

    const std::string& of(int minutes) {
        auto found = paths_.find(minutes);
        if (found != paths_.end()) return found->second;
        const std::string path = (dir_ / (std::to_string(minutes) + "min.wav")).string();
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (f) {
            std::mt19937 rng(2026);
            std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
            std::vector<float> second(2 * kRate);
            for (float& s : second) s = noise(rng);
            for (int s = 0; s < 60 * minutes; ++s) sf_writef_float(f, second.data(), kRate);
            sf_close(f);
        }
        return paths_.emplace(minutes, f ? path : std::string()).first->second;
    }

private:
    fs::path dir_;
    std::map<int, std::string> paths_;
};

NoiseFiles& files() {
    static NoiseFiles f;
    return f;
}

std::map<std::string, double>& peaks() {
    static std::map<std::string, double> p;
    return p;
}

const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";
const std::string kProbes = std::string(WH_TEST_MODULE_DIR) + "/fw_probes.whm";

void measure(benchmark::State& state, const std::string& name, std::vector<std::string> args) {
    const int minutes = static_cast<int>(state.range(0));
    const std::string& wav = files().of(minutes);
    if (wav.empty()) {
        state.SkipWithError("cannot write the noise file");
        return;
    }
    args.insert(args.begin(), WH_HOST_EXE);
    args.insert(args.end(), {"--in", wav});
    long peak = 0;
    for (auto _ : state) {
        rusage used{};
        if (!wh_test::runQuietly(args, &used)) {
            state.SkipWithError(("failed: wh-host " + args[1]).c_str());
            return;
        }
        peak = std::max(peak, used.ru_maxrss);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    peaks()[name + "/" + std::to_string(minutes)] = static_cast<double>(peak);
}

void BM_AnalyserValuesLast(benchmark::State& state) {
    measure(state, "analyser, --values last", {"run", kPack, "Tevra-FreqAnalyser"});
}
void BM_AnalyserValuesAllJson(benchmark::State& state) {
    measure(state, "analyser, --values all --json",
            {"run", kPack, "Tevra-FreqAnalyser", "--values", "all", "--json"});
}
void BM_AnalyserRender(benchmark::State& state) {
    measure(
        state, "analyser, render",
        {"render", kPack, "Tevra-FreqAnalyser", "--size", "600x300", "--png", files().picture()});
}
void BM_PassThrough(benchmark::State& state) {
    measure(state, "pass-through", {"run", kProbes, "Probe Pass"});
}

#define MINUTES Arg(1)->Arg(20)->Iterations(2)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_AnalyserValuesLast)->MINUTES;
BENCHMARK(BM_AnalyserValuesAllJson)->MINUTES;
BENCHMARK(BM_AnalyserRender)->MINUTES;
BENCHMARK(BM_PassThrough)->MINUTES;

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [key, kb] : peaks()) {
        if (key.size() < 3 || key.substr(key.size() - 2) != "/1") continue;
        const std::string name = key.substr(0, key.size() - 2);
        const auto longer = peaks().find(name + "/20");
        if (longer == peaks().end()) continue;
        std::printf("%s: peak %.1f MB over 1 min, %.1f MB over 20 min: %.2fx\n", name.c_str(),
                    kb / 1024.0, longer->second / 1024.0, longer->second / kb);
    }
    return 0;
}
