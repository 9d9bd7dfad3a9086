// Splits arbitrary bytes at NULs into a command line and parses it.

#include "CmdLineParser.h"
#include "IniText.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::wstring> args;
    std::size_t start = 0;
    // The <= yields a final argument after the last NUL: empty data gives one empty argument, and
    // "a\0" gives "a" and "".
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        args.push_back(utf8ToWideReplacing(bytes.substr(start, end - start)));
        start = end + 1;
    }
    console::CmdLineParser p;
    const int n = p.parse(args);
    // Parsing must consume every argument and keep names and values paired.
    if (n != static_cast<int>(args.size()) || p.optionNames.size() != p.optionValues.size())
        __builtin_trap();
    for (const auto& name : p.optionNames) {
        std::size_t index = 0;
        // Every parsed name must be found again at an index inside the list.
        if (!p.findOption(name, index) || index >= p.optionNames.size()) __builtin_trap();
        (void)p.getFloat(name, 1.0f);
    }
    return 0;
}
