// Delay lines through wh-host when memory runs short: the run stops with
// exit 3 and names the module, the voice and the line it could not have,
// instead of writing silence for the voices that have no line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "../support/scratch_dir.h"

namespace {

const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";

#if defined(__SANITIZE_ADDRESS__)
#define WH_UNDER_ASAN 1
#endif

#ifndef WH_UNDER_ASAN
struct Outcome {
    int code; // -1: it did not exit
    std::string err;
};

// wh-host with `args` in a child whose address space is limited to `limit`
// bytes (0: no limit); standard output thrown away.
Outcome runLimited(const std::vector<std::string>& args, rlim_t limit,
                   const wh_test::ScratchDir& dir) {
    const std::string errPath = (dir / "stderr").string();
    std::vector<std::string> all{WH_HOST_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(120);
        const rlimit l{limit, limit};
        if (limit && setrlimit(RLIMIT_AS, &l) != 0) _exit(121);
        execv(argv[0], argv.data());
        _exit(122);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return {-1, ""};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, wh_test::readWholeFile(errPath)};
}

#endif

TEST(DelayLineMemory, ARunWithoutMemoryForItsLinesSaysSo) {
#ifdef WH_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit leaves";
#else
    // Four lines of 300 s at 48 kHz (55 MiB each) cannot all fit in 160 MB;
    // wh-host itself needs far less.
    constexpr rlim_t kLimit = rlim_t{160} << 20;
    struct Case {
        const char* id;
        std::vector<std::string> options;
        std::string fault; // what stderr says under the limit
    };
    const Case cases[] = {
        {"Tevra-Delay",
         {"--voices", "4", "--pin", "Max Time=300"},
         "no memory for a delay line of 14400001 samples (55 MiB, Max Time 300 s at 48000 Hz); "
         "its output is silent"},
        {"Tevra-All Pass",
         {"--voices", "4", "--pin", "Max Time=300"},
         "no memory for a delay line of 14400001 samples (55 MiB, Max Time 300 s at 48000 Hz); "
         "its output is silent"},
        // A line that grows while the run goes on keeps the one it has.
        {"Tevra-Delay",
         {"--voices", "4", "--pin", "Max Time@0.05=300"},
         "no memory for a delay line of 14400001 samples (55 MiB, Max Time 300 s at 48000 Hz); "
         "it keeps its line of 48001 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.options.back());
        const wh_test::ScratchDir dir;
        const std::string out = (dir / "out.wav").string();
        std::vector<std::string> args{"run", kPack, c.id, "--seconds", "0.1", "--out", out};
        args.insert(args.end(), c.options.begin(), c.options.end());

        const Outcome limited = runLimited(args, kLimit, dir);
        EXPECT_EQ(limited.code, 3) << limited.err;
        EXPECT_NE(limited.err.find("module \"" + std::string(c.id) + "\" voice "),
                  std::string::npos)
            << limited.err;
        EXPECT_NE(limited.err.find(c.fault), std::string::npos) << limited.err;
        // The voice that could not have its line is the last one to try.
        EXPECT_EQ(limited.err.find("voice 0:"), std::string::npos) << limited.err;
        EXPECT_FALSE(std::filesystem::exists(out));

        // With the memory, the same run succeeds and says nothing.
        const Outcome whole = runLimited(args, 0, dir);
        EXPECT_EQ(whole.code, 0) << whole.err;
        EXPECT_EQ(whole.err, "");
        EXPECT_TRUE(std::filesystem::exists(out));
    }
#endif
}

} // namespace
