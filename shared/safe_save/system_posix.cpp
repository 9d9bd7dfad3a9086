// The real file calls of the library (see safe_save_system.h).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include "safe_save_system.h"

namespace wh_safe_save::system {

// The leading string argument of this and the other wrappers below is not used here. As with
// open(2), the mode only matters when the flags create a file.
int open(const char*, const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int stat(const char* path, struct stat* st) { return ::stat(path, st); }
int lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int fstat(const char*, int fd, struct stat* st) { return ::fstat(fd, st); }
// As with readlink(2), the result is not NUL-terminated, and a target longer than size is cut off
// without an error.
ssize_t readlink(const char* path, char* to, std::size_t size) {
    return ::readlink(path, to, size);
}
ssize_t write(const char*, int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}
ssize_t pread(const char*, int fd, void* data, std::size_t size, off_t offset) {
    return ::pread(fd, data, size, offset);
}
ssize_t pwrite(const char*, int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
// Always seeks from the start of the file, so the offset is absolute. The new offset is returned,
// or -1 on failure.
off_t lseek(const char*, int fd, off_t offset) { return ::lseek(fd, offset, SEEK_SET); }
// FALLOC_FL_KEEP_SIZE reserves blocks for bytes 0 to length while the size that stat reports stays
// unchanged. Filesystems without support fail the call.
int fallocate(const char*, int fd, off_t length) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
}
int ftruncate(const char*, int fd, off_t length) { return ::ftruncate(fd, length); }
int fsync(const char*, int fd) { return ::fsync(fd); }
int close(const char*, int fd) { return ::close(fd); }
int fchown(const char*, int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int fchmod(const char*, int fd, mode_t mode) { return ::fchmod(fd, mode); }
// FS_IOC_GETFLAGS reads the inode attribute flags, the ones that chattr shows, into the int.
int getFlags(const char*, int fd, int* flags) { return ::ioctl(fd, FS_IOC_GETFLAGS, flags); }
// The ioctl takes a pointer, so the address of the by-value copy is passed.
int setFlags(const char*, int fd, int flags) { return ::ioctl(fd, FS_IOC_SETFLAGS, &flags); }
// As with flistxattr(2), a size of 0 returns the buffer size needed. The names come back
// NUL-separated.
ssize_t flistxattr(const char*, int fd, char* names, std::size_t size) {
    return ::flistxattr(fd, names, size);
}
ssize_t fgetxattr(const char*, int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
}
int fsetxattr(const char*, int fd, const char* name, const void* value, std::size_t size) {
    // Flags 0 creates the attribute or replaces an existing value.
    return ::fsetxattr(fd, name, value, size, 0);
}
int fremovexattr(const char*, int fd, const char* name) { return ::fremovexattr(fd, name); }
// On POSIX, std::rename follows rename(2) and replaces an existing target in one step.
int rename(const char* from, const char* to) { return std::rename(from, to); }
int unlink(const char* path) { return ::unlink(path); }
DIR* opendir(const char* path) { return ::opendir(path); }

} // namespace wh_safe_save::system
