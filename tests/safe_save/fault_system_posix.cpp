// The library's file calls for a test build: each asks the fault table first
// and fails with its error, unmade, or makes the real call.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "fault_table.h"
#include "safe_save_system.h"

namespace wh_safe_save::system {

namespace {

// Looks up whether the named call on this path should fail, using one static table built on first
// use and the WH_SAVE_FAULTS variable read afresh at each call, so a test can change the faults
// between calls; an unset variable counts as an empty string. A nonzero answer is put in errno so
// the caller sees it as an ordinary failed system call.
bool faulted(const char* call, const char* path) {
    static wh_save_faults::FaultTable table;
    const char* now = std::getenv("WH_SAVE_FAULTS");
    const int error = table.errorFor(call, path, now ? now : "");
    // As a kill -9 at that call would.
    if (error == wh_save_faults::killed) ::kill(::getpid(), SIGKILL);
    // On no fault errno stays untouched, leaving the real call to set it.
    if (error) errno = error;
    return error != 0;
}

} // namespace

// The call name comes from the caller, not a fixed "open", so the table can tell apart opens made
// for different purposes.
int open(const char* call, const char* path, int flags, mode_t mode) {
    return faulted(call, path) ? -1 : ::open(path, flags, mode);
}
int stat(const char* path, struct stat* st) {
    return faulted("stat", path) ? -1 : ::stat(path, st);
}
int lstat(const char* path, struct stat* st) {
    return faulted("lstat", path) ? -1 : ::lstat(path, st);
}
int fstat(const char* path, int fd, struct stat* st) {
    return faulted("fstat", path) ? -1 : ::fstat(fd, st);
}
ssize_t readlink(const char* path, char* to, std::size_t size) {
    return faulted("readlink", path) ? -1 : ::readlink(path, to, size);
}
ssize_t write(const char* path, int fd, const void* data, std::size_t size) {
    return faulted("write", path) ? -1 : ::write(fd, data, size);
}
ssize_t pread(const char* path, int fd, void* data, std::size_t size, off_t offset) {
    // Checked under "read", while pwrite and write share "write", so one table entry fails both
    // kinds of write.
    return faulted("read", path) ? -1 : ::pread(fd, data, size, offset);
}
ssize_t pwrite(const char* path, int fd, const void* data, std::size_t size, off_t offset) {
    return faulted("write", path) ? -1 : ::pwrite(fd, data, size, offset);
}
off_t lseek(const char* path, int fd, off_t offset) {
    // The offset is always absolute from the start of the file.
    return faulted("lseek", path) ? -1 : ::lseek(fd, offset, SEEK_SET);
}
int fallocate(const char* path, int fd, off_t length) {
    // KEEP_SIZE reserves blocks from 0 to length without changing the file's reported size.
    return faulted("fallocate", path) ? -1 : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
}
int ftruncate(const char* path, int fd, off_t length) {
    return faulted("ftruncate", path) ? -1 : ::ftruncate(fd, length);
}
int fsync(const char* path, int fd) { return faulted("fsync", path) ? -1 : ::fsync(fd); }
int close(const char* path, int fd) {
    // The descriptor is gone either way, as after a real failed close.
    const bool fails = faulted("close", path);
    // Saved before the real close, which may overwrite errno.
    const int error = errno;
    // The real close runs even on a fault so the descriptor is released.
    const int result = ::close(fd);
    if (!fails) return result;
    // The fault's error and -1 are returned whatever the real close gave.
    errno = error;
    return -1;
}
int fchown(const char* path, int fd, uid_t owner, gid_t group) {
    return faulted("fchown", path) ? -1 : ::fchown(fd, owner, group);
}
int fchmod(const char* path, int fd, mode_t mode) {
    return faulted("fchmod", path) ? -1 : ::fchmod(fd, mode);
}
int getFlags(const char* path, int fd, int* flags) {
    return faulted("getflags", path) ? -1 : ::ioctl(fd, FS_IOC_GETFLAGS, flags);
}
int setFlags(const char* path, int fd, int flags) {
    // The ioctl reads the flags through a pointer, so the local copy's address is passed.
    return faulted("setflags", path) ? -1 : ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
}
ssize_t flistxattr(const char* path, int fd, char* names, std::size_t size) {
    return faulted("flistxattr", path) ? -1 : ::flistxattr(fd, names, size);
}
ssize_t fgetxattr(const char* path, int fd, const char* name, void* value, std::size_t size) {
    return faulted("fgetxattr", path) ? -1 : ::fgetxattr(fd, name, value, size);
}
int fsetxattr(const char* path, int fd, const char* name, const void* value, std::size_t size) {
    // Flags 0 creates the attribute or replaces an existing one.
    return faulted("fsetxattr", path) ? -1 : ::fsetxattr(fd, name, value, size, 0);
}
int fremovexattr(const char* path, int fd, const char* name) {
    return faulted("fremovexattr", path) ? -1 : ::fremovexattr(fd, name);
}
int rename(const char* from, const char* to) {
    // The fault is looked up by the destination path, not the source.
    return faulted("rename", to) ? -1 : std::rename(from, to);
}
int unlink(const char* path) { return faulted("unlink", path) ? -1 : ::unlink(path); }
DIR* opendir(const char* path) { return faulted("opendir", path) ? nullptr : ::opendir(path); }

} // namespace wh_safe_save::system
