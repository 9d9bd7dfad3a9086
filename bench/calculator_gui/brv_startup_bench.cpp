// Start-up of the calculator: the time from a new process to its first shown
// main window, and the resident memory then (goals: under 300 ms and 60 MB;
// with a list of 10 000 note lengths well under a second). Each measured start
// is a fresh process that runs brv's own start-up: the application object,
// both forms from their settings, the main window shown and exposed. The
// argument is the number of note lengths in the settings file beside the
// program (0: no file, the default list). Without a display it runs on the
// offscreen platform.
#include "CmdLineParser.h"
#include "MainForm.h"
#include "OptionsForm.h"
#include "vcl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kChildFlag = "--startup-child";
std::string selfPath;

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// The child: brv's start-up up to the first exposed window; then it reports
// its resident memory through the pipe and ends.
int runChild(int fd, int argc, char** argv) {
    console::CmdLineParser::setProcessArguments(argc, argv);
    vcl::TApplication application(argc, argv);
    vcl::Application->setTitle(L"Brivanta");
    vcl::Application->CreateForm(frmMain);
    vcl::Application->CreateForm(frmOptions);
    frmMain->Show();
    QElapsedTimer limit;
    limit.start();
    while (!(frmMain->widget()->windowHandle() && frmMain->widget()->windowHandle()->isExposed()) &&
           limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double rss = residentMegabytes();
    const bool ok = write(fd, &rss, sizeof rss) == static_cast<ssize_t>(sizeof rss);
    close(fd);
    return ok ? 0 : 1;
}

// The settings file the started program reads: `lines` note lengths.
bool writeSettings(int lines) {
    const std::string path = selfPath + ".ini";
    std::remove(path.c_str());
    if (lines == 0) return true;
    std::ofstream out(path, std::ios::binary);
    out << "[NoteLengths]\n";
    char line[64];
    for (int n = 1; n <= lines; ++n) {
        std::snprintf(line, sizeof line, "%02d=\"1/%d\"\n", n, n % 128 + 1);
        out << line;
    }
    return static_cast<bool>(out.flush());
}

void BM_ProcessStartToShownWindow(benchmark::State& state) {
    if (!writeSettings(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    double rssSum = 0;
    double cpuSum = 0; // ms of processor time of the whole child, start to end
    int starts = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const auto begin = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // The child never closes its window, so it writes no settings.
            execl(selfPath.c_str(), selfPath.c_str(), kChildFlag, fd.c_str(), "-tempo=98.5",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        double rss = -1;
        const bool got = read(fds[0], &rss, sizeof rss) == static_cast<ssize_t>(sizeof rss);
        const auto end = std::chrono::steady_clock::now();
        close(fds[0]);
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        cpuSum += usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
                  usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
        if (!got) {
            writeSettings(0);
            state.SkipWithError("the started program reported nothing");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        rssSum += rss;
        ++starts;
    }
    state.counters["rss_MB"] = starts ? rssSum / starts : 0;
    // Wall time suffers from a loaded machine; processor time much less.
    state.counters["cpu_ms"] = starts ? cpuSum / starts : 0;
    writeSettings(0);
}
BENCHMARK(BM_ProcessStartToShownWindow)
    ->Arg(0)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc >= 3 && std::strcmp(argv[1], kChildFlag) == 0) {
        const int fd = std::atoi(argv[2]);
        // The program sees its own name and the options after the pipe.
        argv[2] = argv[0];
        return runChild(fd, argc - 2, argv + 2);
    }
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 1;
    selfPath.assign(path, static_cast<size_t>(n));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
