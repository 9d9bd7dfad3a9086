// What wh-host writes, as a program: a file at --out or --png is replaced only
// by a whole one, links are written through, devices and FIFOs are written in
// place, a stop or a failure leaves nothing behind and names its real cause,
// integer samples clip at full scale, and printing that fails is a failure.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "file_probes.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using wh_test::readWholeFile;
using wh_test::shellQuote;

const std::string kZo = std::string(WH_MODULE_DIR) + "/ZO-Pack.whm";
const std::string kDrawn = std::string(WH_TEST_MODULE_DIR) + "/gui_draw_probe.whm";
const std::string kProbes = std::string(WH_TEST_MODULE_DIR) + "/fw_probes.whm";
const std::string kHost = WH_HOST_COMMAND;
constexpr uid_t kNobody = 65534;

struct Outcome {
    int code; // -1: did not exit
    std::string out, err;
};

class HostOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Others may enter it, so that a test run as another user reaches
        // the files it holds.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }

    // wh-host with `args`; `redirect` is shell text for its standard output
    // (its output is read back when empty). Run without privileges where the
    // test runs as root, so that folder and file permissions hold.
    Outcome host(const std::vector<std::string>& args, bool unprivileged = false,
                 const std::string& redirect = "") {
        std::string command;
        if (unprivileged && ::geteuid() == 0)
            command = "setpriv --reuid=" + std::to_string(kNobody) +
                      " --regid=" + std::to_string(kNobody) + " --clear-groups ";
        command += shellQuote(kHost);
        for (const std::string& a : args) command += " " + shellQuote(a);
        command += " 2>" + shellQuote((dir / "stderr").string()) + " " + redirect;
        int status = -1;
        std::string out = wh_test::readCommandOutput(command, &status);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(out),
                readWholeFile(dir / "stderr")};
    }

    // Temporary files left in `folder`.
    static std::vector<std::string> leftovers(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".wh-save-") != std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    }

    wh_test::ScratchDir scratch{"wh-host-output"};
    fs::path dir = scratch.path();
};

// What `run` writes into the FIFO `fifo` while it runs. The reading end is
// open before `run` starts and read without blocking, so that a writer that
// never opens the FIFO cannot hang the test.
template <typename Run>
std::string readFifoWhile(const fs::path& fifo, Run run) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::string streamed;
    if (fd < 0) return streamed;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            const bool last = done.load();
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                streamed.append(buffer, static_cast<size_t>(got));
            else if (last)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    run();
    done = true;
    reader.join();
    ::close(fd);
    return streamed;
}

// Frames of a whole audio file; -1 when it is not one.
long long audioFrames(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return -1;
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return got == info.frames ? info.frames : -1;
}

// Width and height of a PNG that decodes; {0, 0} when it does not.
std::pair<int, int> pngSize(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::pair<int, int> size{0, 0};
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
        size = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
    cairo_surface_destroy(s);
    return size;
}

struct Writer {
    const char* name;
    std::vector<std::string> args; // OUT stands for the output
    std::string extension;
    std::string pipeExtension; // for a FIFO
    bool (*whole)(const std::string& path);
};

std::vector<std::string> withOutput(std::vector<std::string> args, const std::string& out) {
    for (std::string& a : args)
        if (a == "OUT") a = out;
    return args;
}

const Writer kWriters[] = {
    {"run",
     {"run", kZo, "ZO-Sclip", "--pin", "Signal=0.25", "--seconds", "0.01", "--out", "OUT"},
     ".wav",
     ".au",
     [](const std::string& p) { return audioFrames(p) == 480; }},
    {"render",
     {"render", kDrawn, "Probe Drawn", "--size", "40x30", "--png", "OUT"},
     ".png",
     ".png",
     [](const std::string& p) {
         return pngSize(p) == std::pair{40, 30};
     }},
};

