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
#include "scratch_dir.h"
#include "test_signals.h"
#include "wav_files.h"

namespace {

namespace fs = std::filesystem;

using Outcome = wh_test::ProgramOutcome;
using wh_test::readWholeFile;

// Tests launch the host program as a child process through HostRunCases::host and judge each run
// by its exit code, standard output, standard error and the files left behind. Every test gets its
// own scratch folder with a "work" subfolder. Outputs are written into "work", so workIsEmpty can
// show that a refused run left no file there. Inputs are made as float WAV files with writeWav,
// and results are read back with readWav or compared through the printed text or JSON.
// zoDescription loads the pack's JSON description, which tests use to read pin defaults or to
// write altered copies beside a copied module file.
const std::string kZo = std::string(WH_MODULE_DIR) + "/ZO-Pack.whm";
const std::string kLoudness = std::string(WH_MODULE_DIR) + "/Loudness.whm";

class HostRunCases : public ::testing::Test {
protected:
    // fs::is_empty throws on a missing path, so "work" must exist before any workIsEmpty call;
    // tests that remove it create it again.
    void SetUp() override { fs::create_directories(dir / "work"); }

    // cd names the folder the program runs in; only the bare-file-name test sets it, so that a
    // relative module path resolves there.
    Outcome host(const std::vector<std::string>& args, const std::string& cd = "") {
        return wh_test::runProgram(WH_HOST, args, dir, cd);
    }

    // samples holds frames × channels interleaved values. EXPECT rather than ASSERT: a failed
    // write is reported, but the path is still returned and the test goes on.
    std::string writeWav(const std::string& name, int rate, const std::vector<float>& samples,
                         int channels = 1) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(wh_test::writeFloatWav(path, rate, channels, samples)) << path;
        return path;
    }

    // info is filled with the file's format, and tests read info.frames from it.
    std::vector<float> readWav(const std::string& path, SF_INFO& info) {
        return wh_test::readAudioSamples(path, info);
    }

    // frames counts values, not frames, so multichannel callers pass frames × channels, e.g.
    // noise(2 * 4800) for 4800 stereo frames; the seed is always 11.
    std::vector<float> noise(int frames) {
        return wh_test::uniformNoise(static_cast<size_t>(frames), 11);
    }

    bool workIsEmpty() const { return fs::is_empty(dir / "work"); }

    // scratch is declared before dir, so it is built first and dir can take its path; swapping the
    // two lines would read an unbuilt member.
    const wh_test::ScratchDir scratch{"wh-host-cases"};
    const fs::path dir = scratch.path();
};

// A missing or malformed ZO-Pack.json makes parse throw, which fails the calling test.
nlohmann::json zoDescription() {
    std::ifstream in(std::string(WH_MODULE_DIR) + "/ZO-Pack.json");
    return nlohmann::json::parse(in);
}

