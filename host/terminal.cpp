#include "terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "output_file.h"

#if defined(_WIN32)
#include <io.h>
namespace wh_host {
namespace {
int writeOut(const char* data, size_t bytes) {
    return _write(1, data, static_cast<unsigned>(bytes));
}
bool waitUntilWritable() { return true; }
constexpr size_t ATOMIC_WRITE = 4096;
void guardStandardStreams() {}
} // namespace
bool standardErrorIsTerminal() { return _isatty(2) != 0; }
} // namespace wh_host
#else
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>
namespace wh_host {
namespace {
ssize_t writeOut(const char* data, size_t bytes) { return ::write(1, data, bytes); }
// A pipe with room says so; a write of at most ATOMIC_WRITE then never
// blocks. A file or a device always has room.
bool waitUntilWritable() {
    struct pollfd out {
        1, POLLOUT, 0
    };
    return ::poll(&out, 1, 1000) == 1 && (out.revents & POLLOUT);
}
constexpr size_t ATOMIC_WRITE = PIPE_BUF;
void guardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY); // the lowest free: fd
}
} // namespace
bool standardErrorIsTerminal() { return isatty(2) != 0; }
} // namespace wh_host
#endif

namespace wh_host {

namespace {

// What a signal handler writes out: the one StandardOutput there is, and the
// first of its held bytes not written yet. A handler interrupts the thread
// that prints, so these need only be in memory (not in registers) when it
// comes.
StandardOutput* volatile printing = nullptr;
const char* volatile unwritten = nullptr;

void storedForHandler() { std::atomic_signal_fence(std::memory_order_seq_cst); }

} // namespace

StandardOutput::StandardOutput(std::ostream& stream) : stream_(stream) {
    guardStandardStreams();
    setp(buffer_, buffer_ + sizeof buffer_);
    before_ = stream_.rdbuf(this);
    unwritten = buffer_;
    printing = this;
    storedForHandler();
}

StandardOutput::~StandardOutput() {
    writeHeld();
    printing = nullptr;
    storedForHandler();
    stream_.rdbuf(before_);
}

bool StandardOutput::writeHeld() {
    const char* at = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    while (left > 0 && error_ == 0) {
        const auto wrote = writeOut(at, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EPIPE) stopOnBrokenPipe();
        if (wrote <= 0)
            error_ = wrote < 0 ? errno : EIO;
        else {
            at += wrote;
            left -= static_cast<size_t>(wrote);
            unwritten = at;
            storedForHandler();
        }
    }
    setp(buffer_, buffer_ + sizeof buffer_); // what failed is dropped
    storedForHandler();
    unwritten = buffer_;
    storedForHandler();
    return error_ == 0;
}

void StandardOutput::writeHeldOnStop() {
    StandardOutput* const out = printing;
    if (!out || out->error_ != 0) return;
    const char* at = unwritten;
    const char* const end = out->pptr();
    while (at < end) {
        if (!waitUntilWritable()) return;
        const auto wrote = writeOut(at, std::min(static_cast<size_t>(end - at), ATOMIC_WRITE));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        at += wrote;
    }
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (!writeHeld()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int StandardOutput::sync() { return writeHeld() ? 0 : -1; }

int StandardOutput::finish(int code, std::ostream& err) {
    stream_.flush();
    if (writeHeld()) return code;
    err << "wh-host: cannot write standard output: " << std::strerror(error_ ? error_ : EIO)
        << '\n';
    return code == 0 ? 1 : code;
}

} // namespace wh_host
