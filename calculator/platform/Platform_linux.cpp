#include "Platform.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "safe_save.h"

namespace platform {

namespace {

// Longest executable path taken; anything longer is refused, never cut.
constexpr std::size_t maxExePath = 64 * 1024;

bool readAll(int fd, std::size_t cap, std::string& bytes) {
    bytes.clear();
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (bytes.size() + static_cast<std::size_t>(n) > cap) return false;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

} // namespace

bool readLinkWhole(const std::string& link, std::size_t limit, std::string& target) {
    target.clear();
    std::size_t size = 256;
    for (;;) {
        std::string buf(size, '\0');
        const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n <= 0) return false;
        // A result that fills the buffer may have been cut: try again with more room.
        if (static_cast<std::size_t>(n) < buf.size()) {
            if (static_cast<std::size_t>(n) > limit) return false;
            target.assign(buf.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (size > limit) return false;
        size *= 2;
    }
}

bool executablePath(std::string& path) {
    if (!readLinkWhole("/proc/self/exe", maxExePath, path)) return false;
    // A program file replaced while it runs (a rebuild, an update) is reported with
    // this mark; the settings still belong beside the path it was started from.
    static const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0 &&
        ::access(path.c_str(), F_OK) != 0)
        path.erase(path.size() - deleted.size());
    return true;
}

bool commandLine(std::vector<std::string>& args) {
    args.clear();
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    const bool ok = readAll(fd, 16 * 1024 * 1024, bytes);
    ::close(fd);
    if (!ok) return false;
    // NUL-separated, each argument NUL-terminated.
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::size_t cap, std::string& bytes) {
    bytes.clear();
    // Non-blocking, so that a FIFO in place of the file cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<unsigned long long>(st.st_size) <= cap;
    // The file may change under us: the cap holds for what is actually read.
    if (ok) bytes.reserve(static_cast<std::size_t>(st.st_size));
    ok = ok && readAll(fd, cap, bytes);
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool pathTaken(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    // A folder that cannot be searched hides whether the file is there.
    return errno != ENOENT && errno != ENOTDIR;
}

void removeStaleSaves(const std::string& path) {
    if (!path.empty()) wh_safe_save::removeStaleTemporaries(path);
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path) {
    if (path.empty()) return;
    file_ = ::open_memstream(&buffer_, &bufferSize_);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::free(buffer_);
    buffer_ = nullptr;
    bufferSize_ = 0;
}

bool ReplacingFile::commit() {
    if (file_ == nullptr) return false;
    // Closing the stream fixes the buffer and its size.
    const bool gathered = std::fclose(file_) == 0;
    file_ = nullptr;
    const bool ok =
        gathered && wh_safe_save::saveFile(path_, std::string_view(buffer_, bufferSize_)).stored();
    discard();
    return ok;
}

} // namespace platform
