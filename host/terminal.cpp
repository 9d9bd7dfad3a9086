#include "terminal.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
namespace wh_host {
namespace {
int writeOut(const char* data, size_t bytes) {
    return _write(1, data, static_cast<unsigned>(bytes));
}
void guardStandardStreams() {}
} // namespace
bool standardErrorIsTerminal() { return _isatty(2) != 0; }
} // namespace wh_host
#else
#include <fcntl.h>
#include <unistd.h>
namespace wh_host {
namespace {
ssize_t writeOut(const char* data, size_t bytes) { return ::write(1, data, bytes); }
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

StandardOutput::StandardOutput(std::ostream& stream) : stream_(stream) {
    guardStandardStreams();
    setp(buffer_, buffer_ + sizeof buffer_);
    before_ = stream_.rdbuf(this);
}

StandardOutput::~StandardOutput() {
    writeHeld();
    stream_.rdbuf(before_);
}

bool StandardOutput::writeHeld() {
    const char* at = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    while (left > 0 && error_ == 0) {
        const auto wrote = writeOut(at, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            error_ = wrote < 0 ? errno : EIO;
        else {
            at += wrote;
            left -= static_cast<size_t>(wrote);
        }
    }
    setp(buffer_, buffer_ + sizeof buffer_); // what failed is dropped
    return error_ == 0;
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
