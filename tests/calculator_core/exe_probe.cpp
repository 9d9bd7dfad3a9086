// A small program for the tests: prints its settings path and what the command
// line parser reads from its own process, one item a line. With the first
// argument "--delete-self" it removes its own program file first.

#include "CmdLineParser.h"
#include "Fileutils.h"
#include "IniText.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
void put(const char* tag, const std::wstring& text) {
    std::string bytes;
    wideToUtf8(text, bytes);
    std::printf("%s%s\n", tag, bytes.c_str());
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--delete-self") == 0)
        std::filesystem::remove(std::filesystem::canonical("/proc/self/exe"));
    put("ini:", exePathWithExtension(L"ini"));
    console::CmdLineParser parser; // nothing recorded: the kernel's copy of the arguments
    for (const auto& a : parser.arguments) put("arg:", a);
    for (std::size_t i = 0; i < parser.optionNames.size(); ++i)
        put("opt:", parser.optionNames[i] + L"=" + parser.optionValues[i]);
    std::printf("tempo:%g\n", static_cast<double>(parser.getFloat(L"tempo", -1.0f)));
    return 0;
}
