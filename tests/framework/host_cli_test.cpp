// wh-host as a new user meets it, run as a program: help, versions, the pins
// of a module, and ids that the module file does not describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "probe_support.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using Outcome = wh_test::ProgramOutcome;

// Runs the built wh-host program the way a new user meets it. Each test starts it through
// runProgram with arguments and a fresh scratch folder, then compares exit code, standard output
// and standard error. expanded replaces a "$P" argument with the probe module file's path. The
// cases cover help text and where it goes, the version line against the framework version that
// info reports, pin tables from a module file's description, and the suggestions given for an id
// the file does not describe.
class HostCli : public ::testing::Test {
protected:
    Outcome host(const std::vector<std::string>& args) {
        return wh_test::runProgram(WH_HOST_EXE, args, dir.path());
    }

    // Arguments with $P for the probe module file.
    std::vector<std::string> expanded(const std::vector<std::string>& args) const {
        std::vector<std::string> out;
        // Only an argument that is exactly "$P" is replaced. Any other text is passed through
        // unchanged.
        for (const std::string& a : args) out.push_back(a == "$P" ? probes : a);
        return out;
    }

    const std::string probes = fw_test::probeFilePath();
    const wh_test::ScratchDir dir{"wh-host-cli"};
};

// code is the expected exit code. startsWith must open the printed text, and mustContain must
// appear anywhere in it.
struct HelpCase {
    std::vector<std::string> args;
    int code;
    bool onStdout;           // where the usage goes; nothing goes to the other stream
    std::string startsWith;  // of what is printed
    std::string mustContain; // somewhere in it
};

TEST_F(HostCli, HelpGoesToStandardOutputAndAMissingCommandToStandardError) {
    // The three command lines the general usage must hold.
    const std::string all =
        "  wh-host list FILE.whm\n  wh-host info FILE.whm [ID]\n"
        "  wh-host run FILE.whm ID ";
    const HelpCase cases[] = {
        {{"--help"}, 0, true, "usage: wh-host COMMAND", all},
        {{"-h"}, 0, true, "usage: wh-host COMMAND", all},
        {{}, 2, false, "usage: wh-host COMMAND", all},
        {{"run", "--help"},
         0,
         true,
         "wh-host run: ",
         "\nusage: wh-host run FILE.whm ID [--in FILE]"},
        {{"list", "-h"}, 0, true, "wh-host list: ", "\nusage: wh-host list FILE.whm\n"},
        {{"gui", "$P", "Probe Gain", "--size", "10x10", "--help"},
         0,
         true,
         "wh-host gui: ",
         "steps: --pin"},
        // Help wins over what is wrong with the rest, and loads nothing.
        {{"info", "/no/such.whm", "-h"}, 0, true, "wh-host info: ", "usage: wh-host info"},
        {{"bogus", "--help"}, 2, false, "wh-host: unknown command bogus", all},
    };
    // Every case checks that the help goes to one stream and that the other stream stays empty.
    for (const HelpCase& c : cases) {
        const Outcome r = host(expanded(c.args));
        const std::string& shown = c.onStdout ? r.out : r.err;
        const std::string& other = c.onStdout ? r.err : r.out;
        EXPECT_EQ(r.code, c.code) << c.startsWith << ": " << r.err;
        // rfind(…, 0) == 0 tests for a prefix.
        EXPECT_EQ(shown.rfind(c.startsWith, 0), 0u) << shown;
        EXPECT_NE(shown.find(c.mustContain), std::string::npos) << shown;
        EXPECT_EQ(other, "") << c.startsWith;
    }
}

