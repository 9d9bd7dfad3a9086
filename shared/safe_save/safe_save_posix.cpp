// Safe saving on POSIX systems (Linux): the rules of safe_save.h with open,
// rename, fallocate, the inode flags and the extended attributes (POSIX ACLs
// among them).
#include "safe_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "safe_save_system.h"

namespace wh_safe_save {

namespace {

constexpr const char* temporaryMark = ".wh-save-";

class Fd {
public:
    Fd() = default;
    Fd(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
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
    const char* name() const { return path_.c_str(); }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // The close is where a deferred write error shows.
    bool close() {
        if (fd_ < 0) return true;
        return system::close(name(), std::exchange(fd_, -1)) == 0;
    }

private:
    int fd_ = -1;
    std::string path_;
};

Fd openFile(const char* call, const std::string& path, int flags, mode_t mode = 0) {
    const int fd = system::open(call, path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    return Fd(fd, path);
}

// Where a folder takes no new file, or a rename is not allowed there: the
// file is written in place instead.
bool writeInPlaceOn(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY ||
           error == EXDEV || error == ENAMETOOLONG;
}

// Errors that writing in place would meet as well: the save fails.
bool noRoomOrIo(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG;
}

// errno, never 0: a call that failed without saying why still failed.
int lastErrno() { return errno ? errno : EIO; }

// A write past the file-size limit is to fail with EFBIG like any other
// failure, not end the process midway with its temporary left: the signal's
// default action, which ends it, becomes ignoring it (a handler of the
// program's own stays).
void ignoreFileSizeSignal() {
    struct sigaction now {};
    if (sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)sigaction(SIGXFSZ, &ignore, nullptr);
}

// Moves all of `size` bytes with `call` (write, or pread/pwrite at `at`),
// again after an interruption; false (errno set) on failure or a shorter
// file.
template <typename Bytes, typename Call>
bool allOf(Bytes* bytes, std::size_t size, off_t at, Call call) {
    while (size > 0) {
        const ssize_t n = call(bytes, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

bool writeAll(const Fd& fd, const char* bytes, std::size_t size) {
    return allOf(bytes, size, 0, [&](const char* b, std::size_t n, off_t) {
        return system::write(fd.name(), fd.get(), b, n);
    });
}

bool writeAllAt(const Fd& fd, const char* bytes, std::size_t size, off_t at) {
    return allOf(bytes, size, at, [&](const char* b, std::size_t n, off_t o) {
        return system::pwrite(fd.name(), fd.get(), b, n, o);
    });
}

bool readAllAt(const Fd& fd, char* bytes, std::size_t size, off_t at) {
    return allOf(bytes, size, at, [&](char* b, std::size_t n, off_t o) {
        return system::pread(fd.name(), fd.get(), b, n, o);
    });
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string procPath(const Fd& fd) { return "/proc/self/fd/" + std::to_string(fd.get()); }

// The name the opened file has now, as the kernel says: the one to replace.
// Nothing where it cannot tell or the name leads elsewhere (the file was
// moved or removed meanwhile).
std::optional<std::string> nameOf(const Fd& fd, const struct stat& st) {
    std::vector<char> link(PATH_MAX + 1);
    const std::string proc = procPath(fd);
    const ssize_t n = system::readlink(proc.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size() || link[0] != '/') return std::nullopt;
    std::string name(link.data(), static_cast<std::size_t>(n));
    struct stat there {};
    if (system::stat(name.c_str(), &there) != 0 || !sameFile(there, st)) return std::nullopt;
    return name;
}

// The fixed part of a temporary's name after the cut target name: the mark,
// a PID of up to ten digits, a dash, eight hex digits.
constexpr std::size_t temporaryTail = 9 + 10 + 1 + 8;

// The start of a temporary's name in `folder` for a target: the target's
// name cut short (never inside a UTF-8 sequence), so that the temporary's
// name fits wherever the target's does and its path within PATH_MAX.
// Nothing where even an uncut mark does not fit.
std::optional<std::string> temporaryPrefix(const std::string& folder, const std::string& target) {
    const std::size_t fixed = folder.size() + 2 + temporaryTail; // slash, dot
    if (fixed > PATH_MAX - 1) return std::nullopt;
    const std::string name = baseOf(target);
    std::size_t keep = std::min<std::size_t>({name.size(), 32, PATH_MAX - 1 - fixed});
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + temporaryMark;
}

std::string systemTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A new file in `folder` that nobody else has opened, named for the target.
Fd makeTemporary(const std::string& folder, const std::string& target, mode_t mode) {
    const auto prefix = temporaryPrefix(folder, target);
    if (!prefix) {
        errno = ENAMETOOLONG;
        return Fd();
    }
    std::random_device seed;
    std::mt19937 random(seed());
    static const char digits[] = "0123456789abcdef";
    const std::string start = folder + "/" + *prefix + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = start;
        for (int i = 0; i < 8; ++i) name += digits[random() % 16];
        Fd fd = openFile("create", name, O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd || errno != EEXIST) return fd;
    }
    return Fd();
}

// The PID in a temporary's name after its prefix: PID-RANDOM (digits, a
// dash, eight hex digits); 0 when it is not one.
long temporaryPid(const std::string& rest) {
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || rest.size() != dash + 9 ||
        rest.find_first_not_of("0123456789") != dash ||
        rest.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos)
        return 0;
    return std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
}

// The PID in brv's older temporaries, NAME.tmp-PID-COUNT; 0 when it is not one.
long olderTemporaryPid(const std::string& entry, const std::string& name) {
    const std::string mark = name + ".tmp-";
    if (entry.compare(0, mark.size(), mark) != 0) return 0;
    const char* at = entry.c_str() + mark.size();
    char* end = nullptr;
    const long pid = std::strtol(at, &end, 10);
    if (end == at || *end != '-' || pid > INT_MAX) return 0;
    const char* count = end + 1;
    std::strtoul(count, &end, 10);
    if (end == count || *end != '\0') return 0;
    return pid;
}

// Removes the temporaries for `target` in `folder` that processes of this
// user no longer running left; those of another user stay, whose process
// may run where this one does not see it.
int removeStaleIn(const std::string& folder, const std::string& target) {
    const auto prefix = temporaryPrefix(folder, target);
    const std::string name = baseOf(target);
    DIR* dir = system::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        long pid = olderTemporaryPid(entryName, name);
        if (pid == 0 && prefix && entryName.compare(0, prefix->size(), *prefix) == 0)
            pid = temporaryPid(entryName.substr(prefix->size()));
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string file = folder + "/" + entryName;
        struct stat st {};
        if (system::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (system::unlink(file.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

// Beside the target, and in the system's temporary folder where a streamed
// save of a folder that takes no new file waits.
int removeStale(const std::string& target) {
    const std::string folder = folderOf(target);
    int removed = removeStaleIn(folder, target);
    const std::string tmp = systemTemporaryFolder();
    if (tmp != folder) removed += removeStaleIn(tmp, target);
    return removed;
}

enum class Carried { Yes, Failed, InPlace };

// A failed carry-over: the file is written in place, unless the failure was
// one that writing would meet as well.
Carried notCarried(int& error) {
    error = lastErrno();
    return noRoomOrIo(error) ? Carried::Failed : Carried::InPlace;
}

// The attribute's value, or nothing (errno set).
std::optional<std::vector<char>> attribute(const Fd& fd, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = system::fgetxattr(fd.name(), fd.get(), name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t n = system::fgetxattr(fd.name(), fd.get(), name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return value;
        }
        if (errno != ERANGE) return std::nullopt; // else it grew meanwhile
    }
    return std::nullopt;
}

// The names of the file's extended attributes; an empty list where the file
// system has none. Nothing (errno set) when they cannot be read.
std::optional<std::vector<std::string>> attributeNames(const Fd& fd) {
    std::vector<char> list;
    for (int attempt = 0;; ++attempt) {
        const ssize_t size = system::flistxattr(fd.name(), fd.get(), nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
            return std::vector<std::string>();
        if (size < 0) return std::nullopt;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t n = system::flistxattr(fd.name(), fd.get(), list.data(), list.size());
        if (n >= 0) {
            list.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE || attempt == 3) return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t length = ::strnlen(list.data() + at, list.size() - at);
        if (length > 0) names.emplace_back(list.data() + at, length);
        at += length + 1;
    }
    return names;
}

// The new file gets exactly the old file's extended attributes (POSIX ACLs
// among them): those it lacks or has otherwise are set, and those it has
// that the old file lacks (an ACL inherited from the folder's default ACL)
// are removed.
Carried copyAttributes(const Fd& from, const Fd& to, int& error) {
    const auto names = attributeNames(from);
    if (!names) return notCarried(error);
    for (const std::string& name : *names) {
        const auto value = attribute(from, name.c_str());
        if (!value) {
            if (errno == ENODATA) continue; // removed meanwhile
            return notCarried(error);
        }
        // The new file may have it already (a security label), and setting
        // it again could be refused.
        errno = 0;
        if (attribute(to, name.c_str()) == value) continue;
        if (errno && noRoomOrIo(errno)) return notCarried(error);
        if (system::fsetxattr(to.name(), to.get(), name.c_str(), value->data(), value->size()) != 0)
            return notCarried(error);
    }
    const auto made = attributeNames(to);
    if (!made) return notCarried(error);
    for (const std::string& name : *made) {
        bool kept = false;
        for (const std::string& old : *names) kept = kept || old == name;
        if (!kept && system::fremovexattr(to.name(), to.get(), name.c_str()) != 0 &&
            errno != ENODATA)
            return notCarried(error);
    }
    return Carried::Yes;
}

// The inode flags a user sets with chattr and a new file can be given; the
// file system's own (extents, inline data) stay as it makes them.
constexpr int carriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOMP_FL |
                             FS_PROJINHERIT_FL;

// A file system without inode flags has none to carry.
bool noFlagsHere(int error) { return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL; }

Carried copyFlags(const Fd& from, const Fd& to, int& error) {
    int old = 0;
    if (system::getFlags(from.name(), from.get(), &old) != 0)
        return noFlagsHere(errno) ? Carried::Yes : notCarried(error);
    if ((old & carriedFlags) == 0) return Carried::Yes;
    int made = 0;
    if (system::getFlags(to.name(), to.get(), &made) != 0) return notCarried(error);
    const int wanted = (made & ~carriedFlags) | (old & carriedFlags);
    if (wanted != made && system::setFlags(to.name(), to.get(), wanted) != 0)
        return notCarried(error);
    return Carried::Yes;
}

// The old file's owner, group, extended attributes, inode flags and mode on
// the new one. The mode goes last: a change of owner clears the set-id bits,
// and an ACL sets the group bits.
Carried carryOver(const Fd& old, const struct stat& st, const Fd& made, int& error) {
    struct stat now {};
    if (system::fstat(made.name(), made.get(), &now) != 0) return notCarried(error);
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        system::fchown(made.name(), made.get(), st.st_uid, st.st_gid) != 0)
        return notCarried(error);
    const Carried attributes = copyAttributes(old, made, error);
    if (attributes != Carried::Yes) return attributes;
    const Carried flags = copyFlags(old, made, error);
    if (flags != Carried::Yes) return flags;
    if (system::fchmod(made.name(), made.get(), st.st_mode & 07777) != 0) return notCarried(error);
    return Carried::Yes;
}

// Makes a rename durable; the file is stored either way.
void syncFolder(const std::string& target) {
    const Fd folder = openFile("folder", folderOf(target), O_RDONLY | O_DIRECTORY);
    if (folder) (void)system::fsync(folder.name(), folder.get());
}

// What a write in place keeps that writing would clear: the mode with its
// set-id bits and a file capability.
struct Kept {
    mode_t mode = 0;
    std::optional<std::vector<char>> capability;
};

constexpr const char* capabilityName = "security.capability";

void putBack(const Fd& fd, const Kept& kept) {
    if (kept.capability)
        (void)system::fsetxattr(fd.name(), fd.get(), capabilityName, kept.capability->data(),
                                kept.capability->size());
    struct stat now {};
    if (system::fstat(fd.name(), fd.get(), &now) == 0 && (now.st_mode & 07777) != kept.mode)
        (void)system::fchmod(fd.name(), fd.get(), kept.mode);
}

// Puts the old bytes back and the old length; as far as the file lets it.
void restore(const Fd& fd, const std::string& old, const Kept& kept) {
    (void)writeAllAt(fd, old.data(), old.size(), 0);
    (void)system::ftruncate(fd.name(), fd.get(), static_cast<off_t>(old.size()));
    putBack(fd, kept);
    (void)system::fsync(fd.name(), fd.get());
}

// Writes `content` (a file already written, read from the start) over the
// file's own bytes: room for the whole content first without changing the
// length, so that a failure, or a kill before the first write, leaves the
// old file byte-identical; then the content, then the end cut. On any
// failure from there on, the old bytes and length come back. `readable`:
// the file is open for reading as well, which a copy of its old bytes needs:
// without it nothing is written.
Outcome writeInPlace(Fd fd, bool readable, const Fd& content) {
    struct stat st {};
    if (!fd || system::fstat(fd.name(), fd.get(), &st) != 0) return {Result::Failed, lastErrno()};
    if (!S_ISREG(st.st_mode)) return {Result::Refused, EINVAL};
    if (!readable) return {Result::Refused, EACCES};
    Kept kept;
    kept.mode = st.st_mode & 07777;
    // Writing clears set-id bits and a capability; where they cannot be put
    // back, nothing is written.
    const bool mayChmod = ::geteuid() == 0 || ::geteuid() == st.st_uid;
    if ((kept.mode & (S_ISUID | S_ISGID)) && !mayChmod) return {Result::Refused, EPERM};
    kept.capability = attribute(fd, capabilityName);
    if (kept.capability && ::geteuid() != 0) return {Result::Refused, EPERM};
    struct stat from {};
    if (system::fstat(content.name(), content.get(), &from) != 0)
        return {Result::Failed, lastErrno()};
    std::string old;
    try {
        old.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return {Result::Failed, ENOMEM};
    }
    if (!readAllAt(fd, old.data(), old.size(), 0)) return {Result::Failed, lastErrno()};
    const off_t size = from.st_size;
    // A file system that cannot reserve room is written all the same: a
    // failure then puts the old bytes back.
    if (size > 0 && system::fallocate(fd.name(), fd.get(), size) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return {Result::Failed, lastErrno()};
    bool written = true;
    std::vector<char> buffer(std::size_t(1) << 20);
    for (off_t at = 0; written && at < size;) {
        const auto n =
            static_cast<std::size_t>(std::min<off_t>(size - at, static_cast<off_t>(buffer.size())));
        written = readAllAt(content, buffer.data(), n, at) && writeAllAt(fd, buffer.data(), n, at);
        at += static_cast<off_t>(n);
    }
    if (!written || system::ftruncate(fd.name(), fd.get(), size) != 0) {
        const int error = lastErrno();
        restore(fd, old, kept);
        return {Result::Failed, error};
    }
    putBack(fd, kept);
    if (system::fsync(fd.name(), fd.get()) != 0) {
        const int error = lastErrno();
        restore(fd, old, kept);
        return {Result::Failed, error};
    }
    if (!fd.close()) {
        const int error = lastErrno();
        Fd again = openFile("reopen", fd.path(), O_WRONLY);
        struct stat now {};
        if (again && system::fstat(again.name(), again.get(), &now) == 0 && sameFile(now, st))
            restore(again, old, kept);
        return {Result::Failed, error};
    }
    return {Result::StoredInPlace, 0};
}

} // namespace

std::string describe(int error) { return std::strerror(error); }

struct StreamingSave::State {
    Options options;
    TemporaryWatch watch;
    Outcome started{Result::Failed, EINVAL};
    std::string target;    // the opened file's name: the one replaced
    bool created = false;  // the open made the file: taken away if the save fails
    bool readable = false; // `old` may be read
    bool direct = false;   // a device or FIFO, written directly
    bool inPlace = false;  // the content goes over the old file's own bytes
    Fd old;                // the target as the open reached it
    struct stat oldStat {};
    Fd temporary;
    std::string temporaryName;
    int error = 0;
    bool done = false;

    void forgetTemporary() {
        if (temporaryName.empty()) return;
        temporary = Fd();
        (void)system::unlink(temporaryName.c_str());
        const std::string name = std::exchange(temporaryName, std::string());
        if (watch) watch(name, false);
    }

    // A file the open made, when the save fails: only while it is still the
    // one made and holds nothing.
    void forgetCreated() {
        if (!created) return;
        struct stat now {};
        if (system::stat(target.c_str(), &now) == 0 && sameFile(now, oldStat) && now.st_size == 0)
            (void)system::unlink(target.c_str());
        settleCreated();
    }

    // The file the open made holds the content, or is gone.
    void settleCreated() {
        if (!std::exchange(created, false)) return;
        if (watch) watch(target, false);
    }

    Outcome failed(Outcome outcome) {
        forgetTemporary();
        forgetCreated();
        return outcome;
    }

    // Opens the target as an ordinary open for writing does (links followed
    // by the kernel, with its checks; created where it is not there), and
    // lets what it reached decide: a regular file is replaced under its own
    // name, a device or FIFO written directly.
    void start(const std::string& path) {
        if (path.empty()) {
            started = {Result::Refused, ENOENT};
            return;
        }
        struct stat before {};
        const bool existed = system::stat(path.c_str(), &before) == 0;
        // Non-blocking: a FIFO without a reader must not hang a save that
        // refuses it.
        old = openFile("open", path, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
        if (!old && errno == ENXIO && existed && S_ISFIFO(before.st_mode) && options.allowDevices)
            old = openFile("open", path, O_WRONLY | O_CREAT, 0666);
        if (!old) {
            const int error = lastErrno();
            const bool refusedFifo = error == ENXIO && existed && S_ISFIFO(before.st_mode);
            started = {noRoomOrIo(error) ? Result::Failed : Result::Refused,
                       refusedFifo ? EINVAL : error};
            return;
        }
        if (system::fstat(old.name(), old.get(), &oldStat) != 0) {
            started = {Result::Failed, lastErrno()};
            return;
        }
        created = !existed && S_ISREG(oldStat.st_mode);
        if (!S_ISREG(oldStat.st_mode)) {
            startDirect();
            return;
        }
        const auto name = nameOf(old, oldStat);
        target = name.value_or(created ? path : std::string());
        // Told as a temporary is: a caller that stops mid-save removes it.
        if (created && watch) watch(target, true);
        removeStale(target.empty() ? path : target);
        // Read as well where it may be, to keep the old bytes for an
        // in-place write: the very file reached, opened again.
        const std::string known = target.empty() ? path : target;
        Fd both(system::open("reopen", procPath(old).c_str(),
                             O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0),
                known);
        struct stat again {};
        readable =
            both && system::fstat(both.name(), both.get(), &again) == 0 && sameFile(again, oldStat);
        old = readable ? std::move(both) : Fd(old.release(), known);
        // A rename would leave the file's other names with the old content;
        // a file whose name is not known can only be written where it is.
        inPlace = oldStat.st_nlink > 1 || target.empty();
        if (inPlace && !readable) {
            started = {Result::Refused, EACCES};
            failed({});
            return;
        }
        makeTemporaryFor();
    }

    void startDirect() {
        if (!options.allowDevices) {
            started = {Result::Refused, EINVAL};
            return;
        }
        // Written as the caller writes: blocking.
        const int flags = ::fcntl(old.get(), F_GETFL);
        if (flags >= 0) (void)::fcntl(old.get(), F_SETFL, flags & ~O_NONBLOCK);
        direct = true;
        started = {Result::Stored, 0};
    }

    void watched() {
        temporaryName = temporary.path();
        if (watch) watch(temporaryName, true);
    }

    void makeTemporaryFor() {
        if (!target.empty()) temporary = makeTemporary(folderOf(target), target, 0600);
        if (!temporary) {
            const int error = target.empty() ? EACCES : lastErrno();
            // In place needs the old bytes to put back, and the content a
            // place to wait.
            if (!writeInPlaceOn(error)) {
                started = {Result::Failed, error};
            } else if (!readable) {
                started = {Result::Refused, EACCES};
            } else if (!options.systemTemporaryFolder) {
                started = {Result::Failed, error};
            } else {
                inPlace = true;
                temporary = makeTemporary(systemTemporaryFolder(), knownName(), 0600);
                if (!temporary) started = {Result::Failed, lastErrno()};
            }
            if (!temporary) {
                failed({});
                return;
            }
        }
        watched();
        started = {Result::Stored, 0};
    }

    const std::string& knownName() const { return old.path(); }

    // The content in place of the target, by the way start() chose. The old
    // file's properties are carried over last: a write by another than root
    // would clear set-id bits given before it.
    Outcome finish() {
        if (inPlace) return finishInPlace();
        const Carried carried = carryOver(old, oldStat, temporary, error);
        if (carried == Carried::Failed) return failed({Result::Failed, std::exchange(error, 0)});
        error = 0;
        if (carried == Carried::InPlace) return finishInPlace();
        if (system::fsync(temporary.name(), temporary.get()) != 0 || !temporary.close())
            return failed({Result::Failed, lastErrno()});
        if (system::rename(temporaryName.c_str(), target.c_str()) == 0) {
            const std::string name = std::exchange(temporaryName, std::string());
            if (watch) watch(name, false);
            settleCreated();
            syncFolder(target);
            return {Result::Stored, 0};
        }
        const int error = lastErrno();
        if (!writeInPlaceOn(error)) return failed({Result::Failed, error});
        // The content is read back from the temporary file for the copy.
        temporary = openFile("reopen", temporaryName, O_RDONLY);
        if (!temporary) return failed({Result::Failed, lastErrno()});
        return finishInPlace();
    }

    Outcome finishInPlace() {
        const Outcome outcome = writeInPlace(std::move(old), readable, temporary);
        if (!outcome.stored()) return failed(outcome);
        forgetTemporary();
        settleCreated();
        return outcome;
    }
};

StreamingSave::StreamingSave(const std::string& path, const Options& options, TemporaryWatch watch)
    : state_(std::make_unique<State>()) {
    ignoreFileSizeSignal();
    state_->options = options;
    state_->watch = std::move(watch);
    state_->start(path);
    if (!state_->started.stored()) {
        state_->failed({});
        state_->old = Fd();
        state_->done = true;
    }
}

StreamingSave::~StreamingSave() { discard(); }

Outcome StreamingSave::started() const { return state_->started; }

int StreamingSave::descriptor() const {
    if (state_->done) return -1;
    return state_->direct ? state_->old.get() : state_->temporary.get();
}

const std::string& StreamingSave::temporaryPath() const { return state_->temporaryName; }

bool StreamingSave::direct() const { return state_->direct; }

bool StreamingSave::write(const void* bytes, std::size_t size) {
    const int fd = descriptor();
    if (fd < 0) {
        state_->error = EBADF;
        return false;
    }
    const Fd& to = state_->direct ? state_->old : state_->temporary;
    if (writeAll(to, static_cast<const char*>(bytes), size)) return true;
    state_->error = lastErrno();
    return false;
}

bool StreamingSave::seek(std::int64_t offset) {
    const int fd = descriptor();
    const Fd& on = state_->direct ? state_->old : state_->temporary;
    if (fd < 0 || system::lseek(on.name(), fd, static_cast<off_t>(offset)) < 0) {
        state_->error = fd < 0 ? EBADF : lastErrno();
        return false;
    }
    return true;
}

int StreamingSave::lastError() const { return state_->error; }

Outcome StreamingSave::commit() {
    State& s = *state_;
    if (s.done) return s.started.stored() ? Outcome{Result::Failed, EINVAL} : s.started;
    s.done = true;
    if (s.direct) {
        // A pipe or a terminal cannot be synced; only a failed close says more.
        const bool synced = system::fsync(s.old.name(), s.old.get()) == 0 || errno == EINVAL ||
                            errno == EROFS || errno == ENOTSUP;
        const int error = synced ? 0 : lastErrno();
        if (!s.old.close()) return {Result::Failed, lastErrno()};
        return synced ? Outcome{Result::Stored, 0} : Outcome{Result::Failed, error};
    }
    return s.finish();
}

void StreamingSave::discard() {
    State& s = *state_;
    if (!s.done) s.failed({});
    s.done = true;
    s.forgetTemporary();
    s.old = Fd();
}

int removeStaleTemporaries(const std::string& path) {
    // Beside the file the links lead to; for a file not there, beside the
    // name in the folder the links lead to.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    } else if (char* folder = ::realpath(folderOf(path).c_str(), nullptr)) {
        target = std::string(folder) + "/" + baseOf(path);
        std::free(folder);
    }
    return removeStale(target);
}

} // namespace wh_safe_save
