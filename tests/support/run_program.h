// Runs a program of the build from a test, as a person would from a shell.
#pragma once

#include <cstdio>
#include <string>

namespace wh_test {

// Runs `commandLine` through the shell; answers what it wrote to standard
// output and standard error, and stores its wait status in *status.
inline std::string runProgram(const std::string& commandLine, int* status) {
    std::string out;
    FILE* p = popen((commandLine + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    *status = pclose(p);
    return out;
}

} // namespace wh_test
