// The file calls the library makes, one function a call, each told the path
// of the file it concerns. system_posix.cpp and system_windows.cpp make the
// real calls; a test build links its own definitions instead, which can fail
// a chosen call with a chosen error. A failure sets errno (POSIX) or the
// last error (Windows) as the call would. On POSIX every call on a file or
// folder goes through here except readdir/closedir on a folder opendir gave,
// realpath of the path removeStaleTemporaries is given, fcntl clearing
// O_NONBLOCK on a device and the close of a descriptor dropped unused.
#pragma once

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <cstddef>

namespace wh_safe_save::system {

#if defined(_WIN32)
// "open": the target, an existing file; "create": a new file.
HANDLE createFile(const char* call, const wchar_t* path, DWORD access, DWORD share,
                  DWORD disposition, DWORD flags);
BOOL writeFile(const wchar_t* path, HANDLE h, const void* data, DWORD size, DWORD* written);
BOOL readFile(const wchar_t* path, HANDLE h, void* data, DWORD size, DWORD* read);
// "allocate": room reserved for `bytes`; "truncate": the end moved to `bytes`.
BOOL allocate(const wchar_t* path, HANDLE h, LONGLONG bytes);
BOOL truncate(const wchar_t* path, HANDLE h, LONGLONG bytes);
BOOL flush(const wchar_t* path, HANDLE h);
BOOL close(const wchar_t* path, HANDLE h);
// "replace": ReplaceFileW of `replacement` over `target` (the old file moved
// to `backup` on the way, when given), or MoveFileExW to the target.
BOOL replaceFile(const wchar_t* target, const wchar_t* replacement,
                 const wchar_t* backup = nullptr);
BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags);
#else
// "open": the target as an ordinary open for writing reaches it, "reopen":
// the file reached, again for reading, "create": a new file, "folder": the
// target's folder, for its sync.
int open(const char* call, const char* path, int flags, mode_t mode);
int stat(const char* path, struct stat* st);
int lstat(const char* path, struct stat* st);
int fstat(const char* path, int fd, struct stat* st);
ssize_t readlink(const char* path, char* to, std::size_t size);
ssize_t write(const char* path, int fd, const void* data, std::size_t size);
ssize_t pread(const char* path, int fd, void* data, std::size_t size, off_t offset);
ssize_t pwrite(const char* path, int fd, const void* data, std::size_t size, off_t offset);
off_t lseek(const char* path, int fd, off_t offset);
// Room for `length` bytes from the start, the file's length unchanged.
int fallocate(const char* path, int fd, off_t length);
int ftruncate(const char* path, int fd, off_t length);
int fsync(const char* path, int fd);
int close(const char* path, int fd);
int fchown(const char* path, int fd, uid_t owner, gid_t group);
int fchmod(const char* path, int fd, mode_t mode);
// The inode flags (chattr's).
int getFlags(const char* path, int fd, int* flags);
int setFlags(const char* path, int fd, int flags);
ssize_t flistxattr(const char* path, int fd, char* names, std::size_t size);
ssize_t fgetxattr(const char* path, int fd, const char* name, void* value, std::size_t size);
int fsetxattr(const char* path, int fd, const char* name, const void* value, std::size_t size);
int fremovexattr(const char* path, int fd, const char* name);
int rename(const char* from, const char* to);
int unlink(const char* path);
DIR* opendir(const char* path);
#endif

} // namespace wh_safe_save::system
