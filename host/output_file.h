// The one way wh-host writes a file. A regular file (or a new one) is written
// into a temporary file of a unique name beside it, which commit() renames
// over it: a failure, a stop or a signal leaves what stood there as it was,
// and two writers to one file both end with a whole file. A symlink is
// written through to the file it names; an existing file keeps its mode,
// owner and group. What is not a regular file (a device, a FIFO) is written
// directly and never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace wh_host {

struct PendingOutput;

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

    // Closes the file and puts it in place; throws HostError(EXIT_FILE) and
    // removes the temporary file when that fails.
    void commit();

private:
    void discard();
    // Its name is out of the signal handler's list (signals held).
    void forgetTemporary();

    std::string path_;
    std::string what_;
    std::filesystem::path temporary_; // empty: written directly
    std::filesystem::path target_;    // what the temporary file replaces
    int descriptor_ = -1;
    int error_ = 0;
    bool committed_ = false;
    PendingOutput* pending_ = nullptr; // its entry in the list the signal handler removes
};

// From now on SIGINT, SIGTERM and SIGHUP (those not ignored) write out what
// standard output holds, remove every output's temporary file and end the
// process with 128 + the signal and a message; SIGPIPE is ignored, so that
// a write to a reader that went away fails instead. Call it on the thread
// that writes the outputs, before any other thread starts: only a thread of
// its own takes these signals. An OutputFile asks for this itself.
void stopOnSignals();

// Standard output's reader went away: removes every output's temporary file
// and ends the process with 1 and "cannot write standard output".
[[noreturn]] void stopOnBrokenPipe();

} // namespace wh_host
