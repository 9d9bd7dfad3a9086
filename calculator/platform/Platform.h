#pragma once
// The calculator's seam to the operating system: executable path, command line
// and whole-file reading and replacing. Paths are native (UTF-8 bytes here).

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The target of a symbolic link, read whole; false when it cannot be read or is
// longer than `limit` bytes (a cut path is never handed out).
bool readLinkWhole(const std::string& link, std::size_t limit, std::string& target);

// Full path of the running executable; false when it cannot be had whole.
bool executablePath(std::string& path);

// The process's arguments as the kernel recorded them; false when unreadable.
bool commandLine(std::vector<std::string>& args);

// Reads a regular file of at most `cap` bytes whole; false for anything else.
bool readWholeFile(const std::string& path, std::size_t cap, std::string& bytes);

// False only when nothing at all stands at `path` (a link counts, dangling or not).
bool pathTaken(const std::string& path);

// Writes a new file beside `path` and, on commit, renames it over `path`, so that a
// failure at any step leaves the old file as it was. Where no file can be made beside
// it (a folder the user may not write) but the old file is writable, the text is
// gathered in memory and written over the old file in place on commit.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The open temporary file, or null when it could not be created.
    std::FILE* file() const { return file_; }
    // Flushes, syncs, closes and renames (or writes in place); false on any failure,
    // with the temporary file removed.
    bool commit();

private:
    void discard();
    bool writeInPlace();

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    // In-place mode: file_ writes into this buffer.
    bool inPlace_ = false;
    char* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
};

} // namespace platform
