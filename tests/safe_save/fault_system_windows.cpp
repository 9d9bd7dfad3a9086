// The library's file calls for a test build: each asks the fault table first
// and fails with its error, unmade, or makes the real call.
#include <string>

#include "fault_table.h"
#include "safe_save_system.h"

namespace wh_safe_save::system {

namespace {

std::string narrow(const wchar_t* path) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, path, -1, s.data(), n, nullptr, nullptr);
    if (!s.empty()) s.pop_back();
    return s;
}

bool faulted(const char* call, const wchar_t* path) {
    static wh_save_faults::FaultTable table;
    char now[4096];
    const DWORD n = GetEnvironmentVariableA("WH_SAVE_FAULTS", now, sizeof now);
    const int error =
        table.errorFor(call, narrow(path), n > 0 && n < sizeof now ? std::string(now, n) : "");
    if (error) SetLastError(DWORD(error));
    return error != 0;
}

} // namespace

HANDLE createFile(const char* call, const wchar_t* path, DWORD access, DWORD share,
                  DWORD disposition, DWORD flags) {
    if (faulted(call, path)) return INVALID_HANDLE_VALUE;
    return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}
BOOL writeFile(const wchar_t* path, HANDLE h, const void* data, DWORD size, DWORD* written) {
    return !faulted("write", path) && WriteFile(h, data, size, written, nullptr);
}
BOOL readFile(const wchar_t* path, HANDLE h, void* data, DWORD size, DWORD* read) {
    return !faulted("read", path) && ReadFile(h, data, size, read, nullptr);
}
BOOL allocate(const wchar_t* path, HANDLE h, LONGLONG bytes) {
    if (faulted("allocate", path)) return FALSE;
    FILE_ALLOCATION_INFO info{};
    info.AllocationSize.QuadPart = bytes;
    return SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info);
}
BOOL truncate(const wchar_t* path, HANDLE h, LONGLONG bytes) {
    if (faulted("truncate", path)) return FALSE;
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = bytes;
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &info, sizeof info);
}
BOOL flush(const wchar_t* path, HANDLE h) { return !faulted("flush", path) && FlushFileBuffers(h); }
BOOL close(const wchar_t* path, HANDLE h) {
    // The handle is gone either way, as after a real failed close.
    const bool fails = faulted("close", path);
    const DWORD error = GetLastError();
    const BOOL closed = CloseHandle(h);
    if (!fails) return closed;
    SetLastError(error);
    return FALSE;
}
BOOL replaceFile(const wchar_t* target, const wchar_t* replacement, const wchar_t* backup) {
    if (faulted("replace", target)) {
        // Stopped half way, as the real call can: the old file already gone
        // from its name (to the backup, or to a name of the system's own,
        // which this stands for by removing it), the new one under its own.
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
            error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            (void)(backup ? MoveFileExW(target, backup, 0) : DeleteFileW(target));
        SetLastError(error);
        return FALSE;
    }
    return ReplaceFileW(target, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr);
}
BOOL moveFile(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return !faulted("replace", to) && MoveFileExW(from, to, flags);
}

} // namespace wh_safe_save::system
