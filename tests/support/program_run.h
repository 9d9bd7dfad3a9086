// Runs a program of the build (wh-host) as a process through the shell, for
// tests that check its exit code, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h> // environ

#include <cstdio>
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

// Runs `commandLine` through the shell; answers what it wrote to standard
// output and stores its wait status in *status.
inline std::string readCommandOutput(const std::string& commandLine, int* status) {
    std::string out;
    FILE* p = popen(commandLine.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}

// `commandLine` as a person types it in a shell; answers its standard output
// and standard error together.
inline std::string runProgram(const std::string& commandLine, int* status) {
    return readCommandOutput(commandLine + " 2>&1", status);
}

// `program` with `args`, in the folder `cd` when one is given; its standard
// error passes through the file stderr of `scratch`.
inline ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& scratch, const std::string& cd = "") {
    std::string command = cd.empty() ? "" : "cd " + shellQuote(cd) + " && ";
    command += shellQuote(program);
    for (const std::string& a : args) command += " " + shellQuote(a);
    command += " 2>" + shellQuote((scratch / "stderr").string());
    int status = -1;
    std::string out = readCommandOutput(command, &status);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(out),
            readWholeFile(scratch / "stderr")};
}

// Runs `args` (the program's path first) without a shell, its standard
// output thrown away, to its end; true when it exits 0. *usage, when given,
// gets what it used (its peak resident set in ru_maxrss).
inline bool runQuietly(const std::vector<std::string>& args, rusage* usage = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    rusage used{};
    if (wait4(pid, &status, 0, &used) != pid) return false;
    if (usage) *usage = used;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace wh_test
