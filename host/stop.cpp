#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "module_file.h"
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

namespace {

using NativeName = std::filesystem::path::string_type;

#if defined(_WIN32)
NativeName nativeName(const std::string& utf8) { return wh::wideFromUtf8(utf8); }
void removeNative(const NativeName& name) { _wunlink(name.c_str()); }
long writeTo(int fd, const char* data, size_t bytes) {
    return _write(fd, data, static_cast<unsigned>(std::min<size_t>(bytes, 1u << 30)));
}
#else
NativeName nativeName(const std::string& utf8) { return utf8; }
void removeNative(const NativeName& name) { ::unlink(name.c_str()); }
long writeTo(int fd, const char* data, size_t bytes) { return ::write(fd, data, bytes); }
#endif

// Whether a stop may come, as one word that the thread that writes the
// outputs and a stop (its own handler on POSIX, a thread of its own on
// Windows) both change, so that a stop never sees a list or a buffer halfway
// changed: HELD_ONE for each section with stops held, PENDING for a stop that
// waits for the last to end, STOPPING once a stop has begun (a section begun
// after it waits for the end), PLACING once outputs are put in place (a stop
// is not taken).
constexpr unsigned PENDING = 1, STOPPING = 2, PLACING = 4, HELD_ONE = 8;
std::atomic<unsigned> state{0};
std::atomic<int> stopSignal{0};
thread_local int heldDepth = 0;

// Made before a stop can come (installHandlers), never destroyed: a stop may
// come while static objects are.
std::vector<NativeName>& temporaries() {
    static auto* list = new std::vector<NativeName>;
    return *list;
}
std::vector<std::unique_ptr<WaitingOutput>>& waiting() {
    static auto* list = new std::vector<std::unique_ptr<WaitingOutput>>;
    return *list;
}
std::atomic<StandardOutput*> printing{nullptr};

void writeStandardError(const char* text) {
    for (size_t left = std::strlen(text); left > 0;) {
        const long wrote = writeTo(2, text, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        text += wrote;
        left -= static_cast<size_t>(wrote);
    }
}

// Removes every temporary file, writes out the lines held and ends the
// process. Only system calls, for a signal handler.
[[noreturn]] void endNow(int code, const char* message) {
    for (const NativeName& name : temporaries())
        if (!name.empty()) removeNative(name);
    if (StandardOutput* out = printing.load()) out->writeOnStop();
    writeStandardError(message);
    _exit(code);
}

const char* stopMessage(int signal) {
    return signal == SIGINT ? "wh-host: interrupted\n"
#if !defined(_WIN32)
           : signal == SIGHUP ? "wh-host: hung up\n"
#endif
                              : "wh-host: terminated\n";
}

// Just past the last line end in [from, end); `from` when there is none.
const char* lineEnd(const char* from, const char* end) {
    while (end > from && end[-1] != '\n') --end;
    return end;
}

[[noreturn]] void stopNow() {
    const int signal = stopSignal.load();
    endNow(128 + signal, stopMessage(signal));
}

// A stop from the thread that writes the outputs; one begun elsewhere
// (Windows) meanwhile ends the process itself.
[[noreturn]] void endHere(int code, const char* message) {
    if (state.fetch_or(STOPPING) & STOPPING)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    endNow(code, message);
}

[[noreturn]] void stopHere() {
    const int signal = stopSignal.load();
    endHere(128 + signal, stopMessage(signal));
}

// A stop by `signal`: at once where no section holds stops, else when the
// last ends; not at all once outputs are put in place.
void requestStop(int signal) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);
    unsigned s = state.load();
    for (;;) {
        if (s & (PLACING | STOPPING)) return;
        const unsigned next = s >= HELD_ONE ? s | PENDING : s | STOPPING;
        if (state.compare_exchange_weak(s, next)) {
            if (next & STOPPING) stopNow();
            return;
        }
    }
}

#if defined(_WIN32)

// Its SIGINT handler runs on a thread of its own, beside the one that writes
// the outputs; the state word keeps them apart.
extern "C" void stopOnWindowsSignal(int signal) {
    std::signal(signal, stopOnWindowsSignal); // taken once, else
    requestStop(signal);
}

void installHandlers() {
    static const bool installed = [] {
        temporaries();
        waiting();
        std::signal(SIGINT, stopOnWindowsSignal);
        std::signal(SIGTERM, stopOnWindowsSignal);
        return true;
    }();
    (void)installed;
}

#else

constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The stopping signals are taken by one thread only, which waits for them:
// every other thread holds them, from the start, since a thread starts with
// the signals its maker held. That thread hands the stop to the thread that
// set this up (the one that prints and writes the outputs) with a signal of
// its own, whose handler stops there or, in a section that holds stops,
// leaves the stop to the section's end. It does not restart what it
// interrupts, so a print blocked on a full pipe hands the stop on at once.
sigset_t caughtSignals;   // the stopping signals not ignored at the start
pthread_t stoppingThread; // where the stop is handled
int handOverSignal() { return SIGRTMIN; }

extern "C" void stopOnHandOver(int) {
    const int saved = errno;
    requestStop(stopSignal.load());
    errno = saved;
}

void installHandlers() {
    static const bool installed = [] {
        temporaries();
        waiting();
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

} // namespace

StopsHeld::StopsHeld() {
    if (heldDepth++ > 0) return;
    if (state.fetch_add(HELD_ONE) & STOPPING)
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1)); // the stop ends the process
}

StopsHeld::~StopsHeld() {
    if (--heldDepth > 0) return;
    if (state.fetch_sub(HELD_ONE) & PENDING) stopHere();
}

int addTemporary(const std::string& path) {
    std::vector<NativeName>& list = temporaries();
    const auto free = std::find(list.begin(), list.end(), NativeName());
    if (free != list.end()) {
        *free = nativeName(path);
        return static_cast<int>(free - list.begin());
    }
    list.push_back(nativeName(path));
    return static_cast<int>(list.size() - 1);
}

void removeTemporary(int entry) { temporaries()[static_cast<size_t>(entry)].clear(); }

void stopOnSignals() { installHandlers(); }

void placeAtEnd(std::unique_ptr<WaitingOutput> output) {
    if (printing.load())
        waiting().push_back(std::move(output));
    else
        output->place();
}

StandardOutput::StandardOutput(std::ostream& stream) : stream_(stream) {
    guardStandardStreams();
    setp(nullptr, nullptr); // every byte through xsputn, which says what is held
    before_ = stream_.rdbuf(this);
    const StopsHeld held;
    printing.store(this);
}

StandardOutput::~StandardOutput() {
    writeHeld(true);
    waiting().clear();
    const StopsHeld held;
    printing.store(nullptr);
    stream_.rdbuf(before_);
}

void StandardOutput::writeHeld(bool all) {
    const StopsHeld held;
    const size_t end = held_.load();
    size_t cut = end;
    if (!all) {
        const char* from = buffer_ + written_.load();
        const char* line = lineEnd(from, buffer_ + end);
        if (line != from) cut = static_cast<size_t>(line - buffer_);
    }
    while (written_.load() < cut) {
        const size_t at = written_.load();
        const long wrote = writeTo(1, buffer_ + at, cut - at);
        if (wrote > 0) written_.store(at + static_cast<size_t>(wrote));
        if (state.load() & PENDING) stopHere(); // a stop came while it waited
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            failed_ = true;
            static char message[160];
            std::snprintf(message, sizeof message, "wh-host: cannot write standard output: %s\n",
                          std::strerror(wrote < 0 ? errno : EIO));
            endHere(1, message);
        }
    }
    // What is left, a line begun, moves to the front.
    std::memmove(buffer_, buffer_ + cut, end - cut);
    written_.store(0);
    held_.store(end - cut);
}

void StandardOutput::writeOnStop() {
    if (failed_) return;
    const size_t from = written_.load();
    const size_t end = held_.load();
    const char* at = buffer_ + from;
    const char* last = lineEnd(at, buffer_ + end);
    // A reader that is slow is waited for: every line printed is whole.
    while (at < last) {
        const long wrote = writeTo(1, at, static_cast<size_t>(last - at));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        at += wrote;
    }
}

std::streamsize StandardOutput::xsputn(const char* data, std::streamsize size) {
    std::streamsize done = 0;
    while (done < size) {
        size_t end = held_.load();
        if (end == sizeof buffer_) {
            writeHeld(false);
            end = held_.load();
        }
        const size_t part = std::min(sizeof buffer_ - end, static_cast<size_t>(size - done));
        std::memcpy(buffer_ + end, data + done, part);
        held_.store(end + part); // only now may a stop write it
        done += static_cast<std::streamsize>(part);
    }
    return done;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
}

int StandardOutput::sync() {
    writeHeld(true);
    return 0;
}

int StandardOutput::finish(int code, std::ostream& err) {
    stream_.flush(); // a failed write ends the process here, before any output is in place
    if (code != 0) {
        waiting().clear();
        return code;
    }
    state.fetch_or(PLACING);
    std::vector<std::unique_ptr<WaitingOutput>> outputs = std::move(waiting());
    waiting().clear();
    for (auto& output : outputs) {
        try {
            output->place();
        } catch (const HostError& e) {
            err << "wh-host: " << e.what() << '\n';
            return e.exitCode();
        }
    }
    return 0;
}

} // namespace wh_host
