// The one way wh-host writes a file, a save by the rules of wh_safe_save. A
// regular file (or a new one) is written into a temporary file of its own,
// which is put in place once the command has succeeded (see stop.h): renamed
// over the old file, or copied over the old file's own bytes where renaming
// would lose something (further hard links, an owner, group, attribute or
// ACL that cannot be carried over) or is refused (a sticky folder, a folder
// that takes no new file). A failure, a stop or a signal leaves what stood
// there as it was, and two writers to one file both end with a whole file. A
// symlink is written through to the file it names. What is not a regular
// file (a device, a FIFO) is written directly and never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wh_host {

class OutputFile {
public:
    // `what` names the file in messages ("audio file", "PNG"). Throws
    // HostError(EXIT_FILE) naming the path and the cause.
    OutputFile(const std::string& path, const std::string& what);
    // Removes the temporary file unless committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The open file's descriptor (a C runtime one on Windows).
    int descriptor() const { return descriptor_; }
    // Writes all of `bytes`; false on failure, with the cause kept for
    // cause().
    bool write(const void* data, size_t bytes);
    // Moves to `offset` from the start; false on failure.
    bool seek(std::int64_t offset);
    // The errno of the last failure of write() or seek(); 0 for none.
    int lastError() const { return error_; }
    // The system's words for that failure, or for `error` when given.
    std::string cause(int error = 0) const;
    // Throws HostError(EXIT_FILE): "cannot write WHAT PATH: CAUSE".
    [[noreturn]] void fail(const std::string& cause) const;

    // The file is whole: it is put in place when the command ends (placeAtEnd
    // in stop.h), or at once in a program without wh-host's end; throws
    // HostError(EXIT_FILE) and removes the temporary file when that fails.
    void commit();

    struct Saving;

private:
    std::unique_ptr<Saving> saving_; // until committed
    int descriptor_ = -1;
    int error_ = 0;
};

} // namespace wh_host