// An audio input that no file channel feeds and no --pin holds runs at its
// described default: the output equals the run that pins it there.
TEST_F(HostRunCases, UnfedAudioInputsHoldTheirDefaults) {
    // 4800 frames at 48 kHz is 0.1 s of mono noise.
    const std::string in = writeWav("in.wav", 48000, noise(4800));
    const nlohmann::json description = zoDescription();
    for (const char* id : {"ZO-Sclip", "ZO-Limit", "ZO-BiQuad", "ZO-Matrix4x1", "ZO-Balance"}) {
        SCOPED_TRACE(id);
        // Same arguments as the fed run below except the output name; the pins for the held
        // defaults are appended to this list.
        std::vector<std::string> pinned = {
            "run", kZo, id, "--in", in, "--out", (dir / "work" / "pinned.wav").string()};
        for (const auto& m : description["modules"])
            if (m["id"] == id) {
                // The mono file's one channel feeds the first audio input, so only later audio
                // inputs get a --pin. For ZO-Sclip, whose audio inputs are Signal and Drive, this
                // adds "--pin Drive=<default>".
                bool first = true; // fed by the file
                for (const auto& p : m["pins"]) {
                    if (p["type"] != "audio" || p["direction"] != "in") continue;
                    // dump() writes the default as JSON number text, which the host then parses as
                    // a pin value.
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
        // Both reads share info; only the sample counts are compared.
        ASSERT_EQ(a.size(), b.size());
        bool moves = false;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_TRUE(std::isfinite(a[i])) << "frame " << i;
            // Exact equality, not a tolerance: holding the default must give bit-identical samples
            // to pinning it.
            ASSERT_EQ(a[i], b[i]) << "frame " << i;
            // Without this, two silent runs would compare equal and pass trivially.
            moves = moves || a[i] != 0.0f;
        }
        EXPECT_TRUE(moves) << "an output of silence";
        // The folder is emptied so each module starts from a clean "work".
        fs::remove_all(dir / "work");
        fs::create_directories(dir / "work");
    }
}

// An output the module never sent is named as such, in text and in JSON.
TEST_F(HostRunCases, OutputsThatSentNothingSaySo) {
    // Zero frames in two channels, matching the two audio inputs of WH Loudness, so there is no
    // channel-count warning.
    const std::string empty = writeWav("empty.wav", 48000, {}, 2);
    const Outcome text = host({"run", kLoudness, "WH Loudness", "--in", empty});
    ASSERT_EQ(text.code, 0) << text.err;
    // rfind with position 0 is a starts-with test: Momentary and Short-term must be the first two
    // lines.
    EXPECT_EQ(text.out.rfind("Momentary: sent nothing\nShort-term: sent nothing\n", 0), 0u);
    EXPECT_NE(text.out.find("Integrated: sent nothing\n"), std::string::npos) << text.out;
    // A sent value prints as "Name=value" (see "Integrated=" below), so no '=' means nothing was
    // reported as sent.
    EXPECT_EQ(text.out.find('='), std::string::npos) << text.out;
    const Outcome json = host({"run", kLoudness, "WH Loudness", "--in", empty, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    std::istringstream lines(json.out);
    std::string line;
    int count = 0;
    for (; std::getline(lines, line); ++count) {
        const auto o = nlohmann::json::parse(line);
        // Lines carry pin indexes from 4 upward in order; with count reaching 7 below, these are 4
        // through 10.
        EXPECT_EQ(o["index"], 4 + count);
        EXPECT_TRUE(o["value"].is_null()) << line;
        EXPECT_TRUE(o["seconds"].is_null()) << line;
    }
    EXPECT_EQ(count, 7);

    // What was sent is printed with the time it was sent.
    std::vector<float> tone(2 * 48000 * 4);
    // 2 × 48000 × 4 values is 4 seconds of stereo.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.1f * std::sin(static_cast<float>(i / 2) * 0.13f);
    const std::string wav = writeWav("tone.wav", 48000, tone, 2);
    const Outcome sent = host({"run", kLoudness, "WH Loudness", "--in", wav, "--json"});
    ASSERT_EQ(sent.code, 0) << sent.err;
    std::istringstream sentLines(sent.out);
    // The first two lines are skipped; the third is taken as Integrated, and the pin-name check
    // below confirms it.
    std::getline(sentLines, line);
    std::getline(sentLines, line);
    std::getline(sentLines, line);
    const auto integrated = nlohmann::json::parse(line);
    EXPECT_EQ(integrated["pin"], "Integrated");
    EXPECT_LT(integrated["value"].get<double>(), -10.0);
    // The time stamp must be past 0.4 s into the 4-second input.
    EXPECT_GT(integrated["seconds"].get<double>(), 0.4);
}

// The channels of the --in files against the module's audio inputs: more
// than the inputs that no --pin holds are refused, fewer are warned of, and
// --channel chooses which channel feeds which input.
TEST_F(HostRunCases, ChannelsThatDoNotFitTheModuleAreRefusedOrNamed) {
    // Frames per channel; the noise calls multiply by the channel count.
    const int frames = 4800;
    const std::string mono = writeWav("mono.wav", 48000, noise(frames));
    const std::string stereo = writeWav("stereo.wav", 48000, noise(2 * frames), 2);
    const std::string six = writeWav("six.wav", 48000, noise(6 * frames), 6);
    const std::string out = (dir / "work" / "o.wav").string();
    // Each case gives the arguments, the expected exit code (2 for the refusals), and fragments
    // that must all appear on standard error. Channels are numbered across the files in order, so
    // stereo then mono gives 1-2 and 3. Inputs can be named by index from 0, so "0=2" names Signal
    // L again.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::vector<const char*> said; // each on standard error
    } cases[] = {
        {"5.1 into two inputs",
         {"run", kLoudness, "WH Loudness", "--in", six},
         2,
         {"six.wav has 6 channels", "2 audio inputs (Signal L and Signal R)",
          "--channel \"Signal L\"=1"}},
        {"a third channel from a second file",
         {"run", kLoudness, "WH Loudness", "--in", stereo, "--in", mono},
         2,
         {"3 channels (", "stereo.wav: 1-2, ", "mono.wav: 3)", "Signal L and Signal R"}},
        {"stereo into a module whose second input --pin holds",
         {"run", kZo, "ZO-Sclip", "--in", stereo, "--pin", "Drive=2", "--out", out},
         2,
         {"1 audio input (Signal)"}},
        {"5.1 into one signal input and the rest held",
         {"run", kZo, "ZO-BiQuad", "--in", six, "--pin", "Frequency=10", "--pin", "Q=0.1", "--pin",
          "Gain=0", "--out", out},
         2,
         {"1 audio input (Signal)"}},
        {"a module without audio inputs",
         {"run", kZo, "ZO-CartToPolar", "--in", mono},
         2,
         {"has no audio inputs", "--seconds"}},
        {"stereo into a signal and a drive input",
         {"run", kZo, "ZO-Sclip", "--in", stereo, "--out", out},
         0,
         {"stereo.wav channel 1 feeds Signal, ", "stereo.wav channel 2 feeds Drive\n"}},
        {"mono into the input after one --pin holds",
         {"run", kZo, "ZO-Sclip", "--in", mono, "--pin", "Signal=0.5", "--out", out},
         0,
         {"mono.wav channel 1 feeds Drive\n"}},
        {"mono into two inputs",
         {"run", kLoudness, "WH Loudness", "--in", mono},
         0,
         {"warning: ", "mono.wav has 1 channel for the 2 audio inputs",
          "Signal R gets no channel and holds 0 (silence)"}},
        {"mono into a filter with its controls unfed",
         {"run", kZo, "ZO-BiQuad", "--in", mono, "--pin", "Frequency=10", "--out", out},
         0,
         {"Q and Gain get no channel and hold 0.0707 and 0"}},
        {"a chosen channel of no file",
         {"run", kLoudness, "WH Loudness", "--in", stereo, "--channel", "Signal L=3"},
         2,
         {"--channel Signal L=3: no such channel; ", "stereo.wav has 2 channels"}},
        {"a chosen channel that is no whole number",
         {"run", kLoudness, "WH Loudness", "--in", stereo, "--channel", "Signal L=1.5"},
         2,
         {"--channel Signal L=1.5: a channel is a whole number, from 1; ",
          "stereo.wav has 2 channels"}},
        {"a chosen channel that is no number",
         {"run", kLoudness, "WH Loudness", "--in", stereo, "--channel", "Signal L=left"},
         2,
         {"no such channel"}},
        {"a control input chosen",
         {"run", kZo, "ZO-BiQuad", "--in", mono, "--channel", "Type=1"},
         2,
         {"no audio input of that name", "Signal, Frequency, Q and Gain"}},
        {"an input chosen twice",
         {"run", kLoudness, "WH Loudness", "--in", stereo, "--channel", "Signal L=1", "--channel",
          "0=2"},
         2,
         {"Signal L given twice"}},
        {"an input chosen and held",
         {"run", kZo, "ZO-Sclip", "--in", stereo, "--channel", "Drive=2", "--pin", "Drive@0.05=3"},
         2,
         {"Drive is held by --pin as well"}},
        {"a channel chosen without a file",
         {"run", kZo, "ZO-Sclip", "--channel", "Signal=1"},
         2,
         {"--channel needs --in"}},
        {"no value",
         {"run", kZo, "ZO-Sclip", "--in", mono, "--channel", "Signal"},
         2,
         {"INPUT=CHANNEL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = host(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // Each fragment is looked for on its own; their order is not checked.
        for (const char* part : c.said) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
        // A refused run must leave no partial output in "work".
        if (c.code != 0) {
            EXPECT_TRUE(workIsEmpty());
        }
        // A successful case leaves o.wav; removing it keeps the next refused case's workIsEmpty
        // check honest. fs::remove returns false without throwing when the file is absent.
        fs::remove(out);
    }
}

// What --channel chooses is what the module hears: the loudness of chosen
// channels equals that of a file that holds just those channels, and every
// choice made says nothing on standard error.
TEST_F(HostRunCases, ChosenChannelsFeedTheirInputs) {
    // One second of audio per channel.
    const int frames = 48000;
    const std::vector<float> six = noise(6 * frames);
    // Seed 99, unlike noise's 11, so the mono file differs from every channel of the 5.1 file.
    const std::vector<float> other = wh_test::uniformNoise(frames, 99);
    std::vector<float> picked(2 * frames), doubled(2 * frames), across(2 * frames);
    // Index 6 * i + k is channel k + 1 of frame i: +2 is channel 3, +4 channel 5, +5 channel 6.
    for (int i = 0; i < frames; ++i) {
        // Channels 3 and 5 (from 1) of the 5.1 file; the mono file twice; and
        // channel 6 of the first file with the second file's only channel.
        picked[2 * i] = six[6 * i + 2];
        picked[2 * i + 1] = six[6 * i + 4];
        doubled[2 * i] = doubled[2 * i + 1] = other[i];
        across[2 * i] = six[6 * i + 5];
        across[2 * i + 1] = other[i];
    }
    const std::string sixWav = writeWav("six.wav", 48000, six, 6);
    const std::string monoWav = writeWav("mono.wav", 48000, other);
    const struct {
        const char* name;
        // "1=5" names the second input, Signal R, by its index from 0. In the last case the 5.1
        // file holds channels 1-6, so the mono file's channel is 7.
        std::vector<std::string> chosen; // after the module id
        std::vector<float> same;         // a stereo file that must measure the same
    } cases[] = {
        {"two channels of a 5.1 file",
         {"--in", sixWav, "--channel", "Signal L=3", "--channel", "1=5"},
         picked},
        {"one channel into both inputs",
         {"--in", monoWav, "--channel", "Signal L=1", "--channel", "Signal R=1"},
         doubled},
        {"counted on over the files",
         {"--in", sixWav, "--in", monoWav, "--channel", "Signal R=7", "--channel", "Signal L=6"},
         across},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"run", kLoudness, "WH Loudness"};
        args.insert(args.end(), c.chosen.begin(), c.chosen.end());
        const Outcome chosen = host(args);
        ASSERT_EQ(chosen.code, 0) << chosen.err;
        // Chosen channels produce no notice, unlike the default mapping, which prints lines such
        // as "stereo.wav channel 1 feeds Signal".
        EXPECT_EQ(chosen.err, "");
        const Outcome whole =
            host({"run", kLoudness, "WH Loudness", "--in", writeWav("same.wav", 48000, c.same, 2)});
        ASSERT_EQ(whole.code, 0) << whole.err;
        // Makes sure the two outputs are not equal only because both report nothing sent.
        EXPECT_NE(chosen.out.find("Integrated="), std::string::npos) << chosen.out;
        // Identical text means every reported loudness value matches that of the plain stereo
        // file.
        EXPECT_EQ(chosen.out, whole.out);
    }
}

// Rates: no resampling, so a --rate other than the file's, files of
// different rates, and rates above the limits are usage errors.
TEST_F(HostRunCases, RatesThatWouldMisreadTheFileAreRefused) {
    // 4410 stereo frames at 44100 Hz, 0.1 s.
    const std::string a = writeWav("a.wav", 44100, noise(2 * 4410), 2);
    const std::string b = writeWav("b.wav", 48000, noise(4800));
    const std::string out = (dir / "work" / "o.wav").string();
    // For the two-file case the message names 44100 Hz, the rate of the second file. The lower
    // limit of 655350 Hz applies to the .flac output, while the .wav case with no input meets the
    // 10000000 Hz limit.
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
        // Checked after every case, including those with no output file asked for.
        EXPECT_TRUE(workIsEmpty()) << r.err;
    }
    // The file's own rate, given again, is fine.
    EXPECT_EQ(host({"run", kLoudness, "WH Loudness", "--in", a, "--rate", "44100"}).code, 0);
}

// Messages in the user's terms: what the file is not, an id cut short.
TEST_F(HostRunCases, MessagesNameTheFaultPlainly) {
    // The file begins with "RIFF" but holds no audio data.
    std::ofstream(dir / "text.wav") << "RIFF but not audio";
    const std::string longId(400, 'x');
    const Outcome notAudio = host({"run", kZo, "ZO-Sclip", "--in", (dir / "text.wav").string()});
    // Exit codes separate the kinds of fault: 4 for an input file that cannot be read, 3 for an
    // unknown module id below.
    EXPECT_EQ(notAudio.code, 4);
    EXPECT_NE(notAudio.err.find("text.wav: not an audio file"), std::string::npos) << notAudio.err;
    const Outcome missing = host({"run", kZo, "ZO-Sclip", "--in", (dir / "none.wav").string()});
    EXPECT_EQ(missing.code, 4);
    EXPECT_NE(missing.err.find("none.wav: No such file or directory"), std::string::npos)
        << missing.err;
    const Outcome id = host({"run", kZo, longId});
    EXPECT_EQ(id.code, 3);
    // The 400-character id is echoed cut to 60 characters, then "..." and the closing quote.
    EXPECT_NE(id.err.find(std::string(60, 'x') + "...\""), std::string::npos) << id.err;
    // The whole message stays under 300 bytes although the id alone is 400.
    EXPECT_LT(id.err.size(), 300u) << id.err;
    // No libsndfile names or raw library error text may reach the user.
    for (const Outcome& r : {notAudio, missing, id})
        for (const char* internal : {"SF_INFO", "sf_", "Error :", "System error"})
            EXPECT_EQ(r.err.find(internal), std::string::npos) << r.err;
}

// A description that does not match the module: exit 3, naming the pin.
TEST_F(HostRunCases, DescriptionThatDoesNotMatchTheModuleIsAnError) {
    const nlohmann::json original = zoDescription();
    // The host is expected to read Copy.json beside Copy.whm, so each case rewrites that file and
    // runs the unchanged module copy.
    fs::copy_file(kZo, dir / "Copy.whm");
    const struct {
        const char* name;
        const char* id;
        nlohmann::json pin; // replaces or adds the pin of this name
        const char* message;
        // audioOut false marks cases where the module as described has no audio output, so no
        // --out is passed; audioIn false likewise drops --in.
        bool audioOut = true; // an output file can be asked for
        bool audioIn = true;  // an input file can feed it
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
         "pin 3 (Magnitude), an audio output",
         true,
         false},
        {"an output described as input",
         "ZO-CartToPolar",
         {{"name", "Angle"}, {"id", 4}, {"type", "float"}, {"direction", "in"}, {"default", 0}},
         "pin 4 (Angle), an input",
         false,
         false},
    };
    const std::string in = writeWav("in.wav", 48000, noise(4800));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the original description, so edits never pile up across cases.
        nlohmann::json d = original;
        for (auto& m : d["modules"]) {
            if (m["id"] != c.id) continue;
            bool replaced = false;
            // Every pin with the same name is replaced; if none matches, the altered pin is
            // appended.
            for (auto& p : m["pins"])
                if (p["name"] == c.pin["name"]) {
                    p = c.pin;
                    replaced = true;
                }
            if (!replaced) m["pins"].push_back(c.pin);
        }
        std::ofstream(dir / "Copy.json") << d.dump();
        std::vector<std::string> args = {"run", (dir / "Copy.whm").string(), c.id};
        // Without an audio input to feed, --seconds 0.1 gives the run its length.
        if (c.audioIn)
            args.insert(args.end(), {"--in", in});
        else
            args.insert(args.end(), {"--seconds", "0.1"});
        if (c.audioOut) args.insert(args.end(), {"--out", (dir / "work" / "o.wav").string()});
        const Outcome r = host(args);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The mismatch must be reported before anything is printed on standard output.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(workIsEmpty());
    }
}

