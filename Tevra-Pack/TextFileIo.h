// Whole-file reading and safe saving for the Text File module. One source per
// platform; paths are UTF-8 (the Windows source opens by UTF-16). [ui]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A test's faults for the file calls: a program that exports this function
// is asked before each file call of a save, with the call's name ("open",
// "create", "write", "fallocate", "ftruncate", "fsync", "close", "fchown",
// "fchmod", "flistxattr", "fgetxattr", "fsetxattr", "rename"; on Windows
// "open", "create", "write", "allocate", "truncate", "flush", "close",
// "replace") and the file's path; a non-zero answer is the error (errno, or
// a Win32 error code) the call fails with, unmade.
extern "C" {
typedef int (*WhTextFileFault)(const char* call, const char* path);
}
#define WH_TEXT_FILE_FAULT_SYMBOL "wh_text_file_fault"

namespace tevra_text_file {

// The largest file read into memory (its text pin holds up to four times as
// many bytes); a larger one is refused unread.
inline constexpr std::int64_t maxFileBytes = std::int64_t(16) << 20;

// Every byte of a regular file of at most maxFileBytes; nothing for a missing
// file, a directory, a FIFO, a device, a larger file or a read that fails.
// The Windows build reads CR LF as LF.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces the file's bytes with text, refused (false, nothing written)
// where an ordinary open of the file for writing would be refused. Safe path:
// a temporary file beside it takes the text, the old file's owner, group,
// mode and extended attributes (ACLs with them), every write and the close
// checked, and is renamed over it. In place instead, for a file with further
// hard links, where the folder takes no new file (no permission, read-only)
// or where a property cannot be carried over: room for the whole text is made
// first, and where it cannot be had nothing is written. No room, a quota or
// an I/O error on the safe path fails the save with the old file untouched.
// A symbolic link is written through to the file it names (a dangling one
// creates it). The Windows build writes LF as CR LF. False when the text was
// not stored.
bool saveWholeFile(const std::string& path, std::string_view text);

// The platform's text mode, done by hand so that it reads the same on every
// build that uses it.
inline std::string crlfToLf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) out += bytes[i];
    return out;
}

inline std::string lfToCrlf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace tevra_text_file
