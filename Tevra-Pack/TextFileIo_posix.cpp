// The Text File's reading and saving on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "TextFileIo.h"
#include "safe_save.h"

namespace tevra_text_file {

namespace {

// Owns one descriptor and closes it at scope end, so each early return in readWholeFile releases
// it; a negative value from a failed open is never closed, and copies are deleted so none is
// closed twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

// Checks the kind and size through fstat on the open descriptor, then reads 64 KiB chunks until
// read returns 0; the bytes come back unchanged, or nullopt with a cause.
ReadOutcome readWholeFile(const std::string& path) {
    const auto failed = [](std::string cause) { return ReadOutcome{std::nullopt, cause}; };
    // Non-blocking, so that opening a FIFO returns at once; fstat refuses it.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return failed(wh_safe_save::describe(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failed(wh_safe_save::describe(errno));
    if (S_ISDIR(st.st_mode)) return failed(wh_safe_save::describe(EISDIR));
    if (!S_ISREG(st.st_mode)) return failed("not a regular file");
    if (st.st_size > maxFileBytes) return failed(tooLarge());
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // An interrupted read is retried; any other error ends the read.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(wh_safe_save::describe(errno));
        // End of file: an empty file gives an empty string.
        if (n == 0) return {std::move(bytes), {}};
        // A file that grows while it is read is still bounded.
        if (static_cast<std::int64_t>(bytes.size()) + n > maxFileBytes) return failed(tooLarge());
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Saving goes through saveFile; only its error code is turned into text.
SaveOutcome saveWholeFile(const std::string& path, std::string_view text) {
    const wh_safe_save::Outcome o = wh_safe_save::saveFile(path, text);
    if (o.stored()) return {true, {}};
    return {false, wh_safe_save::describe(o.error)};
}

} // namespace tevra_text_file
