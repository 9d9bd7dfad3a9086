// The wh-host command, run as a program over the probe module file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "midi_files.h"
#include "probe_support.h"
#include "program_run.h"
#include "scratch_dir.h"
#include "unprivileged.h"
#include "wav_files.h"

namespace fs = std::filesystem;

namespace {

using Outcome = wh_test::ProgramOutcome;
using wh_test::readWholeFile;

// Runs wh-host as a program over the probe module file and checks what it writes: the list and
// info output, processed audio files, printed control values and MIDI messages, and the exit codes
// and messages of failures. The fixture gives each test a scratch folder with an empty "work"
// subfolder. writeWav makes input files from a function of the frame index, and readWav reads the
// output back. MIDI tests build standard MIDI files from byte tracks with midiFile. midiOut turns
// the "SECONDS,PIN,VALUE" lines printed with --values all into frame and hex pairs, so the tests
// can say at which frame each message arrived.
class HostCommand : public ::testing::Test {
protected:
    // Failure cases write their outputs into work, so an empty work folder afterwards shows that
    // no file was left.
    void SetUp() override { fs::create_directories(dir / "work"); }

    Outcome host(const std::vector<std::string>& args) {
        return wh_test::runProgram(WH_HOST_EXE, args, dir);
    }

    // A mono float file of `frames` samples made by f(frame).
    template <class F>
    std::string writeWav(const std::string& name, int rate, int frames, F f, int channels = 1) {
        const std::string path = (dir / name).string();
        std::vector<float> samples;
        // Samples are stored interleaved, frame by frame. Channel c of each frame gets f(frame) +
        // c.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) samples.push_back(f(i) + static_cast<float>(c));
        EXPECT_TRUE(wh_test::writeFloatWav(path, rate, channels, samples)) << path;
        return path;
    }

    std::vector<float> readWav(const std::string& path, SF_INFO& info) {
        return wh_test::readAudioSamples(path, info);
    }

    const std::string probes = fw_test::probeFilePath();
    const wh_test::ScratchDir scratch{"wh-host-command"};
    const fs::path dir = scratch.path();
};

// Amplitude 0.8, so after any gain the test uses the signal stays within ±1.
float testSignal(int i) { return 0.8f * std::sin(0.05f * static_cast<float>(i)); }

// Each line is the sub-type, a tab, then the id.
TEST_F(HostCommand, ListGivesEveryRegistrationInFactoryOrder) {
    const Outcome r = host({"list", probes});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\tProbe Alloc\n0\tProbe Dup\n0\tProbe Gain\n0\tProbe Log\n0\tProbe Midi\n"
              "0\tProbe Null\n"
              "0\tProbe Offset\n0\tProbe Pass\n0\tProbe Throw\n0\tProbe Throw Host\n"
              "0\tProbe Throws Bad Alloc\n0\tProbe Throws Error\n0\tProbe Throws Value\n");
}

TEST_F(HostCommand, InfoGivesVersionAndBuildName) {
    const Outcome r = host({"info", probes});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string version, name;
    std::getline(lines, version);
    std::getline(lines, name);
    EXPECT_EQ(version, "version 30800");
    EXPECT_NE(name.find(" Compiler V"), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - 10), " (Release)") << name;
}

