#include "output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>
#include <thread>

#include "module_file.h"
#include "terminal.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "mp_text_convert.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wh_host {

// A temporary file that exists now: the signal handler removes what this
// list holds, so its entries change only while the signals are held.
struct PendingOutput {
    std::filesystem::path::string_type name;
    PendingOutput* next = nullptr;
};

namespace {

std::atomic<PendingOutput*> pendingFiles{nullptr};

// The part of the name of a temporary file that makes it unique.
std::string uniqueSuffix() {
    static std::mt19937 generator = [] {
        std::random_device device;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now),
                           static_cast<unsigned>(now >> 32)};
        return std::mt19937(seed);
    }();
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(generator()));
    return text;
}

// The file name of a temporary file beside `target`; a long name is cut so
// that the suffix still fits the folder's limit.
std::string temporaryBeside(const std::string& target) {
    const size_t slash = target.find_last_of(
#if defined(_WIN32)
        "/\\"
#else
        "/"
#endif
    );
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    constexpr size_t KEPT_NAME_BYTES = 200;
    return target.substr(0, nameStart + KEPT_NAME_BYTES) + ".part-" + uniqueSuffix();
}

// Removes every output's temporary file and ends the process with `code`
// after `message`; what standard output holds is written first. Only system
// calls, for a signal handler.
[[noreturn]] void removeOutputsAndExit(int code, const char* message);

#if defined(_WIN32)

std::filesystem::path::string_type nativeName(const std::string& utf8) {
    return wh::wideFromUtf8(utf8);
}
int removeNative(const wchar_t* name) { return _wunlink(name); }
void writeStandardError(const char* text) {
    _write(2, text, static_cast<unsigned>(std::strlen(text)));
}

// Windows holds no signals; its SIGINT handler runs on a thread of its own,
// beside the one that prints, so what is held is not written then.
class SignalsHeld {
public:
    SignalsHeld() {}
    ~SignalsHeld() {}
};

const char* stopMessage(int signal) {
    return signal == SIGINT ? "wh-host: interrupted\n" : "wh-host: terminated\n";
}

extern "C" void stopOnWindowsSignal(int signal) {
    for (PendingOutput* p = pendingFiles.load(); p; p = p->next) removeNative(p->name.c_str());
    writeStandardError(stopMessage(signal));
    _exit(128 + signal);
}

void installHandlers() {
    static const bool installed = [] {
        std::signal(SIGINT, stopOnWindowsSignal);
        std::signal(SIGTERM, stopOnWindowsSignal);
        return true;
    }();
    (void)installed;
}

#else

std::filesystem::path::string_type nativeName(const std::string& utf8) { return utf8; }
int removeNative(const char* name) { return ::unlink(name); }
void writeStandardError(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(2, text, std::strlen(text));
}

constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The stopping signals are taken by one thread only, which waits for them:
// every other thread holds them, from the start, since a thread starts with
// the signals its maker held. That thread hands the stop to the thread that
// set this up (the one that prints and writes the outputs) with a signal of
// its own, which that thread holds while it changes the list of temporary
// files, and which its handler answers by stopping.
sigset_t caughtSignals;         // the stopping signals not ignored at the start
pthread_t stoppingThread;       // where the stop is handled
std::atomic<int> stopSignal{0}; // the stopping signal taken
int handOverSignal() { return SIGRTMIN; }

const char* stopMessage(int signal) {
    return signal == SIGINT ? "wh-host: interrupted\n"
           : signal == SIGTERM ? "wh-host: terminated\n"
                               : "wh-host: hung up\n";
}

extern "C" void stopOnHandOver(int) {
    const int signal = stopSignal.load();
    removeOutputsAndExit(128 + signal, stopMessage(signal));
}

// Holds the hand-over back while the list of temporary files and the files
// themselves change together.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, handOverSignal());
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

void installHandlers() {
    static const bool installed = [] {
        // A reader that went away makes a write fail with EPIPE, which names
        // the output it was, instead of ending the process unheard.
        std::signal(SIGPIPE, SIG_IGN);
        sigemptyset(&caughtSignals);
        for (int s : STOPPING_SIGNALS) {
            struct sigaction before {};
            if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
                sigaddset(&caughtSignals, s); // one that nohup ignores stays ignored
        }
        pthread_sigmask(SIG_BLOCK, &caughtSignals, nullptr);
        stoppingThread = pthread_self();
        struct sigaction action {};
        action.sa_handler = stopOnHandOver;
        sigfillset(&action.sa_mask);
        sigaction(handOverSignal(), &action, nullptr);
        std::thread([] {
            int taken = 0;
            while (sigwait(&caughtSignals, &taken) != 0) {
            }
            stopSignal.store(taken);
            pthread_kill(stoppingThread, handOverSignal());
        }).detach();
        return true;
    }();
    (void)installed;
}

#endif

void removeOutputsAndExit(int code, const char* message) {
    StandardOutput::writeHeldOnStop();
    for (PendingOutput* p = pendingFiles.load(); p; p = p->next) removeNative(p->name.c_str());
    writeStandardError(message);
    _exit(code);
}

void addPending(PendingOutput* p) {
    p->next = pendingFiles.load();
    pendingFiles.store(p);
}

void removePending(PendingOutput* p) {
    if (!p) return;
    if (pendingFiles.load() == p) {
        pendingFiles.store(p->next);
        return;
    }
    for (PendingOutput* q = pendingFiles.load(); q; q = q->next)
        if (q->next == p) {
            q->next = p->next;
            return;
        }
}

#if defined(_WIN32)

