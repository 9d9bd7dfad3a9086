// wh-host run as a program, over the ZO-Pack and Loudness module files:
// every run answers right or says what is wrong (exit code, message, and no
// output file left behind).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "test_signals.h"
#include "wav_files.h"

namespace {

namespace fs = std::filesystem;

using Outcome = wh_test::ProgramOutcome;
using wh_test::readWholeFile;

const std::string kZo = std::string(WH_MODULE_DIR) + "/ZO-Pack.whm";
const std::string kLoudness = std::string(WH_MODULE_DIR) + "/Loudness.whm";

class HostRunCases : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wh-host-cases-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome host(const std::vector<std::string>& args, const std::string& cd = "") {
        return wh_test::runProgram(WH_HOST, args, dir, cd);
    }

    std::string writeWav(const std::string& name, int rate, const std::vector<float>& samples,
                         int channels = 1) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(wh_test::writeFloatWav(path, rate, channels, samples)) << path;
        return path;
    }

    std::vector<float> readWav(const std::string& path, SF_INFO& info) {
        return wh_test::readAudioSamples(path, info);
    }

    std::vector<float> noise(int frames) {
        return wh_test::uniformNoise(static_cast<size_t>(frames), 11);
    }

    bool workIsEmpty() const { return fs::is_empty(dir / "work"); }

    fs::path dir;
};

nlohmann::json zoDescription() {
    std::ifstream in(std::string(WH_MODULE_DIR) + "/ZO-Pack.json");
    return nlohmann::json::parse(in);
}

// An audio input that no file channel feeds and no --pin holds runs at its
// described default: the output equals the run that pins it there.
TEST_F(HostRunCases, UnfedAudioInputsHoldTheirDefaults) {
    const std::string in = writeWav("in.wav", 48000, noise(4800));
    const nlohmann::json description = zoDescription();
    for (const char* id : {"ZO-Sclip", "ZO-Limit", "ZO-BiQuad", "ZO-Matrix4x1", "ZO-Balance"}) {
        SCOPED_TRACE(id);
        std::vector<std::string> pinned = {
            "run", kZo, id, "--in", in, "--out", (dir / "work" / "pinned.wav").string()};
        for (const auto& m : description["modules"])
            if (m["id"] == id) {
                bool first = true; // fed by the file
                for (const auto& p : m["pins"]) {
                    if (p["type"] != "audio" || p["direction"] != "in") continue;
                    if (!first)
                        pinned.insert(pinned.end(), {"--pin", p["name"].get<std::string>() + "=" +
                                                                  p["default"].dump()});
                    first = false;
                }
            }
        const Outcome fed =
            host({"run", kZo, id, "--in", in, "--out", (dir / "work" / "fed.wav").string()});
        ASSERT_EQ(fed.code, 0) << fed.err;
        const Outcome held = host(pinned);
        ASSERT_EQ(held.code, 0) << held.err;
        SF_INFO info;
        const std::vector<float> a = readWav((dir / "work" / "fed.wav").string(), info);
        const std::vector<float> b = readWav((dir / "work" / "pinned.wav").string(), info);
        ASSERT_EQ(a.size(), b.size());
        bool moves = false;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_TRUE(std::isfinite(a[i])) << "frame " << i;
            ASSERT_EQ(a[i], b[i]) << "frame " << i;
            moves = moves || a[i] != 0.0f;
        }
        EXPECT_TRUE(moves) << "an output of silence";
        fs::remove_all(dir / "work");
        fs::create_directories(dir / "work");
    }
}

