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

// False only when nothing stands at `path` or at the end of its links (a dangling
// link names a file still to be made).
bool pathTaken(const std::string& path);

// Removes what saves of `path` by processes that no longer run (killed midway)
// left beside it: the temporaries of wh_safe_save and brv's older NAME.tmp-PID-N.
void removeStaleSaves(const std::string& path);

// Gathers the text in memory and on commit saves it to `path` by the rules of
// wh_safe_save: a new file renamed over the old one, or the old file written
// in place where renaming would lose something or is refused; a failure at any
// step leaves the old file as it was. A symlink is written through (a dangling
// one makes the file it names); a folder, device or file the user may not
// write is never written.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The stream the text goes to; null when there is none.
    std::FILE* file() const { return file_; }
    // Saves what was written; false on any failure, the old file as it was.
    bool commit();

private:
    void discard();

    std::string path_;
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
};

} // namespace platform
