#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "description.h"
#include "module_file.h"
#include "mp_text_convert.h"

namespace wh_host {

namespace {

const std::string& onlyModuleFile(const CommandArgs& args, const char* command) {
    if (args.size() != 1)
        throw HostError(EXIT_USAGE, std::string(command) + " takes one module file");
    return args[0];
}

} // namespace

void listCommand(const CommandArgs& args, std::ostream& out) {
    const std::string& path = onlyModuleFile(args, "list");
    ModuleFile file(path);
    const Description description = readDescription(descriptionPathFor(path));

    struct Entry {
        wh::int32 subType;
        std::wstring id;
        std::string utf8;
    };
    std::vector<Entry> entries;
    for (const ModuleDescription& m : description.modules) {
        Entry e{m.subType, wh::wideFromUtf8(m.id), m.id};
        // A described id that the factory does not know is no registration.
        void* object = nullptr;
        const wh::int32 result = file.factory()->createInstance2(e.id.c_str(), e.subType, &object);
        if (object) static_cast<wh::IMpUnknown*>(object)->release();
        if (result != wh::MP_NOSUPPORT) entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.subType != b.subType) return a.subType < b.subType;
        return MpIdLess{}(a.id, b.id);
    });
    for (const Entry& e : entries) out << e.subType << '\t' << e.utf8 << '\n';
}

void infoCommand(const CommandArgs& args, std::ostream& out) {
    ModuleFile file(onlyModuleFile(args, "info"));
    wh::int32 version = 0;
    wchar_t text[256] = {};
    file.factory()->getSdkInformation(version, static_cast<wh::int32>(std::size(text)), text);
    text[std::size(text) - 1] = L'\0';
    out << "version " << version << '\n' << wh::utf8FromWide(text) << '\n';
}

int runCommandLine(const CommandArgs& args, const CommandEntry* table, size_t entries,
                   std::ostream& out, std::ostream& err) {
    auto usage = [&]() {
        err << "usage:\n";
        for (size_t i = 0; i < entries; ++i)
            err << "  wh-host " << table[i].name << ' ' << table[i].usage << '\n';
    };
    if (args.empty()) {
        usage();
        return EXIT_USAGE;
    }
    for (size_t i = 0; i < entries; ++i) {
        if (args[0] != table[i].name) continue;
        try {
            table[i].run(CommandArgs(args.begin() + 1, args.end()), out);
            return 0;
        } catch (const HostError& e) {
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
    usage();
    return EXIT_USAGE;
}

} // namespace wh_host
