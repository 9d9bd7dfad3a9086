#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

#include "module_file.h"
#include "safe_save.h"
#include "terminal.h"

#if defined(_WIN32)
#include <io.h>

#include "mp_text_convert.h"
#else
#include <pthread.h>
#include <signal.h>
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
    return signal == SIGINT    ? "wh-host: interrupted\n"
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

} // namespace

void stopOnSignals() { installHandlers(); }

void stopOnBrokenPipe() {
    const SignalsHeld held; // the stop is this one
    removeOutputsAndExit(1, "wh-host: cannot write standard output: Broken pipe\n");
}

OutputFile::OutputFile(const std::string& path, const std::string& what)
    : path_(path), what_(what) {
    installHandlers();
    wh_safe_save::Options options;
    options.allowDevices = true; // `--out /dev/null`, a pipe
    options.systemTemporaryFolder = true;
    // A stop waits while a temporary file is made and not yet in the list,
    // and while one is put in place (a copy over the old bytes must not
    // stop halfway).
    const SignalsHeld held;
    save_ = std::make_unique<wh_safe_save::StreamingSave>(
        path, options, [this](const std::string& temporary, bool exists) {
            const SignalsHeld held;
            if (exists) {
                auto entry = std::make_unique<PendingOutput>();
                entry->name = nativeName(temporary);
                pending_.push_back(entry.get());
                addPending(entry.release());
            } else {
                forget(nativeName(temporary));
            }
        });
    const wh_safe_save::Outcome started = save_->started();
    if (!started.stored()) fail(wh_safe_save::describe(started.error));
    descriptor_ = save_->descriptor();
}

OutputFile::~OutputFile() {
    const SignalsHeld held;
    if (!committed_) save_->discard();
    while (!pending_.empty()) forget(pending_.back()->name);
}

void OutputFile::forget(const std::filesystem::path::string_type& temporary) {
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i]->name != temporary) continue;
        removePending(pending_[i]);
        delete pending_[i];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

bool OutputFile::write(const void* data, size_t bytes) {
    if (save_->write(data, bytes)) return true;
    error_ = save_->lastError();
    return false;
}

bool OutputFile::seek(std::int64_t offset) {
    if (save_->seek(offset)) return true;
    error_ = save_->lastError();
    return false;
}

// An error given is an errno value; the save's own are the system's codes.
std::string OutputFile::cause(int error) const {
    return error ? std::strerror(error) : wh_safe_save::describe(error_);
}

void OutputFile::fail(const std::string& cause) const {
    throw HostError(EXIT_FILE, "cannot write " + what_ + " " + path_ + ": " + cause);
}

void OutputFile::commit() {
    descriptor_ = -1;
    const wh_safe_save::Outcome outcome = [&] {
        const SignalsHeld held;
        return save_->commit();
    }();
    if (!outcome.stored())
        fail(wh_safe_save::describe(outcome.error) +
             (outcome.keptTemporary.empty()
                  ? ""
                  : "; the new content is kept in " + outcome.keptTemporary));
    committed_ = true;
}

} // namespace wh_host
