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
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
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
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

bool writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : DWORD(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool isRegularFile(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool writeInPlace(const std::wstring& target, std::string_view bytes) {
    Handle h(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h || !isRegularFile(h.get())) return false;
    if (!writeAll(h.get(), bytes) || !SetEndOfFile(h.get()) || !FlushFileBuffers(h.get()))
        return false;
    return h.close();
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

    std::wstring temporary;
    Handle h(INVALID_HANDLE_VALUE);
    for (unsigned attempt = 0; attempt < 16 && !h; ++attempt) {
        temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                    std::to_wstring(GetTickCount() + attempt) + L".tmp";
        h = Handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!h) return writeInPlace(target, bytes);
    bool stored = writeAll(h.get(), bytes) && FlushFileBuffers(h.get());
    stored = h.close() && stored;
    // ReplaceFileW keeps the old file's attributes and security.
    if (stored)
        stored = exists ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                        : MoveFileExW(temporary.c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!stored) DeleteFileW(temporary.c_str());
    return stored;
}

} // namespace tevra_text_file
