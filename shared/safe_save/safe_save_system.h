// The file calls the library makes, one function a call, each told the path
// of the file it concerns. system_posix.cpp and system_windows.cpp make the
// real calls; a test build links its own definitions instead, which can fail
// a chosen call with a chosen error. A failure sets errno (POSIX) or the
// last error (Windows) as the call would.
#pragma once

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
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
int open(const char* call, const char* path, int flags, mode_t mode);
ssize_t write(const char* path, int fd, const void* data, std::size_t size);
ssize_t pread(const char* path, int fd, void* data, std::size_t size, off_t offset);
ssize_t pwrite(const char* path, int fd, const void* data, std::size_t size, off_t offset);
// Returns the error, as posix_fallocate does.
int fallocate(const char* path, int fd, off_t length);
int ftruncate(const char* path, int fd, off_t length);
int fsync(const char* path, int fd);
int close(const char* path, int fd);
int fchown(const char* path, int fd, uid_t owner, gid_t group);
int fchmod(const char* path, int fd, mode_t mode);
ssize_t flistxattr(const char* path, int fd, char* names, std::size_t size);
ssize_t fgetxattr(const char* path, int fd, const char* name, void* value, std::size_t size);
int fsetxattr(const char* path, int fd, const char* name, const void* value, std::size_t size);
int fremovexattr(const char* path, int fd, const char* name);
int rename(const char* from, const char* to);
#endif

} // namespace wh_safe_save::system