int openDirect(const std::string& path) {
    return _wopen(wh::wideFromUtf8(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
int openExclusive(const std::filesystem::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
int closeFile(int descriptor) { return _close(descriptor); }
int writeSome(int descriptor, const char* data, size_t bytes) {
    return _write(descriptor, data, static_cast<unsigned>(std::min<size_t>(bytes, 1u << 30)));
}
bool seekTo(int descriptor, std::int64_t offset) {
    return _lseeki64(descriptor, offset, SEEK_SET) == offset;
}
// The error text of a failed replace.
std::string replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "";
    return std::system_category().message(static_cast<int>(GetLastError()));
}

#else

// The file that a symlink leading nowhere names, to be made.
std::string throughLinks(std::string path) {
    constexpr int MAX_LINKS = 40; // past this, opening says the links loop
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<size_t>(st.st_size) + 64, '\0');
        ssize_t got;
        while ((got = ::readlink(path.c_str(), link.data(), link.size())) >=
               static_cast<ssize_t>(link.size()))
            link.resize(link.size() * 2);
        if (got <= 0) return path;
        link.resize(static_cast<size_t>(got));
        const size_t slash = path.rfind('/');
        path =
            link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return path;
}

int openDirect(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}
int openExclusive(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
}
int closeFile(int descriptor) { return ::close(descriptor); }
ssize_t writeSome(int descriptor, const char* data, size_t bytes) {
    return ::write(descriptor, data, bytes);
}
bool seekTo(int descriptor, std::int64_t offset) {
    return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) == offset;
}
std::string replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return "";
    return std::strerror(errno);
}

#endif

} // namespace

void stopOnSignals() { installHandlers(); }

void stopOnBrokenPipe() {
    const SignalsHeld held; // the stop is this one
    removeOutputsAndExit(1, "wh-host: cannot write standard output: Broken pipe\n");
}

OutputFile::OutputFile(const std::string& path, const std::string& what)
    : path_(path), what_(what) {
    installHandlers();
#if defined(_WIN32)
    std::string target = path;
    struct _stat64 st {};
    const bool exists = _wstat64(wh::wideFromUtf8(path).c_str(), &st) == 0;
    const bool regular = !exists || (st.st_mode & _S_IFREG) != 0;
#else
    std::string target = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) fail(cause(errno));
    const bool regular = !exists || S_ISREG(st.st_mode);
    if (exists && regular) {
        // The file itself, whatever links lead to it, is what is replaced.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        // Renaming over a file the user may not write would get round that.
        if (::access(target.c_str(), W_OK) != 0) fail(cause(errno));
    } else if (!exists) {
        target = throughLinks(path); // a link that leads nowhere yet
    }
#endif
    if (!regular) {
        descriptor_ = openDirect(target);
        if (descriptor_ < 0) fail(cause(errno));
        return;
    }
    target_ = nativeName(target);
    auto pending = std::make_unique<PendingOutput>();
    for (int attempt = 0; descriptor_ < 0; ++attempt) {
        temporary_ = nativeName(temporaryBeside(target));
        const SignalsHeld held;
        descriptor_ = openExclusive(temporary_);
        if (descriptor_ >= 0) {
            pending->name = temporary_.native();
            pending_ = pending.release();
            addPending(pending_);
        } else if (errno != EEXIST || attempt >= 100) {
            const int error = errno;
            temporary_.clear();
            fail(cause(error));
        }
    }
#if !defined(_WIN32)
    if (exists) {
        // As the file it replaces; where its owner cannot be given (not
        // root) the group may still be.
        if (::fchown(descriptor_, st.st_uid, st.st_gid) != 0 &&
            ::fchown(descriptor_, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // it stays ours, in our group
        }
        if (::fchmod(descriptor_, st.st_mode & 07777) != 0) {
            // it keeps the mode it was made with
        }
    }
#endif
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (descriptor_ >= 0) closeFile(descriptor_);
    descriptor_ = -1;
    if (temporary_.empty()) return;
    const SignalsHeld held;
    removeNative(temporary_.c_str());
    forgetTemporary();
}

void OutputFile::forgetTemporary() {
    removePending(pending_);
    delete pending_;
    pending_ = nullptr;
    temporary_.clear();
}

bool OutputFile::write(const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const auto wrote = writeSome(descriptor_, at, bytes);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error_ = wrote < 0 ? errno : ENOSPC;
            return false;
        }
        at += wrote;
        bytes -= static_cast<size_t>(wrote);
    }
    return true;
}

bool OutputFile::seek(std::int64_t offset) {
    if (seekTo(descriptor_, offset)) return true;
    error_ = errno;
    return false;
}

std::string OutputFile::cause(int error) const { return std::strerror(error ? error : error_); }

void OutputFile::fail(const std::string& cause) const {
    throw HostError(EXIT_FILE, "cannot write " + what_ + " " + path_ + ": " + cause);
}

void OutputFile::commit() {
    int error = 0;
#if !defined(_WIN32)
    // On the disk before it replaces anything.
    if (!temporary_.empty() && ::fsync(descriptor_) != 0 && errno != EINVAL) error = errno;
#endif
    if (closeFile(descriptor_) != 0 && !error) error = errno;
    descriptor_ = -1;
    if (error) {
        discard();
        fail(cause(error));
    }
    if (!temporary_.empty()) {
        const SignalsHeld held;
        const std::string failure = replaceFile(temporary_, target_);
        if (!failure.empty()) {
            discard();
            fail(failure);
        }
        forgetTemporary();
    }
    committed_ = true;
}

} // namespace wh_host