// With --block 64, 1000 frames are 15 full blocks and 40 frames more. The output must still have
// exactly 1000 frames at the input's rate, in float format.
TEST_F(HostCommand, RunWritesTheProcessedFileAndPrintsControlOutputs) {
    const int frames = 1000; // not a whole number of blocks
    const std::string in = writeWav("in.wav", 44100, frames, testSignal);
    const std::string out = (dir / "out.wav").string();
    const Outcome r = host({"run", probes, "Probe Gain", "--in", in, "--out", out, "--pin",
                            "Gain=0.5", "--block", "64"});
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO info;
    const std::vector<float> samples = readWav(out, info);
    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    float peak = 0.0f;
    for (int i = 0; i < frames && i < static_cast<int>(samples.size()); ++i) {
        // Exact equality: multiplying by 0.5 in float gives the same value the module computes.
        ASSERT_EQ(samples[static_cast<size_t>(i)], testSignal(i) * 0.5f) << "frame " << i;
        peak = std::max(peak, std::fabs(testSignal(i) * 0.5f));
    }
    ASSERT_EQ(r.out.rfind("Peak=", 0), 0u) << r.out;
    // The printed peak must equal the largest absolute value of the output.
    EXPECT_EQ(std::strtof(r.out.c_str() + 5, nullptr), peak);
    // Only the one Peak line is printed.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST_F(HostCommand, TimedPinValueActsAtItsFrame) {
    const std::string in = writeWav("in.wav", 8000, 300, [](int) { return 0.25f; });
    const std::string out = (dir / "out.wav").string();
    const Outcome r = host({"run", probes, "Probe Gain", "--in", in, "--out", out, "--pin", "1=2",
                            "--pin", "Gain@0.02=3", "--block", "32", "--values", "all"});
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO info;
    const std::vector<float> samples = readWav(out, info);
    ASSERT_EQ(samples.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(samples[static_cast<size_t>(i)], i < 160 ? 0.5f : 0.75f) << "frame " << i;
    // With --values all the Peak output is printed at time 0 both before and after the first
    // block's value, then again when the timed change acts.
    EXPECT_EQ(r.out, "0.000000,Peak,0\n0.000000,Peak,0.5\n0.020000,Peak,0.75\n");
}

// There is no --in, so the length comes from --seconds: 0.25 × 8000 = 2000 frames in 20 blocks of
// 100. Every frame must keep the value pinned on the audio input.
TEST_F(HostCommand, PinOnAnAudioInputHoldsItWhileTheModuleSleeps) {
    const std::string out = (dir / "held.wav").string();
    const Outcome r = host({"run", probes, "Probe Pass", "--pin", "Signal In=0.375", "--rate",
                            "8000", "--seconds", "0.25", "--block", "100", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO info;
    const std::vector<float> samples = readWav(out, info);
    ASSERT_EQ(samples.size(), 2000u);
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.375f) << "frame " << i;
}

// Files are read and written a span of many blocks at a time: across the
// ends of spans, with block sizes that do not divide them, a file shorter
// than the run and several voices, the output holds exactly what went in.
TEST_F(HostCommand, OutputsHoldTheInputExactlyWhateverTheBlock) {
    // 150001 frames at 48000 Hz is just over 3 seconds.
    const int frames = 150001; // more than two spans of any block size
    const auto sample = [](int i) { return 0.5f * std::sin(0.001f * static_cast<float>(i)); };
    // writeWav adds the channel's index to each sample of it.
    const auto second = [&](int i) { return sample(i) + 1.0f; };
    const auto other = [](int i) { return 0.25f * std::cos(0.003f * static_cast<float>(i)); };
    // The stereo file's second channel is sample + 1, which case "second" expects.
    const std::string stereo = writeWav("stereo.wav", 48000, frames, sample, 2);
    const int shortFrames = 70001;
    const std::string mono = writeWav("mono.wav", 48000, shortFrames, other);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int channels; // of the output, each the chosen input
        std::function<float(int)> want;
    } cases[] = {
        {"one frame a block",
         {"--in", stereo, "--channel", "Signal In=1", "--block", "1"},
         1,
         sample},
        {"a block that divides no span",
         {"--in", stereo, "--channel", "Signal In=2", "--block", "777"},
         1,
         second},
        {"the largest block",
         {"--in", stereo, "--channel", "Signal In=1", "--block", "65536"},
         1,
         sample},
        {"a shorter second file",
         {"--in", stereo, "--in", mono, "--channel", "Signal In=3", "--block", "1000"},
         1,
         [&](int i) { return i < shortFrames ? other(i) : 0.0f; }},
        {"voices",
         {"--in", stereo, "--channel", "Signal In=1", "--block", "300", "--voices", "3"},
         3,
         sample},
    };
    const std::string out = (dir / "exact.wav").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"run", probes, "Probe Pass", "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = host(args);
        ASSERT_EQ(r.code, 0) << r.err;
        SF_INFO info;
        const std::vector<float> samples = readWav(out, info);
        ASSERT_EQ(info.channels, c.channels);
        ASSERT_EQ(info.frames, frames);
        // The output is interleaved, so channel ch of frame i is at i × channels + ch.
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(samples[static_cast<size_t>(i) * c.channels + ch], c.want(i))
                    << "frame " << i << ", channel " << ch;
    }
}

