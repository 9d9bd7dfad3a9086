// The Text File's reading and saving on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

#include "TextFileIo.h"

namespace tevra_text_file {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // The close is where a deferred write error shows.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool syncedClose(Fd& fd) {
    const bool synced = ::fsync(fd.get()) == 0;
    return fd.close() && synced;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save changes: the target of a link (a dangling one is written
// through as it stands).
std::string targetOf(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// A new file beside the target that nobody else has opened.
std::optional<std::pair<Fd, std::string>> makeTemporary(const std::string& target, mode_t mode) {
    std::random_device seed;
    std::mt19937 random(seed());
    const std::string folder = folderOf(target);
    const std::string name = target.substr(target.find_last_of('/') + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate =
            folder + "/." + name + "." + std::to_string(random() % 1000000000u) + ".tmp";
        Fd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd) return std::make_pair(std::move(fd), candidate);
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool writeInPlace(const std::string& target, std::string_view text) {
    Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Truncated after the writes, so that a text that does not fit leaves
    // at least the old bytes beyond it.
    if (!writeAll(fd.get(), text) || ::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0)
        return false;
    return syncedClose(fd);
}

} // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO returns at once; fstat refuses it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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
    if (path.empty()) return false;
    const std::string target = targetOf(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return false;
    // A rename would cut the file's other names off, or hand a file of
    // another owner to us.
    if (exists && (st.st_nlink > 1 || st.st_uid != ::geteuid())) return writeInPlace(target, text);

    auto temporary = makeTemporary(target, exists ? (st.st_mode & 07777) : 0666);
    if (!temporary) return writeInPlace(target, text);
    auto& [fd, name] = *temporary;
    // The creation mode went through the umask; an existing file's own wins.
    const bool stored = (!exists || ::fchmod(fd.get(), st.st_mode & 07777) == 0) &&
                        writeAll(fd.get(), text) && syncedClose(fd) &&
                        ::rename(name.c_str(), target.c_str()) == 0;
    if (!stored) {
        ::unlink(name.c_str());
        return false;
    }
    // Makes the rename itself durable; the file is stored either way.
    Fd folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return true;
}

} // namespace tevra_text_file
