// wh-host render: the short form of wh-host gui for one picture: pins set,
// then one drawing pass into a PNG.
#include "commands.h"
#include "description.h"
#include "module_file.h"
#include "option_checks.h"

namespace wh_host {

namespace {

// Every pin is set for the one picture: a pin given twice, by name or by
// index, would lose its first value. What else is wrong with the file, the
// id or a pin, gui says in its own order.
void requireEachPinOnce(const CommandArgs& positional, const std::vector<std::string>& pins) {
    if (positional.size() != 2 || pins.size() < 2) return;
    Description description;
    const ModuleDescription* m = nullptr;
    try {
        description = readDescription(descriptionPathFor(positional[0]));
        m = &describedModule(description, positional[0], positional[1], wh::SUB_TYPE_GUI2);
    } catch (const HostError&) {
        return;
    }
    PinsGiven given;
    for (const std::string& option : pins)
        if (const PinDescription* pin = m->pinByNameOrIndex(option.substr(0, option.find('='))))
            given.add(*pin, 0, option);
}

} // namespace

void renderCommand(const CommandArgs& args, std::ostream& out) {
    // What render takes; each takes a value.
    static const char* const OPTIONS[] = {"--size", "--pin",     "--png",       "--skin",
                                          "--menu", "--dialog",  "--in",        "--midi",
                                          "--rate", "--seconds", "--audio-pin", "--channel"};
    CommandArgs gui, positional;
    std::vector<std::string> pins;
    std::string png;
    bool sized = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || a[0] != '-') {
            gui.push_back(a);
            positional.push_back(a);
            continue;
        }
        bool known = false;
        for (const char* name : OPTIONS) known = known || a == name;
        if (!known) throw HostError(EXIT_USAGE, "unknown option " + a);
        if (i + 1 >= args.size()) throw HostError(EXIT_USAGE, a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--png") {
            if (!png.empty()) throw HostError(EXIT_USAGE, "--png given twice");
            if (v.empty()) throw HostError(EXIT_USAGE, "--png needs a file name");
            png = v;
            continue;
        }
        if (a == "--pin") pins.push_back(v);
        sized = sized || a == "--size";
        gui.push_back(a);
        gui.push_back(v);
    }
    if (!sized) throw HostError(EXIT_USAGE, "--size is required");
    if (png.empty()) throw HostError(EXIT_USAGE, "--png is required");
    requireEachPinOnce(positional, pins);
    // The picture comes after every pin, wherever --png stood.
    gui.push_back("--png");
    gui.push_back(png);
    guiCommand(gui, out);
}

} // namespace wh_host
