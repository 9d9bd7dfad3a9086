// The Text File's reading and saving on Windows: UTF-16 paths, no sharing
// restrictions on reading, text mode done by hand.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <utility>

#include "TextFileIo.h"
#include "mp_text_convert.h"
#include "safe_save.h"

namespace tevra_text_file {

namespace {

// Closes the handle at scope end; both INVALID_HANDLE_VALUE, which a failed CreateFileW returns,
// and null count as no handle.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (*this) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

private:
    HANDLE h_;
};

// Only a disk file that is not a directory passes, so pipes and consoles are refused before their
// size is asked.
bool isRegularFile(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Bytes that are not UTF-8 name no file here: replaced, they would name another.
bool isUtf8(const std::string& path) {
    // MB_ERR_INVALID_CHARS makes the count 0 for any invalid sequence; an empty path skips the
    // check and is left to CreateFileW.
    return path.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                               int(path.size()), nullptr, 0) > 0;
}

} // namespace

ReadOutcome readWholeFile(const std::string& path) {
    const auto failed = [](std::string cause) { return ReadOutcome{std::nullopt, cause}; };
    // GetLastError is read right after the failing call, before another call can change it.
    const auto system = [&] { return failed(wh_safe_save::describe(int(GetLastError()))); };
    if (!isUtf8(path)) return failed("the name is not UTF-8");
    const std::wstring wide = wh::wideFromUtf8(path);
    // Other processes can keep reading and writing the file, and can rename or delete it, while it
    // is open here.
    Handle h(CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return system();
    if (!isRegularFile(h.get())) return failed("not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) return system();
    if (size.QuadPart > maxFileBytes) return failed(tooLarge());
    // The buffer is sized once from the reported size, so bytes added during the read are not
    // taken.
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(h.get(), bytes.data() + filled, DWORD(bytes.size() - filled), &n, nullptr))
            return system();
        if (n == 0) break; // shrank while read
        filled += n;
    }
    // Trims the buffer when the file shrank: with 100 bytes reported and 60 read, 60 are kept.
    bytes.resize(filled);
    // Line ends are turned from CRLF to LF here, and back with lfToCrlf on saving.
    return {crlfToLf(bytes), {}};
}

SaveOutcome saveWholeFile(const std::string& path, std::string_view text) {
    const wh_safe_save::Outcome o = wh_safe_save::saveFile(path, lfToCrlf(text));
    if (o.stored()) return {true, {}};
    return {false, wh_safe_save::describe(o.error)};
}

} // namespace tevra_text_file