// An output the module never sent is named as such, in text and in JSON.
TEST_F(HostRunCases, OutputsThatSentNothingSaySo) {
    const std::string empty = writeWav("empty.wav", 48000, {}, 2);
    const Outcome text = host({"run", kLoudness, "WH Loudness", "--in", empty});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out.rfind("Momentary: sent nothing\nShort-term: sent nothing\n", 0), 0u);
    EXPECT_NE(text.out.find("Integrated: sent nothing\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('='), std::string::npos) << text.out;
    const Outcome json = host({"run", kLoudness, "WH Loudness", "--in", empty, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    std::istringstream lines(json.out);
    std::string line;
    int count = 0;
    for (; std::getline(lines, line); ++count) {
        const auto o = nlohmann::json::parse(line);
        EXPECT_EQ(o["index"], 4 + count);
        EXPECT_TRUE(o["value"].is_null()) << line;
        EXPECT_TRUE(o["seconds"].is_null()) << line;
    }
    EXPECT_EQ(count, 7);

    // What was sent is printed with the time it was sent.
    std::vector<float> tone(2 * 48000 * 4);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.1f * std::sin(static_cast<float>(i / 2) * 0.13f);
    const std::string wav = writeWav("tone.wav", 48000, tone, 2);
    const Outcome sent = host({"run", kLoudness, "WH Loudness", "--in", wav, "--json"});
    ASSERT_EQ(sent.code, 0) << sent.err;
    std::istringstream sentLines(sent.out);
    std::getline(sentLines, line);
    std::getline(sentLines, line);
    std::getline(sentLines, line);
    const auto integrated = nlohmann::json::parse(line);
    EXPECT_EQ(integrated["pin"], "Integrated");
    EXPECT_LT(integrated["value"].get<double>(), -10.0);
    EXPECT_GT(integrated["seconds"].get<double>(), 0.4);
}

// Rates: no resampling, so a --rate other than the file's, files of
// different rates, and rates above the limits are usage errors.
TEST_F(HostRunCases, RatesThatWouldMisreadTheFileAreRefused) {
    const std::string a = writeWav("a.wav", 44100, noise(2 * 4410), 2);
    const std::string b = writeWav("b.wav", 48000, noise(4800));
    const std::string out = (dir / "work" / "o.wav").string();
    const struct {
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {{"run", kLoudness, "WH Loudness", "--in", a, "--rate", "96000"}, 2, "runs at 44100 Hz"},
        {{"run", kZo, "ZO-MidSideEnc", "--in", b, "--in", a, "--out", out}, 2, "runs at 44100 Hz"},
        {{"run", kZo, "ZO-Sclip", "--rate", "20000000", "--out", out},
         2,
         "rate above the limit of 10000000 Hz"},
        {{"run", kZo, "ZO-Sclip", "--rate", "1000000", "--seconds", "0.001", "--out",
          (dir / "work" / "o.flac").string()},
         2,
         "rate above the limit of 655350 Hz"},
    };
    for (const auto& c : cases) {
        const Outcome r = host(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(workIsEmpty()) << r.err;
    }
    // The file's own rate, given again, is fine.
    EXPECT_EQ(host({"run", kLoudness, "WH Loudness", "--in", a, "--rate", "44100"}).code, 0);
}

// Messages in the user's terms: what the file is not, an id cut short.
TEST_F(HostRunCases, MessagesNameTheFaultPlainly) {
    std::ofstream(dir / "text.wav") << "RIFF but not audio";
    const std::string longId(400, 'x');
    const Outcome notAudio = host({"run", kZo, "ZO-Sclip", "--in", (dir / "text.wav").string()});
    EXPECT_EQ(notAudio.code, 4);
    EXPECT_NE(notAudio.err.find("text.wav: not an audio file"), std::string::npos) << notAudio.err;
    const Outcome missing = host({"run", kZo, "ZO-Sclip", "--in", (dir / "none.wav").string()});
    EXPECT_EQ(missing.code, 4);
    EXPECT_NE(missing.err.find("none.wav: No such file or directory"), std::string::npos)
        << missing.err;
    const Outcome id = host({"run", kZo, longId});
    EXPECT_EQ(id.code, 3);
    EXPECT_NE(id.err.find(std::string(60, 'x') + "...\""), std::string::npos) << id.err;
    EXPECT_LT(id.err.size(), 300u) << id.err;
    for (const Outcome& r : {notAudio, missing, id})
        for (const char* internal : {"SF_INFO", "sf_", "Error :", "System error"})
            EXPECT_EQ(r.err.find(internal), std::string::npos) << r.err;
}

// A description that does not match the module: exit 3, naming the pin.
TEST_F(HostRunCases, DescriptionThatDoesNotMatchTheModuleIsAnError) {
    const nlohmann::json original = zoDescription();
    fs::copy_file(kZo, dir / "Copy.whm");
    const struct {
        const char* name;
        const char* id;
        nlohmann::json pin; // replaces or adds the pin of this name
        const char* message;
        bool audioOut = true; // an output file can be asked for
    } cases[] = {
        {"an audio pin it has not",
         "ZO-Sclip",
         {{"name", "Ghost"}, {"id", 7}, {"type", "audio"}, {"direction", "in"}, {"default", 0}},
         "has no pin 7 (Ghost)"},
        {"a control pin it has not",
         "ZO-Sclip",
         {{"name", "Knob"}, {"id", 12}, {"type", "int"}, {"direction", "in"}, {"default", 0}},
         "has no pin 12 (Knob)"},
        {"an audio output described as float",
         "ZO-Sclip",
         {{"name", "Output"}, {"id", 2}, {"type", "float"}, {"direction", "out"}, {"default", 0}},
         "pin 2 (Output), a float output",
         false},
        {"a float output described as audio",
         "ZO-CartToPolar",
         {{"name", "Magnitude"}, {"id", 3}, {"type", "audio"}, {"direction", "out"}},
         "pin 3 (Magnitude), an audio output"},
        {"an output described as input",
         "ZO-CartToPolar",
         {{"name", "Angle"}, {"id", 4}, {"type", "float"}, {"direction", "in"}, {"default", 0}},
         "pin 4 (Angle), an input",
         false},
    };
    const std::string in = writeWav("in.wav", 48000, noise(4800));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json d = original;
        for (auto& m : d["modules"]) {
            if (m["id"] != c.id) continue;
            bool replaced = false;
            for (auto& p : m["pins"])
                if (p["name"] == c.pin["name"]) {
                    p = c.pin;
                    replaced = true;
                }
            if (!replaced) m["pins"].push_back(c.pin);
        }
        std::ofstream(dir / "Copy.json") << d.dump();
        std::vector<std::string> args = {"run", (dir / "Copy.whm").string(), c.id, "--in", in};
        if (c.audioOut) args.insert(args.end(), {"--out", (dir / "work" / "o.wav").string()});
        const Outcome r = host(args);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(workIsEmpty());
    }
}

// A module file named without a folder is the one in the current folder.
TEST_F(HostRunCases, BareModuleFileNameIsRelativeToTheCurrentFolder) {
    fs::copy_file(kZo, dir / "ZO-Pack.whm");
    fs::copy_file(std::string(WH_MODULE_DIR) + "/ZO-Pack.json", dir / "ZO-Pack.json");
    const Outcome r = host({"list", "ZO-Pack.whm"}, dir.string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("0\tZO-BiQuad\n"), std::string::npos) << r.out;
}

// --seconds with --in renders past the end of the file (its input goes
// silent, not streaming): a resonant low-pass rings on after an impulse.
TEST_F(HostRunCases, SecondsRunOnPastTheInputs) {
    std::vector<float> impulse(480, 0.0f);
    impulse[100] = 1.0f;
    const std::string in = writeWav("impulse.wav", 48000, impulse);
    const std::string out = (dir / "work" / "tail.wav").string();
    for (const char* seconds : {"0.1", "0.005"}) {
        const Outcome r =
            host({"run", kZo, "ZO-BiQuad", "--in", in, "--out", out, "--seconds", seconds, "--pin",
                  "Type=0", "--pin", "Frequency=10", "--pin", "Q=1"});
        ASSERT_EQ(r.code, 0) << r.err;
        SF_INFO info;
        const std::vector<float> y = readWav(out, info);
        ASSERT_EQ(info.frames, std::llround(std::atof(seconds) * 48000)) << seconds;
        if (y.size() < 4800) continue; // cut short of the file's end
        double tail = 0.0;
        for (size_t i = 480; i < 1440; ++i) tail += std::fabs(y[i]);
        EXPECT_GT(tail, 1e-3) << "the filter rings on after the file's end";
    }
}

// Over 4 GiB of samples: a .wav output is RF64 (its header says so from the
// start), a container with 32-bit sizes is refused before anything is
// written, and an interrupted run removes its temporary file. The run is
// generated (no input file) and stopped long before its end.
TEST_F(HostRunCases, HugeOutputsAndInterruptedRuns) {
    const Outcome aiff = host({"run", kZo, "ZO-Sclip", "--rate", "10000000", "--seconds", "120",
                               "--out", (dir / "work" / "big.aiff").string()});
    EXPECT_EQ(aiff.code, 2);
    EXPECT_NE(aiff.err.find("more than 4 GiB"), std::string::npos) << aiff.err;
    EXPECT_TRUE(workIsEmpty());

    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string out = (dir / "work" / "big.wav").string();
        const std::string err = (dir / "stderr").string();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::freopen(err.c_str(), "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            execl(WH_HOST, WH_HOST, "run", kZo.c_str(), "ZO-Sclip", "--pin", "Signal=0.25",
                  "--rate", "10000000", "--seconds", "120", "--out", out.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Stopped as soon as the header is there, a few megabytes into the run.
        std::string header;
        for (int i = 0; i < 2000 && header.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (const auto& e : fs::directory_iterator(dir / "work"))
                if (e.path().string().find(".wh-save-") != std::string::npos &&
                    e.file_size() >= 64) {
                    char magic[4] = {};
                    std::ifstream(e.path(), std::ios::binary).read(magic, 4);
                    header.assign(magic, 4);
                }
        }
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(header, "RF64");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_NE(readWholeFile(err).find(signal == SIGINT    ? "interrupted"
                                          : signal == SIGTERM ? "terminated"
                                                              : "hung up"),
                  std::string::npos);
        EXPECT_TRUE(workIsEmpty()) << "the temporary file stayed";
    }
}

// ZO-BiQuad: a NaN cutoff or a NaN or infinite gain on a peak keeps the
// coefficients it had (here the pass-through it starts with): the output is
// the input, not NaN for ever.
TEST_F(HostRunCases, NonFiniteFilterSettingsKeepTheFilterUsable) {
    const std::vector<float> x = noise(4800);
    const std::string in = writeWav("in.wav", 48000, x);
    const std::string out = (dir / "work" / "o.wav").string();
    const std::vector<std::vector<std::string>> settings = {
        {"--pin", "Type=0", "--pin", "Frequency=nan"},
        {"--pin", "Type=5", "--pin", "Gain=inf"},
        {"--pin", "Type=7", "--pin", "Gain=nan"},
    };
    for (const auto& s : settings) {
        std::vector<std::string> args = {"run", kZo, "ZO-BiQuad", "--in", in, "--out", out};
        args.insert(args.end(), s.begin(), s.end());
        const Outcome r = host(args);
        ASSERT_EQ(r.code, 0) << r.err;
        SF_INFO info;
        EXPECT_EQ(readWav(out, info), x) << s[1] << " " << s[3];
    }
}

} // namespace
