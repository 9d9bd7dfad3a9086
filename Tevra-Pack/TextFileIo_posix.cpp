// The Text File's reading and saving on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TextFileIo.h"
#include "safe_save.h"

namespace tevra_text_file {

namespace {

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

std::optional<std::string> readWholeFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO returns at once; fstat refuses it.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxFileBytes)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        // A file that grows while it is read is still bounded.
        if (static_cast<std::int64_t>(bytes.size()) + n > maxFileBytes) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool saveWholeFile(const std::string& path, std::string_view text) {
    return wh_safe_save::saveFile(path, text).stored();
}

} // namespace tevra_text_file
