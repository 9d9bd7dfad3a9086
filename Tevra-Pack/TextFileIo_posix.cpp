// The Text File's reading and saving on POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "TextFileIo.h"

namespace tevra_text_file {

namespace {

// A test's fault for this call, or 0; looked up at each call, so that a test
// may install it at any time. A fault sets errno as the call would.
int fault(const char* call, const std::string& path) {
    void* hook = ::dlsym(RTLD_DEFAULT, WH_TEXT_FILE_FAULT_SYMBOL);
    const int error = hook ? reinterpret_cast<WhTextFileFault>(hook)(call, path.c_str()) : 0;
    if (error) errno = error;
    return error;
}

class Fd {
public:
    Fd() = default;
    Fd(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(path_, other.path_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    const std::string& path() const { return path_; }
    explicit operator bool() const { return fd_ >= 0; }
    // The close is where a deferred write error shows.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        const bool faulted = fault("close", path_) != 0;
        return ::close(fd) == 0 && !faulted;
    }

private:
    int fd_ = -1;
    std::string path_;
};

Fd openFile(const char* call, const std::string& path, int flags, mode_t mode = 0) {
    if (fault(call, path)) return Fd();
    return Fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode), path);
}

// Where a folder cannot take a new file at all; any other failure to make the
// temporary file (no room, no inode, a quota, an I/O error) fails the save.
bool folderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Errors after which nothing more is tried: writing in place would meet them too.
bool noRoomOrIo(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

bool writeAll(const Fd& fd, std::string_view bytes) {
    while (!bytes.empty()) {
        if (fault("write", fd.path())) return false;
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool syncedClose(Fd& fd) {
    const bool synced = !fault("fsync", fd.path()) && ::fsync(fd.get()) == 0;
    return fd.close() && synced;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a save changes: a chain of links followed to its end, which for a
// dangling link is the name it points to, created as an open would create it.
std::optional<std::string> finalName(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> link(PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return std::nullopt;
        const std::string to(link.data(), static_cast<std::size_t>(n));
        path = to.front() == '/' ? to : folderOf(path) + "/" + to;
    }
    return std::nullopt; // a loop
}

// A new file beside the target that nobody else has opened, under a short
// name of its own whatever the length of the target's.
Fd makeTemporary(const std::string& target, mode_t mode) {
    std::random_device seed;
    std::mt19937 random(seed());
    const std::string folder = folderOf(target);
    static const char digits[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = folder + "/.tf-";
        for (int i = 0; i < 12; ++i) name += digits[random() % 16];
        name += ".tmp";
        Fd fd = openFile("create", name, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd || errno != EEXIST) return fd;
    }
    return Fd();
}

// Writes over the file's own bytes: room for the whole text first, so that a
// file system without it leaves the old text; then the text, then the end cut.
bool writeInPlace(Fd fd, std::string_view text) {
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!text.empty()) {
        int error = fault("fallocate", fd.path());
        if (!error) error = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(text.size()));
        if (error) {
            // Nothing written: not even a length that a failed reservation left.
            struct stat now {};
            if (::fstat(fd.get(), &now) == 0 && now.st_size != st.st_size)
                (void)::ftruncate(fd.get(), st.st_size);
            return false;
        }
    }
    if (!writeAll(fd, text) || fault("ftruncate", fd.path()) ||
        ::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0)
        return false;
    return syncedClose(fd);
}

enum class Outcome { Stored, Failed, InPlace };

// A failed carry-over: the file is written in place, unless the failure was
// one that writing would meet as well.
Outcome notCarried() { return noRoomOrIo(errno) ? Outcome::Failed : Outcome::InPlace; }

// The attribute's value, or nothing (errno set).
std::optional<std::vector<char>> attribute(const Fd& fd, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (fault("fgetxattr", fd.path())) return std::nullopt;
        const ssize_t size = ::fgetxattr(fd.get(), name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t n = ::fgetxattr(fd.get(), name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return value;
        }
        if (errno != ERANGE) return std::nullopt; // else it grew meanwhile
    }
    return std::nullopt;
}

// Every extended attribute of `from` that `to` lacks; POSIX ACLs are among
// them (system.posix_acl_access).
Outcome copyAttributes(const Fd& from, const Fd& to) {
    std::vector<char> names;
    for (int attempt = 0;; ++attempt) {
        if (fault("flistxattr", from.path())) return notCarried();
        const ssize_t size = ::flistxattr(from.get(), nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) return Outcome::Stored;
        if (size < 0) return notCarried();
        names.resize(static_cast<std::size_t>(size));
        const ssize_t n = ::flistxattr(from.get(), names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE || attempt == 3) return notCarried();
    }
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t room = names.size() - at;
        const std::size_t length = ::strnlen(name, room);
        if (length == room) break; // no terminator: not a name
        at += length + 1;
        if (length == 0) continue;
        const auto value = attribute(from, name);
        if (!value) {
            if (errno == ENODATA) continue; // removed meanwhile
            return notCarried();
        }
        // The new file may have it already (a security label), and setting
        // it again could be refused.
        errno = 0;
        if (attribute(to, name) == value) continue;
        if (errno && noRoomOrIo(errno)) return Outcome::Failed;
        if (fault("fsetxattr", to.path()) ||
            ::fsetxattr(to.get(), name, value->data(), value->size(), 0) != 0)
            return notCarried();
    }
    return Outcome::Stored;
}

// The old file's owner, group, extended attributes and mode on the new one.
// The mode goes last: a change of owner clears the set-id bits, and an ACL
// sets the group bits.
Outcome carryOver(const Fd& old, const struct stat& st, const Fd& made) {
    struct stat now {};
    if (::fstat(made.get(), &now) != 0) return notCarried();
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
        if (fault("fchown", made.path()) || ::fchown(made.get(), st.st_uid, st.st_gid) != 0)
            return notCarried();
    }
    const Outcome attributes = copyAttributes(old, made);
    if (attributes != Outcome::Stored) return attributes;
    if (fault("fchmod", made.path()) || ::fchmod(made.get(), st.st_mode & 07777) != 0)
        return notCarried();
    return Outcome::Stored;
}

// The safe path: the text in a new file beside the target, renamed over it.
// `old` is the target opened for writing, absent for a new file.
Outcome replace(const std::string& target, const Fd* old, const struct stat& st,
                std::string_view text) {
    // A new file is made as an open would make it; one that replaces an old
    // file stays private until it has the old file's properties.
    Fd made = makeTemporary(target, old ? 0600 : 0666);
    if (!made) return folderRefuses(errno) ? Outcome::InPlace : Outcome::Failed;
    const std::string name = made.path();
    Outcome outcome = old ? carryOver(*old, st, made) : Outcome::Stored;
    if (outcome == Outcome::Stored &&
        !(writeAll(made, text) && syncedClose(made) && !fault("rename", name) &&
          ::rename(name.c_str(), target.c_str()) == 0))
        outcome = Outcome::Failed;
    if (outcome != Outcome::Stored) {
        ::unlink(name.c_str());
        return outcome;
    }
    // Makes the rename itself durable; the file is stored either way.
    Fd folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "");
    if (folder) ::fsync(folder.get());
    return Outcome::Stored;
}

