// Tevra-Midi Monitor seen from outside: wh-host run plays a Standard MIDI
// File into it and prints its two log texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi_files.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

using wh_test::bytes;

// Fixture that runs the host program on one song and returns its outcome; every test gets its own
// scratch directory, so the fixed file name song.mid never collides between tests.
class MonitorRun : public ::testing::Test {
protected:
    // Writes the song, then runs the pack's monitor with --midi pointing at it; extra arguments
    // such as --seconds or --pin are appended after the file path.
    wh_test::ProgramOutcome run(const std::string& song, std::vector<std::string> extra = {}) {
        const std::string path = (scratch / "song.mid").string();
        // The ofstream is a temporary, so it flushes and closes at the end of this statement,
        // before the program reads the file.
        std::ofstream(path, std::ios::binary) << song;
        std::vector<std::string> args = {"run", std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm",
                                         "Tevra-Midi Monitor", "--midi", path};
        args.insert(args.end(), extra.begin(), extra.end());
        // The scratch directory is also the working directory of the run, so nothing the program
        // writes lands outside it.
        return wh_test::runProgram(WH_HOST_EXE, args, scratch.path());
    }

    const wh_test::ScratchDir scratch;
};

// 120 bpm, 96 ticks a quarter note: 48 ticks are 0.25 s.
const std::string kSong = bytes({0x30, 0x90, 0x3D, 0x64,             // note on 61, velocity 100
                                 0x30, 0xB0, 0x07, 0x64,             // volume 100
                                 0x30, 0xE0, 0x00, 0x40,             // bend centre
                                 0x30, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, // sysex
                                 0x30, 0x80, 0x3D, 0x40,             // note off
                                 0x00, 0xFF, 0x2F, 0x00});

TEST_F(MonitorRun, PrintsTheLogsOfAMidiFile) {
    // Each message in kSong is 48 ticks, or 0.25 s, after the one before, so the song ends at 1.25
    // s, within the two seconds asked for.
    const auto r = run(wh_test::midiFile({kSong}), {"--seconds", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Lines=  01   Note ON      C# 3   100   (61),"
              "  01   Controller      7   100   (Volume),"
              "  01   Pitch Bender          0   (0.0000),"
              " Sys   Exclusive      f0    7e    7f    f7,"
              "  01   Note OFF     C# 3    64   (61),\n"
              "LineTypes=Note,Control,Bender,System,Note,\n");
}

TEST_F(MonitorRun, PinsSetTheFiltersAndTheBound) {
    // ShowNotes=false drops both note lines, leaving Control, Bender and System; MaxLines=2 then
    // keeps the newest two, Bender and System.
    const auto r = run(wh_test::midiFile({kSong}),
                       {"--seconds", "2", "--pin", "MaxLines=2", "--pin", "ShowNotes=false"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Lines=  01   Pitch Bender          0   (0.0000),"
              " Sys   Exclusive      f0    7e    7f    f7,\n"
              "LineTypes=Bender,System,\n");
}

// Messages at time 0 come after the first pin values (whose change empties
// the logs) and the graph start; a note on at clock 0 is marked ambiguous.
struct TimeZeroCase {
    const char* name;
    // An empty track leaves out --midi entirely, so that case is fed by --midi-event alone.
    std::string track; // played with --midi when not empty
    std::vector<std::string> events;
    std::string lines, types;
};

// Lets gtest print a failing parameter by its case name instead of by its raw fields.
void PrintTo(const TimeZeroCase& c, std::ostream* os) { *os << c.name; }

// Inherits MonitorRun only for its scratch directory; the test builds its own arguments because
// --midi is optional here.
class MessagesAtTimeZero : public MonitorRun, public ::testing::WithParamInterface<TimeZeroCase> {};

TEST_P(MessagesAtTimeZero, AreAllKept) {
    const TimeZeroCase& c = GetParam();
    std::vector<std::string> args = {"run", std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm",
                                     "Tevra-Midi Monitor"};
    if (!c.track.empty()) {
        const std::string path = (scratch / "song.mid").string();
        std::ofstream(path, std::ios::binary) << wh_test::midiFile({c.track});
        args.insert(args.end(), {"--midi", path});
    }
    // Each event is "seconds=hex bytes"; "0=C005" is program 5 on channel 1, which the monitor
    // shows as Prog Change 6.
    for (const std::string& e : c.events) args.insert(args.end(), {"--midi-event", e});
    const auto r = wh_test::runProgram(WH_HOST_EXE, args, scratch.path());
    ASSERT_EQ(r.code, 0) << r.err;
    // Both logs come back on one line each, with every entry followed by a comma.
    EXPECT_EQ(r.out, "Lines=" + c.lines + "\nLineTypes=" + c.types + "\n");
}

// FileMessages expects program 7 on channel 2 as Prog Change 8, then the note on at clock 0 with
// the ambiguity mark; FileThenSingleMessages checks that a time-0 --midi-event is logged after the
// file's time-0 controller.
INSTANTIATE_TEST_SUITE_P(
    Monitor, MessagesAtTimeZero,
    ::testing::Values(
        TimeZeroCase{"SingleMessages",
                     "",
                     {"0=C005", "0.1=903C64"},
                     "  01   Prog Change           6,  01   Note ON      C  3   100   (60),",
                     "Other,Note,"},
        TimeZeroCase{"FileMessages",
                     bytes({0x00, 0xC1, 0x07, 0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x40, 0x00,
                            0xFF, 0x2F, 0x00}),
                     {},
                     "  02   Prog Change           8,"
                     "  01   AMBIGUOUS !!!Note ON      C  3   100   (60),"
                     "  01   Note OFF     C  3    64   (60),",
                     "Other,Note,Note,"},
        TimeZeroCase{"FileThenSingleMessages",
                     bytes({0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}),
                     {"0=F8"},
                     "  01   Controller      7   100   (Volume), Sys   Clock          F8,",
                     "Control,System,"}),
    [](const ::testing::TestParamInfo<TimeZeroCase>& info) { return info.param.name; });

} // namespace