// A value set at a time within a block reaches every voice of a clone group
// at that frame, not the first voice alone.
TEST_F(HostCommand, EveryVoiceHearsATimedInputValueAtItsFrame) {
    // 0.05 s at 8000 Hz is 400 frames. The change at 0.01 s falls at frame 80, which is 16 frames
    // into the second block of 64 (frames 64–127). Each of the 3 voices must switch at frame 80
    // exactly, not at a block boundary.
    const std::string out = (dir / "voices.wav").string();
    const Outcome r = host({"run", probes, "Probe Pass", "--pin", "Signal In=0.25", "--pin",
                            "Signal In@0.01=0.5", "--rate", "8000", "--seconds", "0.05", "--block",
                            "64", "--voices", "3", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO info;
    const std::vector<float> samples = readWav(out, info);
    ASSERT_EQ(info.channels, 3);
    ASSERT_EQ(samples.size(), 3u * 400u);
    for (size_t frame = 0; frame < 400; ++frame)
        for (size_t voice = 0; voice < 3; ++voice)
            ASSERT_EQ(samples[frame * 3 + voice], frame < 80 ? 0.25f : 0.5f)
                << "frame " << frame << ", voice " << voice;
}

// Only the first channel of the stereo file is connected. The .flac extension alone selects FLAC
// output, which the type mask checks. The tolerance allows for FLAC's sample format.
TEST_F(HostCommand, InputsBeyondTheChannelsAreSilentAndOutputsFollowPinOrder) {
    const std::string in = writeWav(
        "stereo.wav", 8000, 50, [](int i) { return 0.01f * i; }, 2);
    const std::string out = (dir / "out.flac").string();
    const Outcome r =
        host({"run", probes, "Probe Pass", "--in", in, "--channel", "Signal In=1", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    SF_INFO info;
    const std::vector<float> samples = readWav(out, info);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    ASSERT_EQ(samples.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(samples[static_cast<size_t>(i)], 0.01f * i, 1e-6) << "the first channel";
}

// code is the expected exit code, and message must appear in standard error.
struct FailureCase {
    const char* name;
    std::vector<std::string> args; // $P: the probe file, $D: the test's folder
    int code;
    const char* message; // a part of standard error
};

// The exit codes follow the kind of fault: 2 for arguments and options, 3 for module files and
// ids, 4 for audio files.
TEST_F(HostCommand, FailuresGiveTheirExitCodeAndLeaveNoOutputFile) {
    const std::string wav = writeWav("in.wav", 8000, 100, testSignal);
    // A file with the .wav extension that holds no audio.
    std::ofstream(dir / "text.wav") << "not audio at all";
    // A copy of the module with no .json beside it, so it has no description.
    fs::copy_file(probes, dir / "lonely.whm"); // no description beside it
    const FailureCase cases[] = {
        {"no arguments", {}, 2, "usage"},
        {"unknown command", {"bogus"}, 2, "unknown command bogus"},
        {"list without file", {"list"}, 2, "list takes one module file"},
        {"run without id", {"run", "$P"}, 2, "module id"},
        {"unknown option", {"run", "$P", "Probe Gain", "--bogus"}, 2, "--bogus"},
        {"option without value", {"run", "$P", "Probe Gain", "--block"}, 2, "--block"},
        {"bad block", {"run", "$P", "Probe Gain", "--block", "0"}, 2, "--block 0"},
        {"bad rate", {"run", "$P", "Probe Gain", "--rate", "44.1k"}, 2, "--rate 44.1k"},
        {"rate other than the input's",
         {"run", "$P", "Probe Gain", "--in", wav, "--rate", "44100"},
         2,
         "runs at 8000 Hz"},
        {"bad values", {"run", "$P", "Probe Gain", "--values", "some"}, 2, "--values some"},
        {"unknown pin", {"run", "$P", "Probe Gain", "--pin", "Volume=1"}, 2, "Volume"},
        {"pin without value", {"run", "$P", "Probe Gain", "--pin", "Gain"}, 2, "Gain"},
        {"bad pin value", {"run", "$P", "Probe Gain", "--pin", "Gain=loud"}, 2, "loud"},
        {"output pin", {"run", "$P", "Probe Gain", "--pin", "Peak=1"}, 2, "Peak is an output"},
        {"bad pin time", {"run", "$P", "Probe Gain", "--pin", "Gain@-1=1"}, 2, "Gain@-1"},
        {"unknown extension",
         {"run", "$P", "Probe Gain", "--out", "$D/work/out.xyz"},
         2,
         "out.xyz"},
        {"format the file cannot hold",
         {"run", "$P", "Probe Gain", "--out", "$D/work/o.flac", "--format", "float"},
         2,
         "o.flac"},
        {"missing module file",
         {"run", "$D/none.whm", "Probe Gain", "--out", "$D/work/o.wav"},
         3,
         "none.whm"},
        {"list missing file", {"list", "$D/none.whm"}, 3, "none.whm"},
        {"info of no module file", {"info", wav}, 3, "in.wav"},
        {"no description", {"list", "$D/lonely.whm"}, 3, "lonely.json"},
        {"unknown id",
         {"run", "$P", "Probe Nothing", "--out", "$D/work/o.wav"},
         3,
         "Probe Nothing"},
        {"described, not registered", {"run", "$D/lonely.whm", "Probe Gain"}, 3, "lonely.json"},
        {"throwing module", {"run", "$P", "Probe Throw"}, 3, "Probe Throw"},
        {"missing audio file",
         {"run", "$P", "Probe Gain", "--in", "$D/none.wav", "--out", "$D/work/o.wav"},
         4,
         "none.wav"},
        {"unreadable audio file",
         {"run", "$P", "Probe Gain", "--in", "$D/text.wav", "--out", "$D/work/o.wav"},
         4,
         "text.wav"},
        {"unwritable output",
         {"run", "$P", "Probe Gain", "--in", wav, "--out", "$D/no/o.wav"},
         4,
         "o.wav"},
    };
    for (const FailureCase& c : cases) {
        std::vector<std::string> args;
        for (std::string a : c.args) {
            // Replacement is by prefix, so "$D/work/o.wav" becomes the path inside the test's
            // folder.
            if (a.rfind("$P", 0) == 0) a = probes + a.substr(2);
            if (a.rfind("$D", 0) == 0) a = dir.string() + a.substr(2);
            args.push_back(a);
        }
        const Outcome r = host(args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        // No case may leave an output file, complete or partial, in work.
        EXPECT_TRUE(fs::is_empty(dir / "work")) << c.name << ": a file was left behind";
    }
}

// A run that fails reading its input must leave an existing output file as it was. The folder then
// holds only that file, so no temporary file is left either.
TEST_F(HostCommand, FailedRunReplacesNoExistingOutputFile) {
    const std::string out = (dir / "work" / "keep.wav").string();
    std::ofstream(out) << "earlier result";
    const Outcome r =
        host({"run", probes, "Probe Gain", "--in", (dir / "none.wav").string(), "--out", out});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(readWholeFile(out), "earlier result");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "work"), fs::directory_iterator()), 1);
}

using wh_test::bytes;
using wh_test::midiFile;

// Two tracks: the tempo map (120 bpm, 60 bpm from 1 s on) and the notes, with
// running status, a text meta event and a system-exclusive message.
const std::string kMidiTempo = bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // 500000 us
                                      0x81, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, // 192 later
                                      0x00, 0xFF, 0x2F, 0x00});
// A meta or system-exclusive event ends running status, so a status byte
// follows each.
const std::string kMidiNotes = bytes({0x00, 0x90, 0x3C, 0x64,                  // 0 s
                                      0x60, 0x3E, 0x64,                        // 0.5 s, running
                                      0x60, 0xFF, 0x01, 0x03, 'a',  'b',  'c', // meta: not sent
                                      0x00, 0x80, 0x3C, 0x40,                  // 1 s
                                      0x30, 0x3E, 0x40,                        // 1.5 s, running
                                      0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,      // sysex
                                      0x60, 0xB0, 0x07, 0x64,                  // 2.5 s
                                      0x00, 0xFF, 0x2F, 0x00});

// frame is the arrival frame, and bytes is the message in lowercase hex as printed.
struct MidiLine {
    long frame;
    std::string bytes;
    bool operator==(const MidiLine&) const = default;
};

// Keeps only lines whose middle field is "MIDI Out". The first comma ends the time and the last
// comma starts the value, and seconds × rate is rounded to the nearest frame.
std::vector<MidiLine> midiOut(const std::string& out, double rate) {
    std::vector<MidiLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find(','), b = line.rfind(',');
        if (line.substr(a + 1, b - a - 1) != "MIDI Out") continue;
        lines.push_back({std::lround(std::stod(line.substr(0, a)) * rate), line.substr(b + 1)});
    }
    return lines;
}

