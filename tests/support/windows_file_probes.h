// What the Windows tests look at in a file (the POSIX ones: file_probes.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>

namespace wh_test {

// The file's identity: two names of one file (a link and what it names) have
// the same; a save through a new file changes it, one in place keeps it. 0
// when the file cannot be opened.
inline std::uint64_t fileIndex(const std::filesystem::path& file) {
    HANDLE h = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return known ? (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

} // namespace wh_test
