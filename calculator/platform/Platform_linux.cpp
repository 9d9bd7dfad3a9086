#include "Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (::lstat(path.c_str(), &st) == 0) return true;
    // A folder that cannot be searched hides whether the file is there.
    return errno != ENOENT && errno != ENOTDIR;
}

ReplacingFile::ReplacingFile(const std::string& path) {
    if (path.empty()) return;
    // Replace what a symbolic link points to, not the link itself.
    target_ = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
    }
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return; // a folder or device is never replaced
    // A file the user may not write stays as it is, as it would with writing in place.
    if (exists && ::access(target_.c_str(), W_OK) != 0) return;

    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name =
            target_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            if (exists) {
                file_ = ::open_memstream(&buffer_, &bufferSize_);
                inPlace_ = file_ != nullptr;
            }
            return;
        }
        temp_ = std::move(name);
        if (exists) (void)::fchmod(fd, old.st_mode & 07777); // keep the old file's mode
        file_ = ::fdopen(fd, "w");
        if (file_ == nullptr) {
            ::close(fd);
            ::unlink(temp_.c_str());
            temp_.clear();
        }
        return;
    }
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::free(buffer_);
    buffer_ = nullptr;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool ReplacingFile::writeInPlace() {
    const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Written first and cut after, so that the old text is never cut short before
    // the new one stands.
    bool ok = true;
    for (std::size_t done = 0; ok && done < bufferSize_;) {
        const ssize_t n = ::write(fd, buffer_ + done, bufferSize_ - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::ftruncate(fd, static_cast<off_t>(bufferSize_)) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool ReplacingFile::commit() {
    if (file_ == nullptr) return false;
    if (inPlace_) {
        // Closing the stream fixes the buffer and its size.
        const bool gathered = std::fclose(file_) == 0;
        file_ = nullptr;
        const bool ok = gathered && writeInPlace();
        discard();
        return ok;
    }
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (ok) {
        temp_.clear();
        return true;
    }
    discard();
    return false;
}

} // namespace platform