// The framework number is taken from the first line of info, "version N", and must reappear in the
// second line of --version.
TEST_F(HostCli, VersionNamesTheProjectAndTheFrameworkTheModuleFilesCarry) {
    const Outcome info = host({"info", probes});
    ASSERT_EQ(info.code, 0) << info.err;
    const std::string framework = info.out.substr(0, info.out.find('\n')); // "version N"
    const Outcome r = host({"--version"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // "wh-host MAJOR.MINOR.PATCH", then the framework's line.
    const size_t end = r.out.find('\n');
    ASSERT_NE(end, std::string::npos) << r.out;
    const std::string project = r.out.substr(0, end);
    ASSERT_EQ(project.rfind("wh-host ", 0), 0u) << r.out;
    // 8 is the length of "wh-host ", so number holds only the version number.
    const std::string number = project.substr(8);
    // Exactly two dots and nothing but digits and dots, so three numbers.
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
    // framework.substr(8) drops "version ", leaving the number after "module framework ".
    EXPECT_EQ(r.out.substr(end + 1), "module framework " + framework.substr(8) + "\n") << r.out;
}

// The whole table is compared, so column widths, the order of the pins, how defaults are quoted
// and the choices column all count.
TEST_F(HostCli, InfoWithAnIdListsEveryPinFromTheDescription) {
    const Outcome r = host({"info", probes, "Probe Log"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Probe Log, sub-type 0 (audio)\n"
              "  index  name        direction  type   default  choices\n"
              "  0      Signal In   in         audio  0\n"
              "  1      Signal Out  out        audio  0\n"
              "  2      Float In    in         float  0.5\n"
              "  3      Int In      in         int    3\n"
              "  4      Bool In     in         bool   true\n"
              "  5      Text In     in         text   \"abc\"\n"
              "  6      Blob In     in         blob   \"\"\n"
              "  7      MIDI In     in         midi\n"
              "  8      Float Out   out        float  0\n"
              "  9      Int Out     out        int    0\n"
              "  10     Bool Out    out        bool   false\n"
              "  11     Text Out    out        text   \"\"\n"
              "  12     Blob Out    out        blob   \"\"\n"
              "  13     MIDI Out    out        midi\n"
              "  14     Command     in         int    0        None=0,Sleep,Wake,Alternative "
              "block,Main block,Output stop,Output start,Reset sleep\n");
    EXPECT_EQ(r.err, "");
}

// The description is read from the .json file next to the .whm file of the same name. Copying the
// module under a new name therefore lets the test give it its own description.
TEST_F(HostCli, InfoShowsEveryRegisteredHalfAndEscapesWhatADescriptionHolds) {
    // The probe file under another description: an id with two described
    // halves of which the factory makes one, names and texts with line
    // breaks and wide characters, ids given out of order.
    fs::copy_file(probes, dir / "own.whm");
    std::ofstream(dir / "own.json") << R"({ "modules": [
        { "id": "Probe Pass", "subtype": 2, "pins": [ { "name": "x", "type": "int", "direction": "in" } ] },
        { "id": "Probe Pass", "pins": [
            { "id": 7, "name": "Größe\nzwei", "type": "text", "direction": "in", "default": "a\tb" },
            { "id": 3, "name": "Ton", "type": "float", "direction": "out", "default": -0.25,
              "choices": "leise=0,laut=1" } ] },
        { "id": "Probe Ghost", "pins": [] } ] })";
    const std::string own = (dir / "own.whm").string();
    // Only the sub-type 0 half is printed, since the factory makes no sub-type 2 "Probe Pass".
    // Pins keep the order they are described in, 7 before 3. The line break and tab come out as \n
    // and \t, and the name column widens to fit the escaped name.
    Outcome r = host({"info", own, "Probe Pass"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Probe Pass, sub-type 0 (audio)\n"
              "  index  name         direction  type   default  choices\n"
              "  7      Größe\\nzwei  in         text   \"a\\tb\"\n"
              "  3      Ton          out        float  -0.25    leise=0,laut=1\n");

    // An id that is described but that the factory does not register exits 3 and prints nothing on
    // standard output.
    r = host({"info", own, "Probe Ghost"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("registers no module \"Probe Ghost\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// what is the part of the message that names the missing module. closest is how the suggestions
// are listed.
struct UnknownIdCase {
    std::vector<std::string> args;
    std::string what;    // what standard error says is missing
    std::string closest; // the suggestions as they are listed
};

// The cases cover a misspelled id, a fragment contained in several ids, an id one character off, a
// 5000-character id, an id near nothing, and an id described for another kind of module. Each
// exits 3 and points to the list command.
TEST_F(HostCli, AnUndescribedIdNamesTheClosestIdsAndTheListCommand) {
    const UnknownIdCase cases[] = {
        {{"run", "$P", "probe gian"},
         "describes no audio module \"probe gian\"",
         "; the closest: \"Probe Gain\", "},
        // Ids that hold what was typed come first.
        {{"run", "$P", "Throw"},
         "describes no audio module \"Throw\"",
         "; the closest: \"Probe Throw\", \"Probe Throw Host\", \"Probe Throws Error\";"},
        {{"info", "$P", "Probe Alloc2"},
         "describes no module \"Probe Alloc2\"",
         "; the closest: \"Probe Alloc\", "},
        // Nothing near: no ids named, the list command still.
        {{"run", "$P", std::string(5000, 'x')}, "describes no audio module \"xxxx", "...\"; `"},
        {{"run", "$P", "Loudness"}, "describes no audio module \"Loudness\"", "\"; `"},
        // The id is there, but not as what the command drives.
        {{"gui", "$P", "Probe Gain"},
         "describes no GUI module of sub-type 2 \"Probe Gain\" (it describes that id as an "
         "audio module)",
         ""},
    };
    for (const UnknownIdCase& c : cases) {
        const Outcome r = host(expanded(c.args));
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_EQ(r.out, "");
        // The message names the module file's path, then what it lacks.
        EXPECT_NE(r.err.find("module file " + probes + " " + c.what), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.closest), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("`wh-host list " + probes + "` lists every id"), std::string::npos)
            << r.err;
        // The 5000-character id is shortened with "..." so the whole message stays under 600
        // bytes.
        EXPECT_LT(r.err.size(), 600u) << "a long id is cut: " << r.err.substr(0, 200);
    }
}

} // namespace
