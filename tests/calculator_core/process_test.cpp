// The settings path and the command line as a started program sees them.

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs `program` with `args` (argv[0] = program) and returns its standard output lines.
std::vector<std::string> run(const std::string& program, const std::vector<std::string>& args) {
    // Child's standard output goes to the pipe's write end; the parent reads the read end.
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    // Both original pipe descriptors are closed in the child so that only the duplicate on
    // descriptor 1 holds the write end open.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        // argv[0] is the program path, then args, then the null terminator execv requires; execv
        // takes non-const pointers.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    // Ends only at end of file, which needs every write end closed; the parent has already closed
    // its own.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A nonzero exit, such as 127 when execv failed, fails the test, but the lines read are still
    // returned.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> lines;
    // Only lines ended by '\n' are kept; a last unterminated piece is dropped.
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

struct ProbeCase {
    const char* name;
    std::string programName; // the copy's file name
    std::vector<std::string> args;
    // The first two lines are built by the test from the copy's path.
    std::vector<std::string> expected; // the lines after "ini:" and the program's own "arg:"
};

// A repeated option is listed twice but read from its first value. Bytes that are not UTF-8 become
// U+FFFD, so the tempo reads 0. "-tempo" without a value lists an empty value and reads 0 instead
// of the default -1.
const ProbeCase probeCases[] = {
    {"options and parameters",
     "brv",
     {"a", "--tempo=98.5", "-freq:2", "b c"},
     {"arg:a", "arg:--tempo=98.5", "arg:-freq:2", "arg:b c", "opt:tempo=98.5", "opt:freq=2",
      "tempo:98.5"}},
    {"repeated option reads the first",
     "brv",
     {"/tempo:90", "--tempo=140"},
     {"arg:/tempo:90", "arg:--tempo=140", "opt:tempo=90", "opt:tempo=140", "tempo:90"}},
    {"bytes that are not UTF-8 are replaced",
     "brv",
     {"--tempo=\xFF"
      "1",
      "\xC3\xA9"},
     {"arg:--tempo=\xEF\xBF\xBD"
      "1",
      "arg:\xC3\xA9",
      "opt:tempo=\xEF\xBF\xBD"
      "1",
      "tempo:0"}},
    {"program file with an extension", "brv.exe", {}, {"tempo:-1"}},
    {"dotted folder", "v1.6/brv", {"-tempo"}, {"arg:-tempo", "opt:tempo=", "tempo:0"}},
};

class StartedProgram : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(StartedProgram, SeesItsOwnSettingsPathAndArguments) {
    const ProbeCase& c = GetParam();
    testsupport::ScratchDir dir;
    // The probe is copied to the case's name so the settings path it reports depends on that name.
    const fs::path copy = dir / c.programName;
    fs::create_directories(copy.parent_path());
    fs::copy_file(EXE_PROBE, copy);
    const auto lines = run(copy.string(), c.args);

    // replace_extension follows the same rule the program must: "brv" and "brv.exe" both give
    // "brv.ini", and "v1.6/brv" gives "v1.6/brv.ini".
    std::vector<std::string> expected{"ini:" + fs::path(copy).replace_extension(".ini").string(),
                                      "arg:" + copy.string()};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartedProgram, ::testing::ValuesIn(probeCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(StartedProgram, ReplacedProgramFileKeepsItsSettingsPath) {
    testsupport::ScratchDir dir;
    const fs::path copy = dir / "brv";
    fs::copy_file(EXE_PROBE, copy);
    // The probe deletes its file before asking for the settings path; the path is still built from
    // the name it was started with.
    const auto lines = run(copy.string(), {"--delete-self"});
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(lines[0], "ini:" + copy.string() + ".ini");
}

} // namespace
