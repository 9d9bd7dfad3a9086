// Safe saving on POSIX systems: the rules of safe_save.h with open, rename,
// posix_fallocate and the extended attributes (POSIX ACLs among them).
#include "safe_save.h"

#include <dirent.h>
#include <fcntl.h>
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
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
}

// Errors that writing in place would meet as well: the save fails.
bool noRoomOrIo(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG;
}

// errno, never 0: a call that failed without saying why still failed.
int lastErrno() { return errno ? errno : EIO; }

bool writeAll(const Fd& fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = system::write(fd.name(), fd.get(), bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Moves all of `size` bytes at `at` with `call` (pread or pwrite), again
// after an interruption; false (errno set) on failure or a shorter file.
template <typename Bytes, typename Call>
bool allAt(Bytes* bytes, std::size_t size, off_t at, Call call) {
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

bool writeAllAt(const Fd& fd, const char* bytes, std::size_t size, off_t at) {
    return allAt(bytes, size, at, [&](const char* b, std::size_t n, off_t o) {
        return system::pwrite(fd.name(), fd.get(), b, n, o);
    });
}

bool readAllAt(const Fd& fd, char* bytes, std::size_t size, off_t at) {
    return allAt(bytes, size, at, [&](char* b, std::size_t n, off_t o) {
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

// The name a save changes: a chain of links followed to its end, which for a
// dangling link is the name it points to. Nothing (errno set) for a loop or
// a link that cannot be read.
std::optional<std::string> finalName(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> link(PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
            if (n >= 0) errno = ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string to(link.data(), static_cast<std::size_t>(n));
        path = to.front() == '/' ? to : folderOf(path) + "/" + to;
    }
    errno = ELOOP;
    return std::nullopt;
}

// The start of a temporary's name for a target: its name cut short (never
// inside a UTF-8 sequence), so that the temporary's fits wherever the
// target's does.
std::string temporaryPrefix(const std::string& target) {
    std::string name = baseOf(target);
    std::size_t keep = std::min<std::size_t>(name.size(), 32);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + temporaryMark;
}

// A new file in `folder` that nobody else has opened, named for the target.
Fd makeTemporary(const std::string& folder, const std::string& target, mode_t mode) {
    std::random_device seed;
    std::mt19937 random(seed());
    static const char digits[] = "0123456789abcdef";
    const std::string start =
        folder + "/" + temporaryPrefix(target) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = start;
        for (int i = 0; i < 8; ++i) name += digits[random() % 16];
        Fd fd = openFile("create", name, O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd || errno != EEXIST) return fd;
    }
    return Fd();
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

// The old file's owner, group, extended attributes and mode on the new one.
// The mode goes last: a change of owner clears the set-id bits, and an ACL
// sets the group bits.
Carried carryOver(const Fd& old, const struct stat& st, const Fd& made, int& error) {
    struct stat now {};
    if (::fstat(made.get(), &now) != 0) return notCarried(error);
    if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
        system::fchown(made.name(), made.get(), st.st_uid, st.st_gid) != 0)
        return notCarried(error);
    const Carried attributes = copyAttributes(old, made, error);
    if (attributes != Carried::Yes) return attributes;
    if (system::fchmod(made.name(), made.get(), st.st_mode & 07777) != 0) return notCarried(error);
    return Carried::Yes;
}

// Makes a rename durable; the file is stored either way.
void syncFolder(const std::string& target) {
    Fd folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "");
    if (folder) ::fsync(folder.get());
}

// Where new content comes from: memory, or a temporary file already written.
struct Content {
    std::string_view memory;
    const Fd* file = nullptr;
    std::int64_t size = 0;
};

// Puts the old bytes back and the old length; as far as the file lets it.
void restore(const Fd& fd, const std::optional<std::string>& old, off_t oldSize) {
    if (old) (void)writeAllAt(fd, old->data(), old->size(), 0);
    (void)system::ftruncate(fd.name(), fd.get(), oldSize);
    (void)system::fsync(fd.name(), fd.get());
}

// Writes over the file's own bytes: room for the whole content first, so that
// a file system without it leaves the old bytes; then the content, then the
// end cut. On any failure from the reservation on, the old bytes and length
// come back. `readable`: the file is open for reading as well (its old bytes
// can be kept for that).
Outcome writeInPlace(Fd fd, bool readable, const Content& content) {
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return {Result::Failed, lastErrno()};
    if (!S_ISREG(st.st_mode)) return {Result::Refused, EINVAL};
    std::optional<std::string> old;
    if (readable) {
        try {
            old.emplace(static_cast<std::size_t>(st.st_size), '\0');
        } catch (const std::bad_alloc&) {
            return {Result::Failed, ENOMEM};
        }
        if (!readAllAt(fd, old->data(), old->size(), 0)) return {Result::Failed, lastErrno()};
    }
    const auto size = static_cast<off_t>(content.size);
    if (size > 0) {
        const int error = system::fallocate(fd.name(), fd.get(), size);
        if (error) {
            // Nothing written: not even a length a failed reservation left.
            struct stat now {};
            if (::fstat(fd.get(), &now) == 0 && now.st_size != st.st_size)
                (void)system::ftruncate(fd.name(), fd.get(), st.st_size);
            return {Result::Failed, error};
        }
    }
    bool written = true;
    if (content.file) {
        std::vector<char> buffer(std::size_t(1) << 20);
        for (off_t at = 0; written && at < size;) {
            const auto n = static_cast<std::size_t>(
                std::min<off_t>(size - at, static_cast<off_t>(buffer.size())));
            written = readAllAt(*content.file, buffer.data(), n, at) &&
                      writeAllAt(fd, buffer.data(), n, at);
            at += static_cast<off_t>(n);
        }
    } else {
        written = writeAllAt(fd, content.memory.data(), content.memory.size(), 0);
    }
    if (!written || system::ftruncate(fd.name(), fd.get(), size) != 0 ||
        system::fsync(fd.name(), fd.get()) != 0) {
        const int error = lastErrno();
        restore(fd, old, st.st_size);
        return {Result::Failed, error};
    }
    if (!fd.close()) {
        const int error = lastErrno();
        Fd again = openFile("open", fd.path(), O_WRONLY);
        if (again) restore(again, old, st.st_size);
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
    std::string target;    // the name changed: links followed
    bool exists = false;   // the target is an existing regular file
    bool readable = false; // and `old` may be read
    bool direct = false;   // a device or FIFO, written directly
    bool inPlace = false;  // the content goes over the old file's own bytes
    Fd old;                // the target opened for writing
    struct stat oldStat {};
    Fd temporary;
    std::string temporaryName;
    int error = 0;
    bool done = false;

    void forgetTemporary() {
        if (temporaryName.empty()) return;
        temporary = Fd();
        ::unlink(temporaryName.c_str());
        const std::string name = std::exchange(temporaryName, std::string());
        if (watch) watch(name, false);
    }

    // Opens what the save needs. `streaming`: the content is yet to come, so
    // a temporary file is needed even when the save goes in place.
    void start(const std::string& path, bool streaming) {
        if (path.empty()) {
            started = {Result::Refused, ENOENT};
            return;
        }
        const auto name = finalName(path);
        if (!name) {
            started = {Result::Refused, lastErrno()};
            return;
        }
        target = *name;
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                started = {Result::Refused, lastErrno()};
                return;
            }
            startNew(streaming);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            started = {Result::Refused, EISDIR};
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            startDirect(st);
            return;
        }
        // Refused where an ordinary open for writing is; read as well where
        // it may be, to keep the old bytes for an in-place write. No device
        // opened: one put there meanwhile fails the open (no reader) or the
        // check after it.
        old = openFile("open", target, O_RDWR | O_NONBLOCK);
        readable = bool(old);
        if (!old && errno == EACCES) old = openFile("open", target, O_WRONLY | O_NONBLOCK);
        if (!old) {
            started = {Result::Refused, lastErrno()};
            return;
        }
        if (::fstat(old.get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode)) {
            started = {Result::Refused, EINVAL};
            return;
        }
        exists = true;
        // A rename would leave the file's other names with the old content.
        inPlace = oldStat.st_nlink > 1;
        if (inPlace && !streaming)
            started = {Result::Stored, 0};
        else
            makeTemporaryFor(streaming);
    }

    void startNew(bool streaming) {
        // Made as an open would make it (the umask, a default ACL of the folder).
        temporary = makeTemporary(folderOf(target), target, 0666);
        if (temporary) {
            watched();
            started = {Result::Stored, 0};
            return;
        }
        const int error = lastErrno();
        // Where the folder takes no new file, the target cannot be created either.
        if (!streaming && writeInPlaceOn(error)) {
            inPlace = true;
            started = {Result::Stored, 0};
            return;
        }
        const bool refused = writeInPlaceOn(error) || error == ENOENT || error == ENOTDIR;
        started = {refused ? Result::Refused : Result::Failed, error};
    }

    void startDirect(const struct stat& st) {
        if (!options.allowDevices) {
            started = {Result::Refused, EINVAL};
            return;
        }
        old = openFile("open", target, O_WRONLY);
        struct stat now {};
        if (!old || ::fstat(old.get(), &now) != 0) {
            started = {Result::Refused, lastErrno()};
            return;
        }
        if (S_ISDIR(now.st_mode) || (now.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
            started = {Result::Refused, EINVAL};
            return;
        }
        direct = true;
        started = {Result::Stored, 0};
    }

    void watched() {
        temporaryName = temporary.path();
        if (watch) watch(temporaryName, true);
    }

    void makeTemporaryFor(bool streaming) {
        temporary = makeTemporary(folderOf(target), target, 0600);
        if (!temporary) {
            const int error = lastErrno();
            if (!writeInPlaceOn(error)) {
                started = {Result::Failed, error};
                return;
            }
            inPlace = true;
            if (streaming) {
                if (!options.systemTemporaryFolder) {
                    started = {Result::Failed, error};
                    return;
                }
                const char* tmp = std::getenv("TMPDIR");
                temporary = makeTemporary(tmp && *tmp ? tmp : "/tmp", target, 0600);
                if (!temporary) {
                    started = {Result::Failed, lastErrno()};
                    return;
                }
                watched();
            }
            started = {Result::Stored, 0};
            return;
        }
        watched();
        started = {Result::Stored, 0};
    }

    // The content in place of the target, by the way start() chose.
    // The old file's properties are carried over last: a write by another
    // than root would clear set-id bits given before it.
    Outcome finish(const Content& content) {
        if (inPlace) return finishInPlace(content);
        if (exists) {
            const Carried carried = carryOver(old, oldStat, temporary, error);
            if (carried == Carried::Failed) {
                const Outcome failed{Result::Failed, std::exchange(error, 0)};
                forgetTemporary();
                return failed;
            }
            error = 0;
            if (carried == Carried::InPlace) return finishInPlace(content);
        }
        if (system::fsync(temporary.name(), temporary.get()) != 0 || !temporary.close()) {
            const Outcome failed{Result::Failed, lastErrno()};
            forgetTemporary();
            return failed;
        }
        if (system::rename(temporaryName.c_str(), target.c_str()) == 0) {
            const std::string name = std::exchange(temporaryName, std::string());
            if (watch) watch(name, false);
            syncFolder(target);
            return {Result::Stored, 0};
        }
        const int error = lastErrno();
        if (!writeInPlaceOn(error)) {
            forgetTemporary();
            return {Result::Failed, error};
        }
        if (content.memory.data()) return finishInPlace(content);
        // The content is read back from the temporary file for the copy.
        temporary = openFile("open", temporaryName, O_RDONLY);
        if (!temporary) {
            const Outcome failed{Result::Failed, lastErrno()};
            forgetTemporary();
            return failed;
        }
        return finishInPlace(content);
    }

    Outcome finishInPlace(Content content) {
        if (!content.memory.data() && temporary) {
            struct stat st {};
            if (::fstat(temporary.get(), &st) != 0) {
                const Outcome failed{Result::Failed, lastErrno()};
                forgetTemporary();
                return failed;
            }
            content.file = &temporary;
            content.size = st.st_size;
        }
        Outcome outcome;
        if (exists) {
            outcome = writeInPlace(std::move(old), readable, content);
        } else {
            // A new file made here is taken away again when the save fails.
            Fd made = openFile("open", target, O_RDWR | O_CREAT | O_EXCL, 0666);
            if (!made)
                outcome = {errno == EEXIST ? Result::Failed : Result::Refused, lastErrno()};
            else if (outcome = writeInPlace(std::move(made), true, content); !outcome.stored())
                ::unlink(target.c_str());
        }
        forgetTemporary();
        return outcome;
    }
};

Outcome saveFile(const std::string& path, std::string_view content, const Options& options,
                 const TemporaryWatch& watch) {
    StreamingSave::State state;
    state.options = options;
    state.watch = watch;
    state.start(path, false);
    if (!state.started.stored()) return state.started;
    Content whole{content.data() ? content : std::string_view("", 0), nullptr,
                  static_cast<std::int64_t>(content.size())};
    if (state.direct) {
        const bool written = writeAll(state.old, whole.memory.data(), whole.memory.size());
        const int error = written ? 0 : lastErrno();
        if (!state.old.close() && written) return {Result::Failed, lastErrno()};
        return written ? Outcome{Result::Stored, 0} : Outcome{Result::Failed, error};
    }
    if (!state.inPlace && !writeAll(state.temporary, whole.memory.data(), whole.memory.size())) {
        const Outcome failed{Result::Failed, lastErrno()};
        state.forgetTemporary();
        return failed;
    }
    return state.finish(whole);
}

StreamingSave::StreamingSave(const std::string& path, const Options& options, TemporaryWatch watch)
    : state_(std::make_unique<State>()) {
    state_->options = options;
    state_->watch = std::move(watch);
    state_->start(path, true);
    if (!state_->started.stored()) {
        state_->forgetTemporary();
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
    if (fd < 0 || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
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
    return s.finish(Content{});
}

void StreamingSave::discard() {
    State& s = *state_;
    s.done = true;
    s.forgetTemporary();
    s.old = Fd();
}

int removeStaleTemporaries(const std::string& path) {
    const std::string target = finalName(path).value_or(path);
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // PID-RANDOM: digits, a dash, eight hex digits.
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        if (dash == std::string::npos || dash == 0 || dash > 9 || rest.size() != dash + 9 ||
            rest.find_first_not_of("0123456789") != dash ||
            rest.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        // Only our own files: another user's process may live where we do not see it.
        const std::string file = folder + "/" + name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlink(file.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace wh_safe_save