// What stands at the output's name before the run, and what must stand there
// after it.
TEST_F(HostOutput, ReplacesOnlyTheFileAndKeepsWhatStandsAtTheName) {
    const bool root = ::geteuid() == 0;
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const fs::path file = dir / ("file" + w.extension);
        const fs::path link = dir / ("link" + w.extension);
        const fs::path named = dir / "later" / ("named" + w.extension);

        // An existing file: replaced whole, with its mode, owner and group.
        std::ofstream(file) << "old";
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        if (root) {
            ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
        }
        Outcome r = host(withOutput(w.args, file.string()));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(w.whole(file.string()));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, kNobody);
            EXPECT_EQ(st.st_gid, kNobody);
        }

        // A symlink: it stays, and the file it names gets the output.
        std::ofstream(file) << "old";
        fs::create_symlink(file.filename(), link);
        r = host(withOutput(w.args, link.string()));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(w.whole(file.string()));

        // A symlink that leads nowhere yet: the file it names is made.
        fs::create_directories(named.parent_path());
        fs::create_symlink(fs::path("later") / named.filename(), dir / ("ahead" + w.extension));
        r = host(withOutput(w.args, (dir / ("ahead" + w.extension)).string()));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / ("ahead" + w.extension)));
        EXPECT_TRUE(w.whole(named.string()));

        // A FIFO: written into, and still a FIFO after.
        const fs::path fifo = dir / ("fifo" + w.pipeExtension);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string streamed =
            readFifoWhile(fifo, [&] { r = host(withOutput(w.args, fifo.string())); });
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_fifo(fifo));
        std::ofstream(dir / ("streamed" + w.pipeExtension), std::ios::binary) << streamed;
        EXPECT_TRUE(w.whole((dir / ("streamed" + w.pipeExtension)).string()));

        for (const fs::path& folder : {dir, named.parent_path()})
            EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

// A device is written directly: /dev/null takes the output and stays the
// device; /dev/full fails with the system's words for it. Without
// privileges, so that a host that would replace the device cannot.
TEST_F(HostOutput, DevicesAreWrittenDirectly) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const Outcome toNull = host(withOutput(w.args, "/dev/null"), true);
        EXPECT_EQ(toNull.code, 0) << toNull.err;
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        const Outcome toFull = host(withOutput(w.args, "/dev/full"), true);
        EXPECT_EQ(toFull.code, 4);
        EXPECT_NE(toFull.err.find("/dev/full: No space left on device"), std::string::npos)
            << toFull.err;
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

// Failures say what the system said, leave what stood there as it was, and
// leave no temporary file. Run without privileges, so that permissions hold.
TEST_F(HostOutput, FailuresNameTheirCauseAndLeaveNothing) {
    const fs::path readOnly = dir / "read-only";
    const fs::path open = dir / "open";
    fs::create_directories(readOnly);
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    std::ofstream(open / ("kept.wav")) << "old";
    std::ofstream(open / ("kept.png")) << "old";
    fs::permissions(open / "kept.wav", fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(open / "kept.png", fs::perms::owner_read | fs::perms::others_read);
    fs::create_directories(open / "folder.wav");
    fs::create_directories(open / "folder.png");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const struct {
        const char* name;
        fs::path target; // without its extension
        const char* cause;
    } cases[] = {
        {"a read-only folder", readOnly / "new", "Permission denied"},
        {"a read-only file", open / "kept", "Permission denied"},
        {"a folder that is not there", open / "missing" / "new", "No such file or directory"},
        {"a folder at the name", open / "folder", "Is a directory"},
    };
    for (const Writer& w : kWriters)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            const std::string target = c.target.string() + w.extension;
            const Outcome r = host(withOutput(w.args, target), true);
            EXPECT_EQ(r.code, 4) << r.err;
            EXPECT_NE(r.err.find(target + ": " + c.cause), std::string::npos) << r.err;
            EXPECT_EQ(readWholeFile(open / ("kept" + w.extension)), "old");
            EXPECT_TRUE(fs::is_empty(readOnly));
            EXPECT_EQ(leftovers(open), std::vector<std::string>{});
        }

    // A .wav file needs a seekable file: a FIFO refuses it and says so.
    const fs::path fifo = dir / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Outcome r{};
    readFifoWhile(fifo, [&] { r = host(withOutput(kWriters[0].args, fifo.string())); });
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("cannot be written to a pipe"), std::string::npos) << r.err;
}

