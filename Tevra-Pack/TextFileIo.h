// Whole-file reading and safe saving for the Text File module. One source per
// platform; paths are UTF-8 (the Windows source opens by UTF-16). [ui]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tevra_text_file {

// The largest file read into memory (its text pin holds up to four times as
// many bytes); a larger one is refused unread.
inline constexpr std::int64_t maxFileBytes = std::int64_t(16) << 20;

// Every byte of a file, or why there are none, for the user to read.
struct ReadOutcome {
    std::optional<std::string> bytes;
    std::string cause; // when there are no bytes: the system's words, or ours
};

// Every byte of a regular file of at most maxFileBytes; nothing for a missing
// file, a directory, a FIFO, a device, a larger file or a read that fails.
// The Windows build reads CR LF as LF.
ReadOutcome readWholeFile(const std::string& path);

// Whether the text was stored, and why not when it was not.
struct SaveOutcome {
    bool stored = false;
    std::string cause; // when not stored: the system's words
};

// Replaces the file's bytes with text by the safe-save rules (a new file
// renamed over it, or in place where it must be; a failure leaves the old
// file as it was), refused where an ordinary open for writing would be, and
// for anything but a regular file. The Windows build writes LF as CR LF.
SaveOutcome saveWholeFile(const std::string& path, std::string_view text);

// The cause given for a file larger than maxFileBytes.
inline std::string tooLarge() {
    return "larger than " + std::to_string(maxFileBytes >> 20) + " MiB";
}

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
