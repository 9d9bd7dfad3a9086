/*
 * Implements the list and info commands and the dispatcher that runs any command from a table.
 * Both commands open the module file and read the description beside it. They keep only the
 * described modules for which the factory answers something other than MP_NOSUPPORT. list prints
 * each kept module as its sub-type, a tab and its id. info prints the factory's SDK version and
 * text or, given an id, a padded pin table for each registered sub-type of it. runCommandLine
 * picks an entry by the first argument and turns a thrown error into a message and an exit code.
 */
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "description.h"
#include "module_file.h"
#include "mp_text_convert.h"
#include "value_print.h"

namespace wh_host {

namespace {

// Any count other than one is a usage error; the returned reference points into args.
const std::string& onlyModuleFile(const CommandArgs& args, const char* command) {
    if (args.size() != 1)
        throw HostError(EXIT_USAGE, std::string(command) + " takes one module file");
    return args[0];
}

// Whether the factory makes the described half: a described id that the
// factory does not know is no registration.
bool registered(const ModuleFile& file, const ModuleDescription& m) {
    const std::wstring id = wh::wideFromUtf8(m.id);
    void* object = nullptr;
    // The instance only tests the id and is released at once. Any answer but MP_NOSUPPORT, a
    // failing one included, counts as registered.
    const wh::int32 result = file.factory()->createInstance2(id.c_str(), m.subType, &object);
    if (object) static_cast<wh::IMpUnknown*>(object)->release();
    return result != wh::MP_NOSUPPORT;
}

// Characters, not bytes, so that columns of UTF-8 names line up.
size_t shownWidth(const std::string& s) {
    size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): the two bytes C3 A9 of
    // an accented letter count as one.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A pin's default as --pin takes it, on one line; texts quoted so that an
// empty one shows.
std::string shownDefault(const PinDescription& pin) {
    // MIDI pins show no default. An empty blob shows as a quoted empty string, so its cell is not
    // blank.
    switch (pin.type) {
    case PinType::Midi: return "";
    case PinType::Text: return "\"" + escapeText(formatPinValue(pin.type, pin.defaultBytes)) + "\"";
    case PinType::Blob:
        return pin.defaultBytes.empty() ? "\"\"" : formatPinValue(pin.type, pin.defaultBytes);
    default: return formatPinValue(pin.type, pin.defaultBytes);
    }
}

void printPins(const ModuleDescription& m, std::ostream& out) {
    out << escapeText(m.id) << ", sub-type " << m.subType
        << (m.subType == wh::SUB_TYPE_AUDIO ? " (audio)" : " (GUI)") << '\n';
    // A unit column only for a module whose description gives one.
    const bool units = std::any_of(m.pins.begin(), m.pins.end(),
                                   [](const PinDescription& p) { return !p.unit.empty(); });
    // Columns are appended in the same order to the heading and to every pin row, so column c of
    // each row shares widths[c].
    std::vector<std::vector<std::string>> rows = {
        {"index", "name", "direction", "type", "default"}};
    if (units) rows[0].push_back("unit");
    rows[0].push_back("choices");
    for (const PinDescription& p : m.pins) {
        rows.push_back({std::to_string(p.id), escapeText(p.name), p.output ? "out" : "in",
                        pinTypeName(p.type), shownDefault(p)});
        if (units) rows.back().push_back(escapeText(p.unit));
        rows.back().push_back(escapeText(p.choices));
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], shownWidth(row[c]));
    for (const auto& row : rows) {
        // Each cell is padded to its column width with one blank on either side, so columns stand
        // at least two blanks apart; trailing blanks are then cut from the line.
        std::string line = " ";
        for (size_t c = 0; c < row.size(); ++c)
            line += " " + row[c] + std::string(widths[c] - shownWidth(row[c]), ' ') + " ";
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }
}

void printPinsOf(const std::string& path, const std::string& id, std::ostream& out) {
    ModuleFile file(path);
    const Description description = readDescription(descriptionPathFor(path));
    std::vector<const ModuleDescription*> halves;
    bool described = false;
    for (const ModuleDescription& m : description.modules) {
        // Several description entries may carry the id, and each one is kept only if the factory
        // registers it.
        if (m.id != id) continue;
        described = true;
        if (registered(file, m)) halves.push_back(&m);
    }
    if (!described) throwUndescribedModule(description, path, id, std::nullopt);
    // An id that is described but registered under no sub-type is a module error rather than a
    // missing description.
    if (halves.empty())
        throw HostError(EXIT_MODULE, "module file " + path + " registers no module \"" +
                                         escapeText(id) + "\" (only " + descriptionPathFor(path) +
                                         " describes it)");
    std::sort(halves.begin(), halves.end(),
              [](const ModuleDescription* a, const ModuleDescription* b) {
                  return a->subType < b->subType;
              });
    for (size_t i = 0; i < halves.size(); ++i) {
        if (i) out << '\n';
        printPins(*halves[i], out);
    }
}

// One option a line, its text in a column of its own and wrapped at blanks
// to the width of the usage; an option too long for the column puts its
// text on the next line.
void printOptions(std::span<const OptionHelp> options, std::ostream& out) {
    // An entry with no option is a heading, printed as its text and a colon. An option longer than
    // 24 characters would leave fewer than two blanks before the text column, so it takes a line
    // of its own.
    constexpr size_t COLUMN = 28, WIDTH = 100;
    for (const OptionHelp& o : options) {
        if (!o.option) {
            out << o.text << ":\n";
            continue;
        }
        std::string line = std::string("  ") + o.option;
        if (line.size() + 2 > COLUMN) {
            out << line << '\n';
            line.clear();
        }
        line.resize(COLUMN, ' ');
        std::string_view text = o.text;
        // Wraps at the last blank at or before the width. A 90-character text that starts at
        // column 28 is split at its last blank within the first 72 characters. With no such blank,
        // or only one at its start, the rest goes out on one line past the width.
        while (line.size() + text.size() > WIDTH) {
            const size_t blank = text.rfind(' ', WIDTH - line.size());
            if (blank == text.npos || blank == 0) break;
            out << line << text.substr(0, blank) << '\n';
            line.assign(COLUMN, ' ');
            text.remove_prefix(blank + 1);
        }
        out << line << text << '\n';
    }
}

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

} // namespace

