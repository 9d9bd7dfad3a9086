// The built brv started without a display, and with a platform that needs
// none: the first ends at once with one line saying what it looks for; the
// second runs as usual until a logout signal closes it, saving its settings.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

struct DisplayCase {
    const char* name;
    std::vector<std::string> environment; // NAME=VALUE added to one without the variables above
    std::vector<std::string> args;
    bool runs; // else it ends at once with exit 1 and one line
};

const DisplayCase kCases[] = {
    {"no display variable", {}, {}, false},
    {"empty display variables", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, {}, false},
    {"a platform given at its last argument without a name", {}, {"-platform"}, false},
    {"offscreen platform from the environment", {"QT_QPA_PLATFORM=offscreen"}, {}, true},
    {"offscreen platform from the command line", {}, {"-platform", "offscreen"}, true},
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the process has a handler for `signal` (its SigCgt mask).
bool catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

class BrvDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(BrvDisplay, EndsWithOneLineOrRuns) {
    const DisplayCase& c = GetParam();
    wh_test::ScratchDir dir("brv-display");
    // A copy, so that the settings file lands in the test's folder.
    const fs::path brv = dir.path() / "brv";
    fs::copy_file(BRV_EXE, brv);
    const fs::path err = dir.path() / "stderr";

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool display = false;
        for (const char* v : kDisplayVariables)
            display |= std::strncmp(*e, v, std::strlen(v)) == 0 && (*e)[std::strlen(v)] == '=';
        if (!display) env.push_back(*e);
    }
    env.insert(env.end(), c.environment.begin(), c.environment.end());
    std::vector<char*> envp, argv{const_cast<char*>(brv.c_str())};
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (c.runs) {
        // Up to its handler of the logout signal, which is set once the toolkit runs.
        for (int i = 0; i < 6000 && !catches(pid, SIGTERM); ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGTERM);
    }
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string said = readAll(err);
    SCOPED_TRACE(said);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (c.runs) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(fs::exists(dir.path() / "brv.ini"));
        return;
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line";
    for (const char* v : kDisplayVariables) EXPECT_NE(said.find(v), std::string::npos) << v;
    EXPECT_FALSE(fs::exists(dir.path() / "brv.ini"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrvDisplay, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

} // namespace
