// Runs a program of the build (wh-host) as a process through the shell, for
// tests that check its exit code, standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wh_test {

struct ProgramOutcome {
    int code; // the exit code; -1 when the program did not exit
    std::string out, err;
};

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string readWholeFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `program` with `args`, in the folder `cd` when one is given; its output
// passes through the files stdout and stderr of `scratch`.
inline ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& scratch, const std::string& cd = "") {
    std::string command = cd.empty() ? "" : "cd " + shellQuote(cd) + " && ";
    command += shellQuote(program);
    for (const std::string& a : args) command += " " + shellQuote(a);
    command += " >" + shellQuote((scratch / "stdout").string()) + " 2>" +
               shellQuote((scratch / "stderr").string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readWholeFile(scratch / "stdout"),
            readWholeFile(scratch / "stderr")};
}

} // namespace wh_test