void listCommand(const CommandArgs& args, std::ostream& out) {
    const std::string& path = onlyModuleFile(args, "list");
    ModuleFile file(path);
    const Description description = readDescription(descriptionPathFor(path));

    // The wide id orders the entries through MpIdLess; the UTF-8 id is the one that gets printed.
    struct Entry {
        wh::int32 subType;
        std::wstring id;
        std::string utf8;
    };
    std::vector<Entry> entries;
    for (const ModuleDescription& m : description.modules)
        if (registered(file, m)) entries.push_back({m.subType, wh::wideFromUtf8(m.id), m.id});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.subType != b.subType) return a.subType < b.subType;
        return MpIdLess{}(a.id, b.id);
    });
    for (const Entry& e : entries) out << e.subType << '\t' << e.utf8 << '\n';
}

void infoCommand(const CommandArgs& args, std::ostream& out) {
    if (args.size() == 2) return printPinsOf(args[0], args[1], out);
    if (args.size() != 1)
        throw HostError(EXIT_USAGE, "info takes one module file and at most one module id");
    ModuleFile file(args[0]);
    wh::int32 version = 0;
    // The buffer is zeroed, and its last element is then set to the terminator, so the printed
    // text ends inside the buffer whatever the factory wrote.
    wchar_t text[256] = {};
    file.factory()->getSdkInformation(version, static_cast<wh::int32>(std::size(text)), text);
    text[std::size(text) - 1] = L'\0';
    out << "version " << version << '\n' << wh::utf8FromWide(text) << '\n';
}

int runCommandLine(const CommandArgs& args, const CommandEntry* table, size_t entries,
                   const std::string& version, std::ostream& out, std::ostream& err) {
    auto usage = [&](std::ostream& to) {
        to << "usage: wh-host COMMAND ARGUMENTS (wh-host COMMAND --help for one command,\n"
              "       wh-host --version for the versions)\n";
        for (size_t i = 0; i < entries; ++i)
            to << "  wh-host " << table[i].name << ' ' << table[i].usage << '\n';
    };
    // No arguments is a usage error. Help asked for first goes to out with exit 0, and --version
    // prints the given text as it stands, with no newline added.
    if (args.empty()) {
        usage(err);
        return EXIT_USAGE;
    }
    if (asksForHelp(args[0])) {
        usage(out);
        return 0;
    }
    if (args[0] == "--version") {
        out << version;
        return 0;
    }
    for (size_t i = 0; i < entries; ++i) {
        if (args[0] != table[i].name) continue;
        const CommandArgs rest(args.begin() + 1, args.end());
        // A help flag anywhere among a command's arguments prints its help instead of running it.
        if (std::any_of(rest.begin(), rest.end(), asksForHelp)) {
            out << "wh-host " << table[i].name << ": " << table[i].summary << '\n'
                << "usage: wh-host " << table[i].name << ' ' << table[i].usage << '\n';
            printOptions(table[i].options, out);
            return 0;
        }
        try {
            table[i].run(rest, out);
            return 0;
        } catch (const HostError& e) {
            // out is flushed first so that whatever the command printed comes before the error
            // message. A usage error also repeats the command's usage line.
            out.flush();
            err << "wh-host " << table[i].name << ": " << e.what() << '\n';
            if (e.exitCode() == EXIT_USAGE)
                err << "usage: wh-host " << table[i].name << ' ' << table[i].usage << '\n';
            return e.exitCode();
        } catch (const std::exception& e) {
            err << "wh-host " << table[i].name << ": " << e.what() << '\n';
            return 1;
        }
    }
    err << "wh-host: unknown command " << args[0] << '\n';
    usage(err);
    return EXIT_USAGE;
}

} // namespace wh_host