// A module file named without a folder is the one in the current folder.
TEST_F(HostRunCases, BareModuleFileNameIsRelativeToTheCurrentFolder) {
    fs::copy_file(kZo, dir / "ZO-Pack.whm");
    fs::copy_file(std::string(WH_MODULE_DIR) + "/ZO-Pack.json", dir / "ZO-Pack.json");
    // Runs in the scratch folder, so "ZO-Pack.whm" resolves to the copy made there.
    const Outcome r = host({"list", "ZO-Pack.whm"}, dir.string());
    EXPECT_EQ(r.code, 0) << r.err;
    // list prints the index, a tab, and the id; ZO-BiQuad is expected at index 0.
    EXPECT_NE(r.out.find("0\tZO-BiQuad\n"), std::string::npos) << r.out;
}

// --seconds with --in renders past the end of the file (its input goes
// silent, not streaming): a resonant low-pass rings on after an impulse.
TEST_F(HostRunCases, SecondsRunOnPastTheInputs) {
    // 480 frames (10 ms at 48 kHz) with a single spike at frame 100.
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
        // The output length is round(seconds × 48000): 0.1 gives 4800 frames, past the 480-frame
        // file; 0.005 gives 240, short of it.
        ASSERT_EQ(info.frames, std::llround(std::atof(seconds) * 48000)) << seconds;
        // At 240 frames the window 480..1439 lies beyond the output, so only the length is
        // checked.
        if (y.size() < 4800) continue; // cut short of the file's end
        double tail = 0.0;
        // The sum of absolute values over the 960 frames right after the file's last frame.
        for (size_t i = 480; i < 1440; ++i) tail += std::fabs(y[i]);
        EXPECT_GT(tail, 1e-3) << "the filter rings on after the file's end";
    }
}

