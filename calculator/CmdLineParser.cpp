/*
 * Splits a command line into the parser's lists. parse() without arguments takes what
 * setProcessArguments recorded or, failing that, the platform's command line, widens each argument
 * with utf8ToWideReplacing and passes them to parse(args). That overload keeps every argument,
 * leaves the first unclassified and splits each option into a name and a value. findOption and
 * getFloat then search the two parallel option lists by exact, case-sensitive name.
 */
#include "CmdLineParser.h"

#include "IniText.h"
#include "platform/Platform.h"

namespace console {

namespace {

struct RecordedArguments {
    bool present = false;
    std::vector<std::string> args;
};

RecordedArguments& recorded() {
    static RecordedArguments r;
    return r;
}

bool startsWithDoubleDash(const std::wstring& arg) {
    return arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-';
}

} // namespace

CmdLineParser::CmdLineParser() { parse(); }

void CmdLineParser::setProcessArguments(int argc, const char* const* argv) {
    RecordedArguments& r = recorded();
    r.args.clear();
    // A null argv records nothing and leaves parse to fall back; a null entry stops the copy
    // early.
    r.present = argv != nullptr;
    for (int i = 0; r.present && i < argc && argv[i] != nullptr; ++i) r.args.emplace_back(argv[i]);
}

int CmdLineParser::parse() {
    std::vector<std::string> narrow;
    if (recorded().present) {
        narrow = recorded().args;
    } else if (!platform::commandLine(narrow)) {
        // On failure every list ends up empty and parse returns 0.
        narrow.clear();
    }
    std::vector<std::wstring> wide;
    wide.reserve(narrow.size());
    for (const auto& a : narrow) wide.push_back(utf8ToWideReplacing(a));
    return parse(wide);
}

int CmdLineParser::parse(const std::vector<std::wstring>& args) {
    arguments.clear();
    parameters.clear();
    optionNames.clear();
    optionValues.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        arguments.push_back(args[i]);
        if (i == 0) continue;
        if (isOption(args[i])) {
            std::wstring name, value;
            splitOption(args[i], name, value);
            optionNames.push_back(std::move(name));
            optionValues.push_back(std::move(value));
        } else {
            parameters.push_back(args[i]);
        }
    }
    return static_cast<int>(arguments.size());
}

bool CmdLineParser::isOption(const std::wstring& arg) {
    if (arg.empty()) return false;
    // A lone "-" or "/" counts as an option with an empty name.
    return startsWithDoubleDash(arg) || arg[0] == L'-' || arg[0] == L'/';
}

void CmdLineParser::splitOption(const std::wstring& arg, std::wstring& name, std::wstring& value) {
    if (startsWithDoubleDash(arg))
        name = arg.substr(2);
    else if (!arg.empty() && (arg[0] == L'-' || arg[0] == L'/'))
        name = arg.substr(1);
    else
        name = arg;
    // '=' is searched before ':', so "-a=b:c" gives name "a" and value "b:c"; "/x:1" gives "x" and
    // "1".
    std::size_t at = name.find(L'=');
    if (at == std::wstring::npos) at = name.find(L':');
    if (at == std::wstring::npos) {
        value.clear();
        return;
    }
    value = name.substr(at + 1);
    name.erase(at);
}

bool CmdLineParser::findOption(const std::wstring& name, std::size_t& index, std::size_t n) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < optionNames.size(); ++i) {
        // count counts the matches, so n = 1 returns the second option of that name.
        if (optionNames[i] == name && count++ == n) {
            index = i;
            return true;
        }
    }
    index = 0;
    return false;
}

float CmdLineParser::getFloat(const std::wstring& name, float defaultValue) const {
    std::size_t index = 0;
    if (findOption(name, index, 0) && index < optionValues.size())
        return readFloat(optionValues[index]);
    return defaultValue;
}

} // namespace console
