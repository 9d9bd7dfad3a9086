// The real file calls of the library (see safe_save_system.h).
#include "safe_save_system.h"

namespace wh_safe_save::system {

// Passes no security attributes and no template handle. Failure returns INVALID_HANDLE_VALUE.
HANDLE createFile(const char*, const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) {
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}
BOOL writeFile(const wchar_t*, HANDLE h, const void* data, DWORD size, DWORD* written) {
    return WriteFile(h, data, size, written, nullptr);
}
BOOL readFile(const wchar_t*, HANDLE h, void* data, DWORD size, DWORD* read) {
    return ReadFile(h, data, size, read, nullptr);
}
// FileAllocationInfo reserves disk space only; the end of file does not move.
BOOL allocate(const wchar_t*, HANDLE h, LONGLONG bytes) {
    FILE_ALLOCATION_INFO info{};
    info.AllocationSize.QuadPart = bytes;
    return SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info);
}
// FileEndOfFileInfo sets the logical length, shortening or extending the file.
BOOL truncate(const wchar_t*, HANDLE h, LONGLONG bytes) {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = bytes;
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &info, sizeof info);
}
BOOL flush(const wchar_t*, HANDLE h) { return FlushFileBuffers(h); }
BOOL close(const wchar_t*, HANDLE h) { return CloseHandle(h); }
// The target takes the replacement's content and the replacement's name is gone. A null backup
// keeps no copy. REPLACEFILE_IGNORE_MERGE_ERRORS lets the call go on when the target's extra data
// cannot be merged.
BOOL replaceFile(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) {
    return ReplaceFileW(target, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr);
}
BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return MoveFileExW(from, to, flags);
}

} // namespace wh_safe_save::system
