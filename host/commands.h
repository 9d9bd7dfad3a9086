// The subcommands of wh-host. Each takes the arguments after its name,
// writes its results to `out` and throws HostError (with the exit code and a
// message naming the file, id, pin or value at fault) when it fails.
//
// A new subcommand is a function of this form in a source file of its own,
// added to the wh-host target and to the table in wh_host_main.cpp.
#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace wh_host {

using CommandArgs = std::vector<std::string>;
using CommandFunction = void (*)(const CommandArgs& args, std::ostream& out);

// One line of a command's --help: an option with its value and what it does
// (its values, its default). A line without an option heads a group.
struct OptionHelp {
    const char* option; // "--block FRAMES", or nullptr for a heading
    const char* text;
};

struct CommandEntry {
    const char* name;
    const char* usage; // the arguments after the name
    CommandFunction run;
    const char* summary; // what it does, in a line
    std::span<const OptionHelp> options = {};
};

// wh-host list FILE.whm: "SUBTYPE<TAB>ID" per registration, in factory order.
void listCommand(const CommandArgs& args, std::ostream& out);
// wh-host info FILE.whm: the framework version and information text.
// wh-host info FILE.whm ID: the pins of each registered half of the id, from
// the description.
void infoCommand(const CommandArgs& args, std::ostream& out);
// wh-host run FILE.whm ID [options]: runs one audio module over audio files.
void runCommand(const CommandArgs& args, std::ostream& out);
// wh-host render FILE.whm ID --size WxH [--pin ...] --png OUT.png: draws one
// drawn GUI module into a PNG; the short form of gui.
void renderCommand(const CommandArgs& args, std::ostream& out);
// wh-host gui FILE.whm ID [options] STEP...: drives one GUI module step by
// step and prints what it transmits.
void guiCommand(const CommandArgs& args, std::ostream& out);

// A finite number written whole (no leading or trailing text), as the
// commands' options take them.
inline std::optional<double> parseNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Runs `args` (argv without the program name) against the table; answers
// the exit code, writing errors to `err`. `--help` and `-h` print the usage
// on `out` (after a command's name, its usage and every option it takes),
// `--version` the lines of `version`; no arguments print the usage on `err`.
int runCommandLine(const CommandArgs& args, const CommandEntry* table, size_t entries,
                   const std::string& version, std::ostream& out, std::ostream& err);

} // namespace wh_host
