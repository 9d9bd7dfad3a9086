#pragma once
// Command-line parser of the calculator: splits the process's arguments into
// parameters and named options ("--name=value", "-name:value", "/name").
// [ui] Used on the user-interface thread only.

#include <cstddef>
#include <string>
#include <vector>

namespace console {

class CmdLineParser {
public:
    // Every argument in order, the program path first.
    std::vector<std::wstring> arguments;
    // The arguments after the first that are not options.
    std::vector<std::wstring> parameters;
    // Name and value of every option, in command-line order; always the same length.
    std::vector<std::wstring> optionNames;
    std::vector<std::wstring> optionValues;

    // Parses the process's command line at once.
    CmdLineParser();

    // Reads the process's command line anew; returns the number of arguments
    // (0, with every list empty, when the command line cannot be had).
    int parse();
    // The same rules over a given argument list (the program path first).
    int parse(const std::vector<std::wstring>& args);

    static bool isOption(const std::wstring& arg);
    static void splitOption(const std::wstring& arg, std::wstring& name, std::wstring& value);

    // Index of the n-th option (0 = first) named exactly `name`; false (index 0) when absent.
    bool findOption(const std::wstring& name, std::size_t& index, std::size_t n = 0) const;
    // The first option of that name read as a number (0 when its value does not read),
    // or the default when the option is absent.
    float getFloat(const std::wstring& name, float defaultValue) const;

    // Records the arguments main() received; parse() reads these. Without them it
    // reads the kernel's copy of the command line.
    static void setProcessArguments(int argc, const char* const* argv);
};

} // namespace console