// At 44100 Hz, 0.5 s is frame 22050, 1 s is 44100, 1.5 s is 66150 and 2.5 s is 110250. Messages at
// the same frame keep file order, and the --midi-event at 2.5 s comes after the file's message at
// that frame.
TEST_F(HostCommand, MidiFilePlaysEveryMessageAtItsFrame) {
    const std::string path = (dir / "song.mid").string();
    std::ofstream(path, std::ios::binary) << midiFile({kMidiTempo, kMidiNotes});
    // 0.00002 s is 0.882 frames: the nearest frame is 1.
    const Outcome r = host({"run", fw_test::probeFilePath(), "Probe Midi", "--rate", "44100",
                            "--seconds", "3", "--block", "1000", "--midi", path, "--midi-event",
                            "0.00002=C005", "--midi-event", "2.5=903D64", "--values", "all"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<MidiLine> want = {{0, "903c64"},      {1, "c005"},       {22050, "903e64"},
                                        {44100, "803c40"},  {66150, "803e40"}, {66150, "f07e01f7"},
                                        {110250, "b00764"}, {110250, "903d64"}};
    EXPECT_EQ(midiOut(r.out, 44100), want);
}

// Without --in or --seconds a MIDI file sets the length: every message of it
// arrives, however late; --seconds still cuts it short.
TEST_F(HostCommand, MidiFileAloneRunsUntilItsLastMessage) {
    const std::string path = (dir / "song.mid").string();
    std::ofstream(path, std::ios::binary) << midiFile({kMidiTempo, kMidiNotes});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<MidiLine> want; // frames at 48 kHz
    };
    const std::vector<MidiLine> whole = {{0, "903c64"},       {24000, "903e64"},
                                         {48000, "803c40"},   {72000, "803e40"},
                                         {72000, "f07e01f7"}, {120000, "b00764"}};
    const Case cases[] = {
        {"the file alone", {}, whole},
        {"its last message opens a block", {"--block", "1500"}, whole},
        {"its last message ends a block", {"--block", "2449"}, whole},
        {"--seconds", {"--seconds", "1"}, {{0, "903c64"}, {24000, "903e64"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {
            "run", fw_test::probeFilePath(), "Probe Midi", "--midi", path, "--values", "all"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = host(args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(midiOut(r.out, 48000), c.want) << c.name;
    }
}

// A single timed event (--midi-event, --pin NAME@SECONDS) reaches the module
// or is refused. Where --in or --seconds fix the length, one at or after the
// end would be lost: exit 2, naming it. Otherwise the run lasts until it has
// been delivered, and one block more, as with a MIDI file's last message.
TEST_F(HostCommand, ATimedEventPastTheEndIsRefusedOrLengthensTheRun) {
    const std::string second = writeWav("second.wav", 48000, 48000, [](int) { return 0.5f; });
    struct Case {
        const char* name;
        std::vector<std::string> args; // after run FILE.whm
        int code;
        std::vector<MidiLine> midi; // what Probe Midi passes on
        long frames;                // of --out; 0: none
        const char* said;
    };
    const std::string out = (dir / "work" / "o.wav").string();
    // For the pin at 2 s the expected length assumes 512-frame blocks. Frame 96000 lies in block
    // 187 (96000 / 512 = 187.5, which starts at 95744), so the run covers 188 blocks plus one
    // more: 189 × 512 = 96768 frames. An event at 0.99998 s is frame 47999.04, rounded to 47999,
    // which is still within --seconds 1.
    const Case cases[] = {
        {"an event after the default second",
         {"Probe Midi", "--midi-event", "2=903C40"},
         0,
         {{96000, "903c40"}},
         0,
         ""},
        {"an event at the default end",
         {"Probe Midi", "--midi-event", "1=903C40", "--block", "1000"},
         0,
         {{48000, "903c40"}},
         0,
         ""},
        {"an event just before the end of --seconds",
         {"Probe Midi", "--seconds", "1", "--midi-event", "0.99998=903C40"},
         0,
         {{47999, "903c40"}},
         0,
         ""},
        {"an event at the end of --seconds",
         {"Probe Midi", "--seconds", "1", "--midi-event", "1=903C40"},
         2,
         {},
         0,
         "--midi-event 1=903C40: at 1 s, not within the run of 1 s (--seconds); give --seconds "
         "to run longer"},
        {"a pin after the end of the file",
         {"Probe Gain", "--in", second, "--pin", "Gain@2=0", "--out", out},
         2,
         {},
         0,
         "--pin Gain@2=0: at 2 s, not within the run of 1 s (the length of --in); give --seconds"},
        {"a pin after the default second",
         {"Probe Gain", "--pin", "Gain@2=0", "--out", out},
         0,
         {},
         (96000 / 512 + 2) * 512,
         ""},
        {"a pin within the default second",
         {"Probe Gain", "--pin", "Gain@0.5=0", "--out", out},
         0,
         {},
         48000,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"run", probes};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--values", "all"});
        const Outcome r = host(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(midiOut(r.out, 48000), c.midi);
        // frames 0 means the case writes no --out, or is refused, so no output file may exist. The
        // file is removed after each case.
        if (c.frames) {
            SF_INFO info{};
            EXPECT_EQ(readWav(out, info).size(), static_cast<size_t>(c.frames));
        } else {
            EXPECT_FALSE(fs::exists(out));
        }
        fs::remove(out);
    }
}

// --values all prints each value as it comes: in time order, the voices of a
// clone group block by block; --values last only the last of each.
TEST_F(HostCommand, ValuesPrintAsTheyComeOrOnlyTheLast) {
    const std::string in = writeWav("in.wav", 8000, 300, [](int) { return 0.25f; });
    const std::vector<std::string> run = {
        "run",   probes,        "Probe Gain", "--in", in,         "--pin", "1=2",
        "--pin", "Gain@0.02=3", "--block",    "32",   "--voices", "2"};
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--values", "all"},
         "voice 0: 0.000000,Peak,0\nvoice 0: 0.000000,Peak,0.5\n"
         "voice 1: 0.000000,Peak,0\nvoice 1: 0.000000,Peak,0.5\n"
         "voice 0: 0.020000,Peak,0.75\nvoice 1: 0.020000,Peak,0.75\n"},
        {{"--values", "all", "--json"},
         "{\"voice\":0,\"index\":3,\"pin\":\"Peak\",\"value\":0,\"seconds\":0.000000}\n"
         "{\"voice\":0,\"index\":3,\"pin\":\"Peak\",\"value\":0.5,\"seconds\":0.000000}\n"
         "{\"voice\":1,\"index\":3,\"pin\":\"Peak\",\"value\":0,\"seconds\":0.000000}\n"
         "{\"voice\":1,\"index\":3,\"pin\":\"Peak\",\"value\":0.5,\"seconds\":0.000000}\n"
         "{\"voice\":0,\"index\":3,\"pin\":\"Peak\",\"value\":0.75,\"seconds\":0.020000}\n"
         "{\"voice\":1,\"index\":3,\"pin\":\"Peak\",\"value\":0.75,\"seconds\":0.020000}\n"},
        {{"--values", "last"}, "voice 0: Peak=0.75\nvoice 1: Peak=0.75\n"},
        {{"--values", "last", "--json"},
         "{\"voice\":0,\"index\":3,\"pin\":\"Peak\",\"value\":0.75,\"seconds\":0.020000}\n"
         "{\"voice\":1,\"index\":3,\"pin\":\"Peak\",\"value\":0.75,\"seconds\":0.020000}\n"},
    };
    for (const auto& [options, want] : cases) {
        std::vector<std::string> args = run;
        args.insert(args.end(), options.begin(), options.end());
        const Outcome r = host(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, want) << options.back();
    }
}

// At 120 beats a minute and 96 ticks a quarter note, a tick is 100 frames at
// 19200 Hz.
struct MidiArrivalCase {
    const char* name;
    std::vector<std::string> tracks;
    std::vector<MidiLine> want;
};

void PrintTo(const MidiArrivalCase& c, std::ostream* os) { *os << c.name; }

class MidiFileArrival : public HostCommand,
                        public ::testing::WithParamInterface<MidiArrivalCase> {};

// At 19200 Hz and 100 frames a tick, tick 10 is frame 1000, tick 20 is 2000 and tick 30 is 3000.
TEST_P(MidiFileArrival, EachMessageArrivesWholeAtItsFrame) {
    const std::string path = (dir / "song.mid").string();
    std::ofstream(path, std::ios::binary) << midiFile(GetParam().tracks);
    const Outcome r = host({"run", probes, "Probe Midi", "--rate", "19200", "--seconds", "1",
                            "--block", "1000", "--midi", path, "--values", "all"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(midiOut(r.out, 19200), GetParam().want);
}

// A system-exclusive message split into parts is delivered whole, once, at the frame of its last
// part, and a note between the parts goes first. In the merge case, the tempo doubles at tick 10,
// so later ticks take 50 frames each: tick 20 is 1000 + 10 × 50 = 1500 for both tracks. The last
// argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiFileArrival,
    ::testing::Values(
        MidiArrivalCase{"SysexInPartsArrivesWithItsLastPart",
                        {bytes({0x00, 0xF0, 0x03, 0x7E, 0x01, 0x02, // first part, no F7
                                0x0A, 0xF7, 0x02, 0x03, 0x04,       // tick 10: more
                                0x0A, 0x90, 0x3C, 0x64,             // tick 20: between parts
                                0x0A, 0xF7, 0x02, 0x05, 0xF7,       // tick 30: the last part
                                0x00, 0xFF, 0x2F, 0x00})},
                        {{2000, "903c64"}, {3000, "f07e0102030405f7"}}},
        MidiArrivalCase{"EscapesArriveAsTheirBytes",
                        {bytes({0x00, 0xF7, 0x01, 0xF8,                   // a clock
                                0x0A, 0xF7, 0x02, 0xF3, 0x01,             // tick 10: song select
                                0x0A, 0xF7, 0x00,                         // tick 20: nothing
                                0x0A, 0xF7, 0x04, 0xF0, 0x7E, 0x01, 0xF7, // tick 30: a sysex
                                0x00, 0xFF, 0x2F, 0x00})},
                        {{0, "f8"}, {1000, "f301"}, {3000, "f07e01f7"}}},
        MidiArrivalCase{"TracksMergeByTimeThenTrackOrder",
                        {bytes({0x00, 0x90, 0x3C, 0x64, 0x14, 0x80, 0x3C, 0x40, // ticks 0, 20
                                0x00, 0xFF, 0x2F, 0x00}),
                         bytes({0x0A, 0x90, 0x40, 0x64, 0x0A, 0x80, 0x40, 0x40, // ticks 10, 20
                                0x00, 0xFF, 0x2F, 0x00}),
                         // Twice as fast from tick 10 on, for every track.
                         bytes({0x0A, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00})},
                        {{0, "903c64"}, {1000, "904064"}, {1500, "803c40"}, {1500, "804040"}}}),
    [](const ::testing::TestParamInfo<MidiArrivalCase>& info) { return info.param.name; });

// A header chunk longer than the 6 bytes known here is read as far as they
// go and its rest skipped; a file whose last message lies past the longest run
// plays as far as --seconds asks.
TEST_F(HostCommand, MidiFilesThatPlay) {
    // In a standard MIDI file, byte 7 ends the header chunk's length and the 6-byte header ends at
    // offset 14. Setting the length to 10 and inserting 4 bytes there makes a longer header whose
    // tail must be skipped.
    std::string longHeader = midiFile({kMidiTempo, kMidiNotes});
    longHeader[7] = 10;
    longHeader.insert(14, "\x01\x02\x03\x04");
    // One quarter note a tick at the slowest tempo: 16.8 s a tick.
    const std::string late = midiFile({bytes({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, //
                                              0x00, 0x90, 0x3C, 0x64,                   //
                                              0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x40, //
                                              0x00, 0xFF, 0x2F, 0x00})},
                                      1);
    // args are added after the --midi file, and want gives frames at 48 kHz.
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> args;
        std::vector<MidiLine> want; // frames at 48 kHz
    };
    // The late file's note off lies far beyond the run, so --seconds 1 plays only its first note.
    const Case cases[] = {
        {"long-header.mid",
         longHeader,
         {"--seconds", "3"},
         {{0, "903c64"},
          {24000, "903e64"},
          {48000, "803c40"},
          {72000, "803e40"},
          {72000, "f07e01f7"},
          {120000, "b00764"}}},
        {"late.mid", late, {"--seconds", "1"}, {{0, "903c64"}}},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary) << c.content;
        std::vector<std::string> args = {
            "run", fw_test::probeFilePath(), "Probe Midi", "--midi", path, "--values", "all"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = host(args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(midiOut(r.out, 48000), c.want) << c.name;
    }
}

// Each fault of a MIDI file exits 4 with a message that names the file and
// says what is wrong.
TEST_F(HostCommand, MidiFileFaultsSayWhatIsWrong) {
    const std::string notes = bytes({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00});
    std::string shortHeader = midiFile({notes});
    // A header length of 5 is shorter than the 6 bytes that are read.
    shortHeader[7] = 5;
    // A folder named like a MIDI file, so reading it fails with "Is a directory".
    fs::create_directories(dir / "folder.mid");
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: not written
        const char* why;
    };
    const Case cases[] = {
        {"long-delta.mid",
         midiFile(
             {bytes({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00})}),
         "a delta time is longer than the four bytes a number may take"},
        {"long-length.mid",
         midiFile(
             {bytes({0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00, 0x00, 0xFF, 0x2F, 0x00})}),
         "the length of a meta event is longer than the four bytes a number may take"},
        {"long-sysex.mid",
         midiFile(
             {bytes({0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00})}),
         "the length of a system-exclusive message is longer than the four bytes"},
        {"short-header.mid", shortHeader, "its header is shorter than 6 bytes"},
        // Past the longest run (2^40 frames) at the slowest tempo, one tick
        // a quarter note.
        {"too-late.mid",
         midiFile({[] {
                      std::string t = bytes({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF});
                      for (int k = 0; k < 7; ++k)
                          t += bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64});
                      return t + bytes({0x00, 0xFF, 0x2F, 0x00});
                  }()},
                  1),
         "later than the longest run; give --seconds"},
        {"missing.mid", std::nullopt, "No such file or directory"},
        {"folder.mid", std::nullopt, "Is a directory"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        if (c.content) std::ofstream(path, std::ios::binary) << *c.content;
        const Outcome r = host({"run", fw_test::probeFilePath(), "Probe Midi", "--midi", path});
        // Each fault exits 4 and names the file and the cause. It prints no usage text, since the
        // arguments themselves were valid, and nothing on standard output.
        EXPECT_EQ(r.code, 4) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("usage"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
    // The exact wording, "cannot read MIDI file PATH: CAUSE", is checked once, for the missing
    // file.
    const std::string missing = (dir / "missing.mid").string();
    EXPECT_NE(host({"run", fw_test::probeFilePath(), "Probe Midi", "--midi", missing})
                  .err.find("cannot read MIDI file " + missing + ": No such file or directory"),
              std::string::npos);
}

// A file the user may not read names the system's cause. Root reads whatever
// the permissions say, so the run is nobody's.
TEST_F(HostCommand, AMidiFileTheUserMayNotReadSaysSo) {
    const fs::path open = dir / "open"; // where nobody writes its standard error
    fs::create_directories(open);
    // The others-execute bit on the test folder lets the unprivileged user reach "open" inside it.
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    // "open" is writable by all, so the unprivileged run can write its standard error file there.
    fs::permissions(open, fs::perms::all);
    const std::string locked = (open / "locked.mid").string();
    std::ofstream(locked, std::ios::binary) << midiFile({kMidiTempo, kMidiNotes});
    // No permissions at all, so the read fails with "Permission denied" for a user other than
    // root.
    fs::permissions(locked, fs::perms::none);
    // asUnprivileged answers no value when the run cannot be made as that user, and the test is
    // then skipped.
    const std::optional<int> code = wh_test::asUnprivileged([&] {
        return wh_test::runProgram(WH_HOST_EXE, {"run", probes, "Probe Midi", "--midi", locked},
                                   open)
            .code;
    });
    if (!code) GTEST_SKIP() << "cannot run as the user nobody";
    EXPECT_EQ(*code, 4);
    // The unprivileged run's standard error is read from the file written in "open".
    const std::string err = readWholeFile(open / "stderr");
    EXPECT_NE(err.find("cannot read MIDI file " + locked + ": Permission denied"),
              std::string::npos)
        << err;
}

// A single message must be whole: its length fits its status byte.
TEST_F(HostCommand, MidiEventsAreSingleWholeMessages) {
    struct Case {
        const char* event;
        const char* why; // null: it is sent as it is
    };
    // The status byte fixes how many data bytes a message takes. A system-exclusive message must
    // end with F7 and carry only data bytes below 80. Status bytes with no message of their own
    // are refused.
    const Case cases[] = {
        {"0.1=903C", "a note on (90) takes 2 data bytes, this gives 1"},
        {"0=903C6401", "a note on (90) takes 2 data bytes, this gives 3"},
        {"0=C0", "a program change (C0) takes 1 data byte, this gives 0"},
        {"0=E100", "a pitch bend (E1) takes 2 data bytes, this gives 1"},
        {"0=F201", "a song position (F2) takes 2 data bytes, this gives 1"},
        {"0=F800", "a real-time message (F8) takes 0 data bytes, this gives 1"},
        {"0=3C64", "it begins with 3C, which is no status byte"},
        {"0=903C80", "data byte 80 has its top bit set"},
        {"0=F07E01", "a system-exclusive message ends with F7"},
        {"0=F07E90F7", "data byte 90 has its top bit set"},
        {"0=F7", "status F7 is no message of its own"},
        {"0=F4", "status F4 is no message of its own"},
        {"0=F9", "status F9 is no message of its own"},
        {"0=903C64", nullptr},
        {"0=C005", nullptr},
        {"0=F07E01F7", nullptr},
        {"0=F0F7", nullptr},
        {"0=F10A", nullptr},
        {"0=F6", nullptr},
        {"0=FF", nullptr},
    };
    for (const Case& c : cases) {
        const Outcome r = host({"run", fw_test::probeFilePath(), "Probe Midi", "--midi-event",
                                c.event, "--values", "all"});
        if (!c.why) {
            ASSERT_EQ(r.code, 0) << c.event << ": " << r.err;
            // Dropping "0=" leaves the hex, which must come back in lowercase at frame 0.
            std::string hex = std::string(c.event).substr(2);
            for (char& ch : hex) ch = static_cast<char>(std::tolower(ch));
            EXPECT_EQ(midiOut(r.out, 48000), (std::vector<MidiLine>{{0, hex}})) << c.event;
            continue;
        }
        // A refused event exits 2 and quotes the event, followed by the reason.
        EXPECT_EQ(r.code, 2) << c.event;
        EXPECT_NE(r.err.find(std::string("--midi-event ") + c.event + ": " + c.why),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(HostCommand, BrokenMidiFilesExitWithTheirName) {
    const std::string whole = midiFile({kMidiTempo, kMidiNotes});
    std::string absurd = whole;
    // Byte 21 lies in the first track chunk's length field.
    absurd[21] = '\x7F'; // the first track claims almost 2 GB
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut.mid", whole.substr(0, whole.size() - 9)},
        {"short.mid", whole.substr(0, 10)},
        {"text.mid", "this is no MIDI file at all"},
        {"absurd.mid", absurd},
        {"empty.mid", ""},
        // Nine of the longest delta times: past 2^31 ticks.
        {"ticks.mid", midiFile({[] {
             std::string t;
             for (int k = 0; k < 9; ++k) t += bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64});
             return t + bytes({0x00, 0xFF, 0x2F, 0x00});
         }()})},
        {"endless-sysex.mid", midiFile({bytes({0x00, 0xF0, 0x02, 0x7E, 0x01, // first part
                                               0x10, 0xF7, 0x01, 0x02,       // and no last
                                               0x00, 0xFF, 0x2F, 0x00})})},
        {"sysex-in-sysex.mid", midiFile({bytes({0x00, 0xF0, 0x02, 0x7E, 0x01, // first part
                                                0x10, 0xF0, 0x02, 0x7F, 0xF7, // a new one
                                                0x00, 0xFF, 0x2F, 0x00})})},
        {"no-tempo.mid",
         midiFile({bytes({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00})})}};
    // Each broken file exits 4 with a message that holds "MIDI file" and the path, and prints
    // nothing on standard output.
    for (const auto& [name, content] : cases) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << content;
        const Outcome r = host({"run", fw_test::probeFilePath(), "Probe Midi", "--midi", path});
        EXPECT_EQ(r.code, 4) << name << ": " << r.err;
        EXPECT_NE(r.err.find("MIDI file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
    // An event with no "=", and one at a negative time, are argument errors with exit 2. So is a
    // --midi-event given to Probe Gain.
    EXPECT_EQ(host({"run", fw_test::probeFilePath(), "Probe Midi", "--midi-event", "0.5"}).code, 2);
    EXPECT_EQ(host({"run", fw_test::probeFilePath(), "Probe Midi", "--midi-event", "-1=90"}).code,
              2);
    EXPECT_EQ(
        host({"run", fw_test::probeFilePath(), "Probe Gain", "--midi-event", "0=903C64"}).code, 2);
}

} // namespace