// Over 4 GiB of samples: a .wav output is RF64 (its header says so from the
// start), a container with 32-bit sizes is refused before anything is
// written, and an interrupted run removes its temporary file. The run is
// generated (no input file) and stopped long before its end.
TEST_F(HostRunCases, HugeOutputsAndInterruptedRuns) {
    // 10 MHz for 120 s is 1.2e9 frames. An .aiff output must be refused with exit 2 before any
    // file appears.
    const Outcome aiff = host({"run", kZo, "ZO-Sclip", "--rate", "10000000", "--seconds", "120",
                               "--out", (dir / "work" / "big.aiff").string()});
    EXPECT_EQ(aiff.code, 2);
    EXPECT_NE(aiff.err.find("more than 4 GiB"), std::string::npos) << aiff.err;
    EXPECT_TRUE(workIsEmpty());

    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string out = (dir / "work" / "big.wav").string();
        const std::string err = (dir / "stderr").string();
        // fork and execl are used instead of host() because the test must send a signal while the
        // child is still running.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Standard error goes to a file that is read after the child ends; standard output is
            // discarded.
            std::freopen(err.c_str(), "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            execl(WH_HOST, WH_HOST, "run", kZo.c_str(), "ZO-Sclip", "--pin", "Signal=0.25",
                  "--rate", "10000000", "--seconds", "120", "--out", out.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit leaves the child without running the parent's
            // test machinery or destructors.
            _exit(127);
        }
        // Stopped as soon as the header is there, a few megabytes into the run.
        std::string header;
        // Polls every 2 ms, up to 2000 times, and stops once a header has been read.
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
        // The signal is sent even if no header appeared; the RF64 check below then fails.
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(header, "RF64");
        // The child must catch the signal and exit normally rather than be killed, with code 128 +
        // signal, e.g. 130 for SIGINT on Linux.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_NE(readWholeFile(err).find(signal == SIGINT    ? "interrupted"
                                          : signal == SIGTERM ? "terminated"
                                                              : "hung up"),
                  std::string::npos);
        // The handler must have removed the temporary file.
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
    // Each setting is two --pin pairs; s[1] and s[3] are their texts, used in the failure message.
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
        // Whole-vector equality fails on any NaN, since NaN never equals itself, so this shows
        // both pass-through and finite output.
        EXPECT_EQ(readWav(out, info), x) << s[1] << " " << s[3];
    }
}

} // namespace