// The target opened as an ordinary open for writing would open it; read as
// well where it may be, for the reservation of room.
Fd openForWriting(const std::string& target, int flags = 0) {
    Fd fd = openFile("open", target, O_RDWR | flags, 0666);
    if (!fd && errno == EACCES) fd = openFile("open", target, O_WRONLY | flags, 0666);
    return fd;
}

} // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO returns at once; fstat refuses it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), path);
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
    const auto target = finalName(path);
    if (!target) return false;
    struct stat st {};
    if (::stat(target->c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        const Outcome outcome = replace(*target, nullptr, st, text);
        if (outcome == Outcome::InPlace)
            return writeInPlace(openForWriting(*target, O_CREAT), text);
        return outcome == Outcome::Stored;
    }
    // Opened only once it is known to be a regular file (no device opened).
    if (!S_ISREG(st.st_mode)) return false;
    Fd old = openForWriting(*target);
    if (!old || ::fstat(old.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A rename would leave the file's other names with the old text.
    if (st.st_nlink > 1) return writeInPlace(std::move(old), text);
    const Outcome outcome = replace(*target, &old, st, text);
    if (outcome == Outcome::InPlace) return writeInPlace(std::move(old), text);
    return outcome == Outcome::Stored;
}

} // namespace tevra_text_file