// A gui command that fails at a later step leaves the pictures of its
// earlier --png steps unwritten too: they are put in place only once every
// step has run.
TEST_F(HostOutput, AFailedStepKeepsEveryEarlierPicture) {
    const fs::path first = dir / "first.png";
    std::ofstream(first) << "old";
    const std::string second = (dir / "missing" / "second.png").string();
    const Outcome r =
        host({"gui", kDrawn, "Probe Drawn", "--png", first.string(), "--png", second});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find(second + ": No such file or directory"), std::string::npos) << r.err;
    EXPECT_TRUE(readWholeFile(first) == "old") << "the first picture was put in place";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// wh-host with `args` as a process of its own, its standard output into
// `out` and its standard error into `err`.
pid_t startHost(const std::vector<std::string>& args, const std::string& err = "/dev/null",
                const std::string& out = "/dev/null") {
    std::vector<char*> argv = {const_cast<char*>(kHost.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(err.c_str(), "w", stderr);
        std::freopen(out.c_str(), "w", stdout);
        ::execv(kHost.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// SIGINT, SIGTERM and SIGHUP while a large output is written: the exit code
// says which, the file at the name is as it was, no temporary file stays; or,
// where the stop came while it was put in place, 0 and the whole new file.
TEST_F(HostOutput, StoppedCommandsLeaveNothingBehind) {
    const std::string big = (dir / "big").string();
    const std::vector<std::string> commands[] = {
        {"render", kDrawn, "Probe Drawn", "--size", "4000x4000", "--png", big + ".png"},
        {"gui", kDrawn, "Probe Drawn", "--size", "4000x4000", "--png", big + ".png"},
        {"run", kZo, "ZO-Sclip", "--pin", "Signal=0.25", "--rate", "10000000", "--seconds", "120",
         "--out", big + ".wav"},
    };
    for (const auto& args : commands)
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(args[0] + " " + std::to_string(signal));
            const std::string target = args.back();
            std::ofstream(target) << "old";
            const std::string err = (dir / "stderr").string();
            const pid_t pid = startHost(args, err);
            ASSERT_GE(pid, 0);
            bool writing = false;
            for (int i = 0; i < 20000 && !writing; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                writing = !leftovers(dir).empty();
            }
            ::kill(pid, signal);
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(writing) << "no temporary file was seen";
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
            if (WEXITSTATUS(status) == 0 && args[0] != "run") {
                EXPECT_EQ(pngSize(target), std::pair(4000, 4000));
                continue;
            }
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
            const char* said = signal == SIGINT    ? "interrupted"
                               : signal == SIGTERM ? "terminated"
                                                   : "hung up";
            EXPECT_NE(readWholeFile(err).find(said), std::string::npos) << readWholeFile(err);
            EXPECT_EQ(readWholeFile(target), "old");
        }
}

// A stop at any time of a short command keeps the rule: 128 + the signal and
// the old file, or 0 and the whole new one; never a temporary file left.
TEST_F(HostOutput, AStopAtAnyTimeKeepsTheRule) {
    for (const Writer& w : kWriters) {
        const std::string target = (dir / ("out" + w.extension)).string();
        const std::vector<std::string> args = withOutput(w.args, target);
        // How long one takes here, to spread the stops over.
        const auto start = std::chrono::steady_clock::now();
        const pid_t first = startHost(args);
        ASSERT_GE(first, 0);
        int status = 0;
        ::waitpid(first, &status, 0);
        const auto took = std::chrono::steady_clock::now() - start;
        int stopped = 0, finished = 0;
        for (int i = 0; i < 40; ++i) {
            SCOPED_TRACE(std::string(w.name) + " stopped after " + std::to_string(i) + "/40");
            std::ofstream(target) << "old";
            const pid_t pid = startHost(args);
            ASSERT_GE(pid, 0);
            std::this_thread::sleep_for(took * i / 40);
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            // Killed before it could take the signal: it had written nothing.
            const bool early = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
            ASSERT_TRUE(WIFEXITED(status) || early) << status;
            EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
            if (!early && WEXITSTATUS(status) == 0) {
                ++finished;
                EXPECT_TRUE(w.whole(target)) << "exit 0 without the whole new file";
            } else {
                ++stopped;
                if (!early) {
                    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
                }
                EXPECT_TRUE(readWholeFile(target) == "old") << "stopped, the file replaced";
            }
        }
        EXPECT_GT(stopped, 0) << w.name << ": no stop was taken";
    }
}

// Two renders into one file at once: both succeed and the file is one of
// the two pictures, whole.
TEST_F(HostOutput, TwoWritersToOneFileBothLeaveAWholeFile) {
    const std::string png = (dir / "shared.png").string();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        pid_t pids[2];
        const char* sizes[2] = {"700x500", "500x700"};
        for (int k = 0; k < 2; ++k) {
            pids[k] =
                startHost({"render", kDrawn, "Probe Drawn", "--size", sizes[k], "--png", png});
            ASSERT_GE(pids[k], 0);
        }
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const auto size = pngSize(png);
        EXPECT_TRUE(size == std::pair(700, 500) || size == std::pair(500, 700))
            << size.first << "x" << size.second;
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
}

// Integer samples beyond full scale clip to it (never wrap to the other
// sign), +1.0 is positive full scale, and a warning counts what was clipped;
// float samples are kept as they are.
TEST_F(HostOutput, IntegerOutputsClipAtFullScale) {
    // Out1..Out4 of ZO-Matrix1x4 are Input times 1, 0.5, -1 and 1.
    const struct {
        const char* format; // empty: the container's own
        const char* extension;
        const char* input;
        std::vector<double> want; // one frame
        const char* warning;      // empty: none
    } cases[] = {
        {"pcm16", ".wav", "1.5", {1, 0.75, -1, 1}, "1440 samples above full scale clipped"},
        {"pcm24", ".wav", "1.5", {1, 0.75, -1, 1}, "1440 samples above full scale clipped"},
        {"pcm32", ".wav", "1.5", {1, 0.75, -1, 1}, "1440 samples above full scale clipped"},
        {"", ".flac", "-3", {-1, -1, 1, -1}, "1920 samples above full scale clipped"},
        {"pcm32", ".wav", "1", {1, 0.5, -1, 1}, ""},
        {"pcm16", ".aiff", "1", {1, 0.5, -1, 1}, ""},
        {"float", ".wav", "1.5", {1.5, 0.75, -1.5, 1.5}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + c.extension + " " + c.input);
        const std::string out = (dir / (std::string("out") + c.extension)).string();
        std::vector<std::string> args = {"run",
                                         kZo,
                                         "ZO-Matrix1x4",
                                         "--pin",
                                         std::string("Input=") + c.input,
                                         "--pin",
                                         "Gain2=0.5",
                                         "--pin",
                                         "Gain3=-1",
                                         "--seconds",
                                         "0.01",
                                         "--out",
                                         out};
        if (*c.format) args.insert(args.end(), {"--format", c.format});
        const Outcome r = host(args);
        ASSERT_EQ(r.code, 0) << r.err;
        if (*c.warning)
            EXPECT_NE(r.err.find(std::string(c.warning) + " in " + out), std::string::npos)
                << r.err;
        else
            EXPECT_EQ(r.err, "");
        SF_INFO info{};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(info.channels, 4);
        std::vector<double> frames(static_cast<size_t>(info.frames) * 4);
        sf_readf_double(f, frames.data(), info.frames);
        sf_close(f);
        ASSERT_EQ(info.frames, 480);
        // Within a step of the format: full scale is one step short of +1.
        const std::string format = c.format;
        const double step = format == "float"   ? 0.0
                            : format == "pcm16" ? 1.0 / 32768
                                                : 1.0 / 8388608;
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_NEAR(frames[i], c.want[i % 4], step)
                << "frame " << i / 4 << " channel " << i % 4;
    }
}

// Printing that fails is a failure: standard output on a full device or
// closed exits 1 with the cause and leaves the output file as it was; what
// is printed never lands in an output file that took the closed descriptor's
// number.
TEST_F(HostOutput, FailedPrintingFailsTheCommand) {
    const std::string png = (dir / "pointer.png").string();
    const std::vector<std::string> printing[] = {
        {"list", kZo},
        {"gui", kDrawn, "Probe Pointer", "--png", png, "--down", "5,5", "--up", "5,5"},
    };
    const struct {
        const char* redirect;
        const char* cause;
    } outputs[] = {
        {">/dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
    };
    for (const auto& args : printing)
        for (const auto& o : outputs) {
            SCOPED_TRACE(args[0] + " " + o.redirect);
            std::ofstream(png) << "old";
            const Outcome r = host(args, false, o.redirect);
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find(std::string("cannot write standard output: ") + o.cause),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(readWholeFile(png) == "old") << "the PNG was replaced";
            EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
        }
    // Nothing printed, nothing failed.
    EXPECT_EQ(host(withOutput(kWriters[0].args, (dir / "o.wav").string()), false, ">&-").code, 0);
}

// The size in bytes of the one temporary file in `folder`; -1 while there is
// none.
long long temporarySize(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".wh-save-") != std::string::npos) {
            std::error_code gone;
            const auto size = fs::file_size(e.path(), gone);
            return gone ? -1 : static_cast<long long>(size);
        }
    return -1;
}

// A stop removes the output's temporary file and writes out what was printed
// before it (it is less than the buffer standard output holds).
TEST_F(HostOutput, AStopWritesOutWhatWasPrinted) {
    const std::string wav = (dir / "long.wav").string();
    const std::string printed = (dir / "values.txt").string();
    const std::vector<std::string> args = {
        "run",   kProbes,        "Probe Gain", "--pin",    "Signal In=0.5", "--pin", "Gain@0.001=2",
        "--pin", "Gain@0.002=3", "--rate",     "10000000", "--seconds",     "120",   "--out",
        wav,     "--values",     "all"};
    const std::string want =
        "0.000000,Peak,0\n0.000000,Peak,0.5\n0.001000,Peak,1\n0.002000,Peak,1.5\n";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t pid = startHost(args, (dir / "stderr").string(), printed);
        ASSERT_GE(pid, 0);
        // Past the last value: more than 0.01 s of mono float samples written.
        bool past = false;
        for (int i = 0; i < 20000 && !past; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            past = temporarySize(dir) > 400000;
        }
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(past) << "the run was not seen writing";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(readWholeFile(printed), want);
        EXPECT_FALSE(fs::exists(wav));
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
}

// A reader of the printed values that goes away (`| head -1`) fails the
// print: exit 1 with the cause at once, the file at the name as it was, no
// temporary file left.
TEST_F(HostOutput, AReaderThatGoesAwayFailsThePrint) {
    const fs::path wav = dir / "kept.wav";
    std::ofstream(wav) << "old";
    // More values than the pipe and the buffer before it hold.
    std::string command = shellQuote(kHost) + " run " + shellQuote(kProbes) +
                          " 'Probe Gain' --pin 'Signal In=0.5' --rate 1000000 --seconds 600";
    for (int i = 1; i <= 6000; ++i)
        command += " --pin Gain@" + std::to_string(i * 1e-5) + "=" + std::to_string(i);
    command += " --out " + shellQuote(wav.string()) + " --values all --json";
    const std::string rc = (dir / "rc").string();
    const std::string err = (dir / "stderr").string();
    // Longer than one argument of the shell may be: a script.
    const fs::path script = dir / "script";
    std::ofstream(script) << "{ " << command << " 2>" << shellQuote(err) << "; echo $? >"
                          << shellQuote(rc) << "; } | head -1\n";
    int status = -1;
    const std::string head =
        wh_test::readCommandOutput("sh " + shellQuote(script.string()), &status);
    EXPECT_EQ(head, "{\"index\":3,\"pin\":\"Peak\",\"value\":0,\"seconds\":0.000000}\n");
    EXPECT_EQ(readWholeFile(rc), "1\n");
    EXPECT_NE(readWholeFile(err).find("cannot write standard output: Broken pipe"),
              std::string::npos)
        << readWholeFile(err);
    EXPECT_EQ(readWholeFile(wav), "old");
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

// The arguments of a run of Probe Gain whose printed values are `pins` JSON
// lines (about 60 bytes each) in the first `pins` * 10 us, and which then
// runs on for `seconds` at 1 MHz.
std::vector<std::string> manyValues(int pins, const std::string& seconds, const std::string& out) {
    std::vector<std::string> args = {"run",    kProbes,    "Probe Gain", "--pin", "Signal In=0.5",
                                     "--rate", "1000000",  "--seconds",  seconds, "--out",
                                     out,      "--values", "all",        "--json"};
    for (int i = 1; i <= pins; ++i) {
        args.push_back("--pin");
        args.push_back("Gain@" + std::to_string(i * 1e-5) + "=" + std::to_string(i));
    }
    return args;
}

// A print that fails stops the command at once, before any output is put in
// place: exit 1 with the cause, the file at the name as it was, no temporary
// file left; also where the failure shows only at the last write (a short
// run, a reader that goes away after the first write).
TEST_F(HostOutput, AFailedPrintStopsAtOnceAndReplacesNothing) {
    const fs::path wav = dir / "keep.wav";
    const struct {
        const char* name;
        int pins;
        const char* seconds;
        const char* redirect;
        const char* cause;
    } cases[] = {
        {"a full disk, all printed at the end", 100, "0.01", ">/dev/full",
         "No space left on device"},
        // Far longer than the test waits for: it must stop at the first write.
        {"a full disk, a long run", 1500, "600", ">/dev/full", "No space left on device"},
        {"a reader gone before the last write", 1500, "2", "| head -1", "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(wav) << "old";
        std::string command = "timeout 60 " + shellQuote(kHost);
        for (const std::string& a : manyValues(c.pins, c.seconds, wav.string()))
            command += " " + shellQuote(a);
        const std::string rc = (dir / "rc").string();
        const std::string err = (dir / "stderr").string();
        const fs::path script = dir / "script"; // longer than one shell argument may be
        std::ofstream(script) << "{ " << command << " 2>" << shellQuote(err) << "; echo $? >"
                              << shellQuote(rc) << "; } " << c.redirect << "\n";
        int status = -1;
        wh_test::readCommandOutput("sh " + shellQuote(script.string()), &status);
        EXPECT_EQ(readWholeFile(rc), "1\n") << "124: still running after the failed write";
        EXPECT_NE(readWholeFile(err).find(std::string("cannot write standard output: ") + c.cause),
                  std::string::npos)
            << readWholeFile(err);
        EXPECT_TRUE(readWholeFile(wav) == "old") << "the file was replaced";
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
}

// Whether the main thread of `pid` waits in a write to standard output.
bool blockedPrinting(pid_t pid) {
    const std::string call = readWholeFile("/proc/" + std::to_string(pid) + "/syscall");
    return call.rfind(std::to_string(SYS_write) + " 0x1 ", 0) == 0;
}

// A stop while standard output is a full pipe whose reader is slow: what was
// printed comes out whole, every line once, and nothing that was held is lost
// (the pipe's 64 KiB and the held 64 KiB, up to the last line end), also when
// the stop comes in the middle of a write the reader has taken a part of.
TEST_F(HostOutput, AStopOnAFullPipeWritesEveryHeldLineOnce) {
    constexpr int kPins = 6000; // about 360 KB of lines
    const std::string reference = (dir / "reference.txt").string();
    {
        const pid_t pid = startHost(manyValues(kPins, "0.07", (dir / "r.wav").string()),
                                    (dir / "stderr").string(), reference);
        ASSERT_GE(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readWholeFile(dir / "stderr");
    }
    const std::string all = readWholeFile(reference);
    ASSERT_GT(all.size(), 300000u);
    const struct {
        int signal;
        size_t readFirst;                   // bytes the reader takes before the stop
        std::chrono::milliseconds thenIdle; // and how long it then leaves the pipe full
    } cases[] = {
        {SIGTERM, 0, std::chrono::milliseconds(1500)},
        {SIGINT, 8192, std::chrono::milliseconds(0)},
        {SIGHUP, 8192, std::chrono::milliseconds(1500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + ", " + std::to_string(c.readFirst));
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const std::vector<std::string> args = manyValues(kPins, "600", (dir / "o.wav").string());
        std::vector<char*> argv = {const_cast<char*>(kHost.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeEnds[1], 1);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            std::freopen("/dev/null", "w", stderr);
            ::execv(kHost.c_str(), argv.data());
            ::_exit(127);
        }
        ASSERT_GE(pid, 0);
        ::close(pipeEnds[1]);
        const auto waitForTheBlock = [&] {
            for (int i = 0; i < 20000 && !blockedPrinting(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        waitForTheBlock();
        std::string got;
        char buffer[65536];
        while (got.size() < c.readFirst) {
            const ssize_t n = ::read(pipeEnds[0], buffer, c.readFirst - got.size());
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // it writes into the room
        waitForTheBlock();
        const bool blocked = blockedPrinting(pid);
        ::kill(pid, c.signal);
        std::this_thread::sleep_for(c.thenIdle);
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<size_t>(n));
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(blocked) << "it was not seen waiting on the full pipe";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        EXPECT_EQ(all.compare(0, got.size(), got), 0) << "not what it printed, in order, once";
        EXPECT_TRUE(!got.empty() && got.back() == '\n') << "the last line is cut";
        EXPECT_GT(got.size(), 2 * 65536u - 200) << "what was held is lost";
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
}

// A stop that comes once the outputs are being put in place is not taken:
// the command ends with 0 and the output whole (here a long copy over the
// old file's bytes, which has a second hard link).
TEST_F(HostOutput, AStopWhileOutputsArePutInPlaceEndsWithSuccess) {
    const fs::path wav = dir / "linked.wav";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(dir / "link.wav");
        std::ofstream(wav) << "old";
        fs::create_hard_link(wav, dir / "link.wav");
        const pid_t pid = startHost({"run", kZo, "ZO-Sclip", "--pin", "Signal=0.25", "--rate",
                                     "10000000", "--seconds", "3", "--out", wav.string()},
                                    (dir / "stderr").string());
        ASSERT_GE(pid, 0);
        // The file at the name changes only once it is put in place.
        bool placing = false;
        for (int i = 0; i < 200000 && !placing; ++i) {
            std::error_code gone;
            placing = fs::file_size(wav, gone) != 3;
            if (!placing) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(placing) << "it was not seen putting the output in place";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << readWholeFile(dir / "stderr");
        EXPECT_EQ(audioFrames(wav.string()), 30000000);
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
    }
}

// An extended attribute's value; empty when the file has none of the name.
std::string attribute(const fs::path& file, const char* name) {
    char value[256];
    const ssize_t got = ::getxattr(file.c_str(), name, value, sizeof value);
    return got > 0 ? std::string(value, static_cast<size_t>(got)) : std::string();
}

// An access ACL as the system stores it: the owner rw, `nobody` r, the
// group r, the mask r, others r.
std::string aclGivingNobodyRead() {
    using namespace wh_test;
    return aclBytes({{AclUserObj, 6, aclNoId},
                     {AclUser, 4, kNobody},
                     {AclGroupObj, 4, aclNoId},
                     {AclMask, 4, aclNoId},
                     {AclOther, 4, aclNoId}});
}

// What a new file in the old one's place would lose stays: hard links and
// another user's ownership (written over the old file's own bytes, also in a
// sticky folder, where the rename is refused), attributes and ACLs; the file
// holds the whole new output.
TEST_F(HostOutput, KeepsWhatANewFileWouldLose) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        bool asRoot;       // needs root to set up another user's file
        bool unprivileged; // wh-host runs as nobody
        bool inPlace;      // the same file after
        mode_t folderMode;
        // Sets up the file `file` (already made, mode 0666); answers a check
        // of what must hold after.
        std::function<std::function<void(const fs::path&)>(const fs::path&)> arrange;
    } cases[] = {
        {"a second hard link", false, false, true, 0755,
         [](const fs::path& file) {
             const fs::path other = file.parent_path() / ("other" + file.extension().string());
             fs::create_hard_link(file, other);
             return std::function<void(const fs::path&)>([other](const fs::path& f) {
                 EXPECT_EQ(readWholeFile(other), readWholeFile(f)) << "the links were split";
             });
         }},
        {"another user's file it may write", true, true, true, 0777,
         [](const fs::path&) {
             return std::function<void(const fs::path&)>([](const fs::path& f) {
                 struct stat st {};
                 ASSERT_EQ(::stat(f.c_str(), &st), 0);
                 EXPECT_EQ(st.st_uid, 0u) << "the owner changed";
                 EXPECT_EQ(st.st_gid, 0u) << "the group changed";
             });
         }},
        {"another user's file in a sticky folder", true, true, true, 01777,
         [](const fs::path&) {
             return std::function<void(const fs::path&)>([](const fs::path& f) {
                 struct stat st {};
                 ASSERT_EQ(::stat(f.c_str(), &st), 0);
                 EXPECT_EQ(st.st_uid, 0u) << "the owner changed";
             });
         }},
        {"an extended attribute and an ACL", false, false, false, 0755,
         [](const fs::path& file) {
             const std::string acl = aclGivingNobodyRead();
             EXPECT_EQ(::setxattr(file.c_str(), "user.note", "kept", 4, 0), 0);
             EXPECT_EQ(
                 ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
             return std::function<void(const fs::path&)>([acl](const fs::path& f) {
                 EXPECT_EQ(attribute(f, "user.note"), "kept");
                 EXPECT_EQ(attribute(f, "system.posix_acl_access"), acl);
             });
         }},
    };
    std::string notRun;
    for (const Writer& w : kWriters)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            if (c.asRoot && !root) {
                notRun += std::string(notRun.empty() ? "" : "; ") + w.name + ", " + c.name;
                continue;
            }
            const fs::path folder = dir / "folder";
            fs::create_directories(folder);
            ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
            const fs::path file = folder / ("out" + w.extension);
            std::ofstream(file) << "old";
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
            const auto check = c.arrange(file);
            struct stat before {};
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            const Outcome r = host(withOutput(w.args, file.string()), c.unprivileged);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(w.whole(file.string()));
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            if (c.inPlace) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
            }
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
            check(file);
            EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
            fs::remove_all(folder);
        }
    if (!notRun.empty()) GTEST_SKIP() << "needs root to make another user's file: " << notRun;
}

// Only one thread takes the stopping signals, one that waits for them: every
// other thread of a render (which starts threads of the font library) holds
// them, so that none can stop the process while the thread that writes the
// output changes its list of temporary files.
TEST_F(HostOutput, OneThreadTakesTheStoppingSignals) {
    constexpr unsigned long long kStopping =
        1ull << (SIGHUP - 1) | 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1);
    constexpr int kWaitForSignal = SYS_rt_sigtimedwait;
    const pid_t pid = startHost({"render", kDrawn, "Probe Drawn", "--size", "8000x8000", "--png",
                                 (dir / "big.png").string()});
    ASSERT_GE(pid, 0);
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    int threads = 0, waiting = 0;
    // Each thread's held signals, once the waiting thread is there (a loaded
    // machine or a sanitizer build takes a while to get that far).
    const auto look = [&](bool check) {
        threads = waiting = 0;
        std::error_code gone;
        for (const auto& task : fs::directory_iterator(tasks, gone)) {
            const std::string status = readWholeFile(task.path() / "status");
            const size_t at = status.find("SigBlk:");
            if (at == std::string::npos) continue; // it ended meanwhile
            const unsigned long long held = std::stoull(status.substr(at + 7), nullptr, 16);
            const int call = std::atoi(readWholeFile(task.path() / "syscall").c_str());
            ++threads;
            if (call == kWaitForSignal && (held & kStopping) == 0) {
                ++waiting;
            } else if (check) {
                EXPECT_EQ(held & kStopping, kStopping) << "thread " << task.path().filename();
            }
        }
    };
    for (int tries = 0; tries < 400; ++tries) {
        look(false);
        if (waiting > 0 || threads == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    look(true);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_GT(threads, 0) << "the render ended before it was seen";
    EXPECT_EQ(waiting, 1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

} // namespace
