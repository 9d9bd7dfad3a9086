// The Text File's reading and saving on Windows: UTF-16 paths, no sharing
// restrictions on reading, text mode done by hand.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <utility>

#include "TextFileIo.h"
#include "mp_text_convert.h"

namespace tevra_text_file {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& other) noexcept {
        std::swap(h_, other.h_);
        return *this;
    }
    ~Handle() {
        if (*this) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    bool close() {
        if (!*this) return true;
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

// A test's fault for this call, or 0; looked up at each call among the
// exports of the program. A fault sets the last error as the call would.
int fault(const char* call, const std::wstring& path) {
    void* hook = reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(nullptr), WH_TEXT_FILE_FAULT_SYMBOL));
    const int error =
        hook ? reinterpret_cast<WhTextFileFault>(hook)(call, wh::utf8FromWide(path).c_str()) : 0;
    if (error) SetLastError(DWORD(error));
    return error;
}

bool writeAll(HANDLE h, const std::wstring& path, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : DWORD(bytes.size());
        DWORD written = 0;
        if (fault("write", path) || !WriteFile(h, bytes.data(), chunk, &written, nullptr) ||
            written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool isRegularFile(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Handle openFile(const char* call, const std::wstring& path, DWORD share, DWORD disposition) {
    if (fault(call, path)) return Handle(INVALID_HANDLE_VALUE);
    return Handle(CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool moveTo(HANDLE h, std::int64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

// Writes over the file's own bytes: room for the whole text first (a longer
// end, which the file system allocates), so that a disk without it leaves
// the old text; then the text, then the end cut.
bool writeInPlace(Handle h, const std::wstring& path, std::string_view bytes) {
    LARGE_INTEGER size{};
    if (!h || !isRegularFile(h.get()) || !GetFileSizeEx(h.get(), &size)) return false;
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (length > size.QuadPart &&
        (fault("allocate", path) || !moveTo(h.get(), length) || !SetEndOfFile(h.get()))) {
        if (moveTo(h.get(), size.QuadPart)) SetEndOfFile(h.get());
        return false;
    }
    if (!moveTo(h.get(), 0) || !writeAll(h.get(), path, bytes) || !moveTo(h.get(), length) ||
        fault("truncate", path) || !SetEndOfFile(h.get()) || fault("flush", path) ||
        !FlushFileBuffers(h.get()))
        return false;
    return !fault("close", path) && h.close();
}

// Where a folder cannot take a new file at all; any other failure to make the
// temporary file (a full disk, an I/O error) fails the save.
bool folderRefuses(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// A new file beside the target, under a short name of its own whatever the
// length of the target's.
Handle makeTemporary(const std::wstring& target, std::wstring& name) {
    const auto separator = target.find_last_of(L"\\/");
    const std::wstring folder =
        separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);
    static const wchar_t digits[] = L"0123456789abcdef";
    unsigned long long seed = GetTickCount64() * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = folder + L".tf-";
        for (int i = 0; i < 12; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name += digits[(seed >> 60) & 15];
        }
        name += L".tmp";
        Handle h = openFile("create", name, 0, CREATE_NEW);
        if (h || (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return h;
    }
    return Handle(INVALID_HANDLE_VALUE);
}

enum class Outcome { Stored, Failed, InPlace, LeftUnderItsName };

// The new file renamed over the old one; ReplaceFileW keeps the old file's
// attributes and security.
Outcome moveOver(const std::wstring& target, const std::wstring& temporary, bool exists) {
    if (!exists)
        return !fault("replace", target) &&
                       MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? Outcome::Stored
                   : Outcome::Failed;
    if (!fault("replace", target) &&
        ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr))
        return Outcome::Stored;
    const DWORD error = GetLastError();
    // The old file is gone already and the new one still under its own name,
    // which then holds the only copy of the text.
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)
                   ? Outcome::Stored
                   : Outcome::LeftUnderItsName;
    // Both keep their names: a file that may be written but not replaced is
    // written in place.
    return error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED
               ? Outcome::InPlace
               : Outcome::Failed;
}

} // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
    const std::wstring wide = wh::wideFromUtf8(path);
    Handle h(CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h || !isRegularFile(h.get())) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart > maxFileBytes) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(h.get(), bytes.data() + filled, DWORD(bytes.size() - filled), &n, nullptr))
            return std::nullopt;
        if (n == 0) break; // shrank while read
        filled += n;
    }
    bytes.resize(filled);
    return crlfToLf(bytes);
}

bool saveWholeFile(const std::string& path, std::string_view text) {
    if (path.empty()) return false;
    const std::wstring target = wh::wideFromUtf8(path);
    const std::string bytes = lfToCrlf(text);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Refused where an open for writing is refused (a read-only file, no
    // permission); the same handle writes in place when it must.
    Handle old(INVALID_HANDLE_VALUE);
    if (exists) {
        old = openFile("open", target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       OPEN_EXISTING);
        if (!old || !isRegularFile(old.get())) return false;
    }

    std::wstring temporary;
    Handle h = makeTemporary(target, temporary);
    if (!h) {
        if (!folderRefuses(GetLastError())) return false;
        if (!exists) old = openFile("open", target, FILE_SHARE_READ, OPEN_ALWAYS);
        return writeInPlace(std::move(old), target, bytes);
    }
    bool stored = writeAll(h.get(), temporary, bytes) && !fault("flush", temporary) &&
                  FlushFileBuffers(h.get());
    // Closed before anything else: a file open here can be neither renamed nor
    // deleted.
    const bool closed = h.close();
    stored = closed && !fault("close", temporary) && stored;
    old.close();
    const Outcome outcome = stored ? moveOver(target, temporary, exists) : Outcome::Failed;
    if (outcome == Outcome::Failed || outcome == Outcome::InPlace) DeleteFileW(temporary.c_str());
    if (outcome == Outcome::InPlace)
        return writeInPlace(openFile("open", target, FILE_SHARE_READ, OPEN_EXISTING), target,
                            bytes);
    return outcome == Outcome::Stored;
}

} // namespace tevra_text_file
