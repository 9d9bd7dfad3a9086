// The one way wh-host writes a file, a save by the rules of wh_safe_save. A
// regular file (or a new one) is written into a temporary file of its own,
// which commit() puts in place: renamed over the old file, or copied over
// the old file's own bytes where renaming would lose something (further hard
// links, an owner, group, attribute or ACL that cannot be carried over) or
// is refused (a sticky folder, a folder that takes no new file). A failure,
// a stop or a signal leaves what stood there as it was, and two writers to
// one file both end with a whole file. A symlink is written through to the
// file it names. What is not a regular file (a device, a FIFO) is written
// directly and never replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wh_safe_save {
class StreamingSave;
}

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
    // The temporary file is out of the signal handler's list (signals held).
    void forget(const std::filesystem::path::string_type& temporary);

    std::string path_;
    std::string what_;
    std::unique_ptr<wh_safe_save::StreamingSave> save_;
    int descriptor_ = -1;
    int error_ = 0;
    bool committed_ = false;
    std::vector<PendingOutput*> pending_; // its entries in the list the signal handler removes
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
