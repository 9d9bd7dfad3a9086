// What wh-host takes on its command line, run as a program over the probe
// module file: pin values within a pin's choices, each pin once, the closest
// pins named for a misspelled one, and a --help that lists every option.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "probe_support.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

using Outcome = wh_test::ProgramOutcome;
using Args = std::vector<std::string>;

class HostOptions : public ::testing::Test {
protected:
    Outcome host(const Args& args) { return wh_test::runProgram(WH_HOST_EXE, args, dir.path()); }

    // The probe module file beside a description in which `pin` of `id`
    // lists `choices`.
    std::string probesWithChoices(const std::string& id, const std::string& pin,
                                  const std::string& choices) {
        std::ifstream in(std::string(WH_TEST_MODULE_DIR) + "/fw_probes.json");
        nlohmann::json description = nlohmann::json::parse(in);
        for (auto& m : description["modules"])
            if (m["id"] == id)
                for (auto& p : m["pins"])
                    if (p["name"] == pin) p["choices"] = choices;
        std::filesystem::copy_file(probes, dir / "own.whm",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(dir / "own.json") << description.dump();
        return (dir / "own.whm").string();
    }

    const std::string probes = fw_test::probeFilePath();
    wh_test::ScratchDir dir{"wh-host-options"};
};

struct ChoiceCase {
    std::string id, pin, choices; // the list the description gives the pin
    std::string value;
    bool taken;
    std::string listed; // the choices as the refusal names them
};

TEST_F(HostOptions, APinWithChoicesTakesOnlyThoseAndTheRefusalNamesThem) {
    const ChoiceCase cases[] = {
        {"Probe Alloc", "Bytes", "a,b=5,c", "5", true, ""},
        {"Probe Alloc", "Bytes", "a,b=5,c", "6", true, ""},
        {"Probe Alloc", "Bytes", "a,b=5,c", "1", false, "takes one of 0 (a), 5 (b), 6 (c)"},
        // Blanks around a name go; its value counts on from the one before.
        {"Probe Alloc", "Bytes", " x = 3 ,y", "4", true, ""},
        {"Probe Alloc", "Bytes", " x = 3 ,y", "0", false, "takes one of 3 (x), 4 (y)"},
        // A separator carries a value but is no choice.
        {"Probe Alloc", "Bytes", "----,x=2", "2", true, ""},
        {"Probe Alloc", "Bytes", "----,x=2", "0", false, "takes one of 2 (x)"},
        {"Probe Alloc", "Bytes", "range 3,6", "6", true, ""},
        {"Probe Alloc", "Bytes", "range 3,6", "7", false, "takes one of 3 to 6"},
        {"Probe Gain", "Gain", "quiet=0,loud=1", "1", true, ""},
        {"Probe Gain", "Gain", "quiet=0,loud=1", "0.5", false, "takes one of 0 (quiet), 1 (loud)"},
        // A pin set at a time is held to its choices too.
        {"Probe Alloc", "Bytes@0.01", "a,b", "2", false, "takes one of 0 (a), 1 (b)"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.pin + " " + c.choices + " " + c.value);
        const std::string file =
            probesWithChoices(c.id, c.pin.substr(0, c.pin.find('@')), c.choices);
        const Outcome r =
            host({"run", file, c.id, "--seconds", "0.02", "--pin", c.pin + "=" + c.value});
        if (c.taken) {
            EXPECT_EQ(r.code, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("--pin " + c.pin + "=" + c.value + ": pin " +
                             c.pin.substr(0, c.pin.find('@')) + " " + c.listed + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The probe's own description: its command pin lists eight.
    const Outcome r = host({"run", probes, "Probe Log", "--pin", "Command=99"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("pin Command takes one of 0 (None), 1 (Sleep), "), std::string::npos)
        << r.err;
}

struct RepeatCase {
    Args pins; // each after --pin
    int code;
    std::string message;
};

TEST_F(HostOptions, APinGivenTwiceForOneTimeIsRefused) {
    const RepeatCase cases[] = {
        {{"Gain=1", "Gain=5"},
         2,
         "--pin Gain is given twice for one time: pin Gain is set by --pin Gain=1 already "
         "(NAME@SECONDS=VALUE sets a value at a later time)"},
        // By name and by index, or with the time written out, it is one pin.
        {{"Gain=1", "1=5"}, 2, "--pin 1 is given twice for one time: pin Gain is set"},
        {{"Gain=1", "Gain@0=5"}, 2, "is given twice for one time: pin Gain is set by --pin Gain=1"},
        {{"Gain@0.01=1", "1@0.01=5"}, 2, "is given twice for one time"},
        // Values at different times, and different pins, are what --pin is for.
        {{"Gain=1", "Gain@0.01=5"}, 0, ""},
        {{"Gain=1", "Signal In=0.5"}, 0, ""},
    };
    for (const RepeatCase& c : cases) {
        Args args = {"run", probes, "Probe Gain", "--seconds", "0.02"};
        for (const std::string& p : c.pins) args.insert(args.end(), {"--pin", p});
        const Outcome r = host(args);
        EXPECT_EQ(r.code, c.code) << c.pins.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The probe module file with a GUI module of its own described: Probe Face,
// sub-type 2, a Choice with choices and a Label. render and gui refuse what
// they refuse before they create it, which the probes cannot.
std::string withGuiFace(const std::filesystem::path& dir, const std::string& probes) {
    std::ifstream in(std::string(WH_TEST_MODULE_DIR) + "/fw_probes.json");
    nlohmann::json description = nlohmann::json::parse(in);
    description["modules"].push_back(nlohmann::json::parse(R"({"id": "Probe Face", "subtype": 2,
        "pins": [{"name": "Choice", "type": "int", "direction": "in", "default": 0,
                  "choices": "Off,On"},
                 {"name": "Label", "type": "text", "direction": "in", "default": ""}]})"));
    std::filesystem::copy_file(probes, dir / "face.whm",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dir / "face.json") << description.dump();
    return (dir / "face.whm").string();
}

struct PictureCase {
    std::string command;
    Args pins; // each after --pin
    bool refused;
    std::string message;
};

// render sets every pin for its one picture: a pin given twice there, by
// name or by index, is refused as in run for one frame. gui's steps each
// have a time of their own, so a later step may set a pin again.
TEST_F(HostOptions, RenderTakesEachPinOnceAndGuiStepsMaySetOneAgain) {
    const std::string face = withGuiFace(dir.path(), probes);
    const PictureCase cases[] = {
        {"render",
         {"Choice=1", "0=0"},
         true,
         "wh-host render: --pin 0 is given twice for one time: pin Choice is set by --pin "
         "Choice=1 already\n"},
        {"render", {"Label=a", "Label=b"}, true, "--pin Label is given twice for one time"},
        {"render", {"Choice=1", "Label=b"}, false, ""},
        {"gui", {"Choice=1", "0=0"}, false, ""},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.command + " " + c.pins.front() + " " + c.pins.back());
        // --seconds: an audio half runs once the pins are taken, and stops
        // there, as the file describes none.
        Args args = {c.command, face, "Probe Face", "--size", "9x9", "--seconds", "0.01"};
        for (const std::string& p : c.pins) args.insert(args.end(), {"--pin", p});
        args.insert(args.end(), {"--png", (dir.path() / "face.png").string()});
        const Outcome r = host(args);
        if (c.refused) {
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.code, 3) << r.err;
            EXPECT_NE(r.err.find("describes no audio module \"Probe Face\""), std::string::npos)
                << r.err;
        }
    }
}

struct MessageCase {
    const char* name;
    Args args;
    int code;
    std::string said;
};

TEST_F(HostOptions, RefusalsNameTheOptionAndWhatWouldWork) {
    const std::string face = withGuiFace(dir.path(), probes);
    std::filesystem::copy_file(probes, dir.path() / "bare.whm");
    const std::string bare = (dir.path() / "bare.whm").string();
    const MessageCase cases[] = {
        {"a value that is no number, of a pin with choices",
         {"run", probes, "Probe Log", "--pin", "Command=Sleep"},
         2,
         "--pin Command: \"Sleep\" is no int value for pin Command, which takes one of 0 (None), "
         "1 (Sleep), 2 (Wake)"},
        {"the same in gui",
         {"gui", face, "Probe Face", "--pin", "Choice=On"},
         2,
         "\"On\" is no int value for pin Choice, which takes one of 0 (Off), 1 (On)\n"},
        {"a value that is no number, of a pin without choices",
         {"run", probes, "Probe Gain", "--pin", "Gain=loud"},
         2,
         "\"loud\" is no float value for pin Gain\n"},
        {"a GUI id of the other sub-type",
         {"gui", face, "Probe Face", "--subtype", "1"},
         3,
         "(it describes that id as a GUI module of sub-type 2; wh-host gui --subtype 2 drives it)"},
        {"a single message into a module without MIDI",
         {"run", probes, "Probe Gain", "--midi-event", "0=903C64"},
         2,
         "--midi-event: module Probe Gain has no MIDI input"},
        {"a module file without its description",
         {"list", bare},
         3,
         "cannot read module description " + (dir.path() / "bare.json").string() +
             ": No such file or directory\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = host(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

struct UnknownPinCase {
    std::string target;
    std::string closest; // as listed; empty: no pin is near
};

TEST_F(HostOptions, AMisspelledPinNamesTheClosestPinsThatTakeAValue) {
    const UnknownPinCase cases[] = {
        {"Flaot In", "; the closest: \"Float In\";"},
        {"int in", "; the closest: \"Int In\";"},
        {"Flaot In@0.5", "; the closest: \"Float In\";"},
        // Names that hold what was typed come first.
        {"Command ", "; the closest: \"Command\";"},
        // The outputs take no value, so none is offered.
        {"Flot Out", ""},
        {"Zzzzzzzz", ""},
        // An index names no pin by its letters.
        {"77", ""},
    };
    for (const UnknownPinCase& c : cases) {
        const Outcome r =
            host({"run", probes, "Probe Log", "--seconds", "0.02", "--pin", c.target + "=1"});
        EXPECT_EQ(r.code, 2) << c.target;
        const std::string head =
            "--pin " + c.target + ": module Probe Log has no pin of that name or index";
        const size_t at = r.err.find(head);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string rest = r.err.substr(at + head.size());
        if (c.closest.empty())
            EXPECT_EQ(rest.find("the closest"), std::string::npos) << r.err;
        else
            EXPECT_EQ(rest.rfind(c.closest, 0), 0u) << r.err;
        EXPECT_NE(rest.find("`wh-host info FILE.whm \"Probe Log\"` lists every pin"),
                  std::string::npos)
            << r.err;
    }
}

// The options a --help lists: the first word of every line that starts with
// two blanks and a "--".
std::set<std::string> listedOptions(const std::string& help) {
    std::set<std::string> options;
    for (size_t begin = 0; begin < help.size();) {
        const size_t end = std::min(help.find('\n', begin), help.size());
        const std::string line = help.substr(begin, end - begin);
        if (line.rfind("  --", 0) == 0) options.insert(line.substr(2, line.find(' ', 2) - 2));
        begin = end + 1;
    }
    return options;
}

// Every "--word" of the usage lines.
std::set<std::string> usageOptions(const std::string& help) {
    std::set<std::string> options;
    const size_t usage = help.find("usage:");
    const size_t end = help.find("\noptions:");
    const std::string text = help.substr(usage, end - usage);
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        const size_t stop = text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        options.insert(text.substr(at, stop - at));
    }
    return options;
}

struct HelpCase {
    std::string command;
    std::vector<std::string> mustSay; // words of the lines that say what values an option takes
};

TEST_F(HostOptions, EachCommandsHelpGivesEveryOptionALineThatTheCommandTakes) {
    const HelpCase cases[] = {
        {"run",
         {"--format F", "float", "double", "pcm16", "pcm24", "pcm32", "--values last|all",
          "last (default)", "all: SECONDS,NAME,VALUE", "--block FRAMES", "1 to 65536"}},
#ifndef _WIN32
        {"gui", {"--dialogs modal|later", "--wait MS"}},
        {"render", {"--size WxH", "(required)"}},
#endif
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome help = host({c.command, "--help"});
        ASSERT_EQ(help.code, 0) << help.err;
        const std::set<std::string> listed = listedOptions(help.out);
        for (const std::string& option : usageOptions(help.out))
            EXPECT_EQ(listed.count(option), 1u) << option << " has no line:\n" << help.out;
        // Wrapped lines read on as one.
        std::string flowing;
        for (const char ch : help.out)
            if (!(std::isspace(static_cast<unsigned char>(ch)) && !flowing.empty() &&
                  flowing.back() == ' '))
                flowing += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
        for (const std::string& words : c.mustSay)
            EXPECT_NE(flowing.find(words), std::string::npos) << words << ":\n" << help.out;
        // What the help lists, the command knows: it may want a value, or
        // the module file and id, but does not call it unknown.
        for (const std::string& option : listed) {
            const Outcome r = host({c.command, option});
            EXPECT_EQ(r.code, 2) << option;
            EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << option << ": " << r.err;
        }
    }
}

} // namespace
