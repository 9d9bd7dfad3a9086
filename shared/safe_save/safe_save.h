// Replacing a user's file so that a failure never loses it: the one way brv,
// the module files and wh-host save. One source per platform
// (safe_save_posix.cpp, safe_save_windows.cpp) and what they share
// (safe_save.cpp); paths are UTF-8 bytes (the Windows source opens by UTF-16).
//
// How a save goes (POSIX):
// - First the target is opened as an ordinary open for writing opens it
//   (links followed by the kernel, with its checks; made where it is not
//   there), and what that open reached decides: a regular file is replaced
//   under the name the kernel gives it, a device or FIFO is written directly
//   where the options allow it and refused otherwise. Where the open is
//   refused, the save is refused unwritten with the kernel's error.
// - Safe path: a temporary file of its own beside the target, named
//   `.NAME.wh-save-PID-RANDOM` (NAME cut short so that its path fits where
//   the target's does), made exclusively, given the old file's owner, group,
//   mode, extended attributes, ACLs and inode flags (nothing added),
//   written, synced and renamed over the target.
// - In place, over the old file's own bytes: where the folder takes no new
//   file or the rename is refused, where the file has further hard links, or
//   where a property cannot be carried over. Its old bytes are read first (a
//   file that may not be read is not written in place: refused), room for
//   the new content is reserved without changing the length, then the bytes
//   are written and the end cut; set-id bits and a file capability, which
//   writing clears, are put back. After any failure the old bytes and length
//   are put back. A kill before the first write leaves the old file
//   byte-identical; a kill during the writes can leave old and new bytes
//   mixed.
// - A failure (no room, a quota, an I/O error, a file too large, also past
//   the file-size limit, without the signal ending the process) leaves the
//   old file byte-identical (same file, no temporary left) and says why; a
//   new file the open made is taken away again.
// - Every save removes its target's temporaries that processes of the same
//   user no longer running left (removeStaleTemporaries).
//
// Threads: every call blocks on file I/O; call from any thread but the audio
// thread, one thread at a time per StreamingSave. No global state besides
// the file system and one setting: a save makes the process ignore SIGXFSZ
// where the signal has its default action (ending the process), so that a
// write past the file-size limit fails with EFBIG, also the caller's own
// through descriptor(). Nothing throws except std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace wh_safe_save {

enum class Result {
    Stored,        // the target holds the new content, in a new file renamed over it
    StoredInPlace, // the target holds the new content, written over its own bytes
    // Not written, the target as it was: it may not be written (an open for
    // writing is refused), it is a directory, a symlink loop, a device or
    // FIFO the options refuse, a file that may not be read would be written
    // in place, or the path is empty.
    Refused,
    // Not stored, the target as it was (byte-identical, no temporary left):
    // no room, a quota, an I/O error, a file too large, or a call that failed.
    Failed,
};

struct Outcome {
    Outcome() = default;
    Outcome(Result r, int e, std::string kept = {})
        : result(r), error(e), keptTemporary(std::move(kept)) {}
    Result result = Result::Failed;
    // Why it was refused or failed: an errno value (a Win32 error code on
    // Windows); 0 when stored.
    int error = 0;
    // Failed with the old file already gone from its name (Windows: a
    // replace that stopped half way and could not be undone): the file, UTF-8
    // path, that holds the only copy of the new content, left for the user
    // and never removed. Empty otherwise.
    std::string keptTemporary;
    bool stored() const { return result == Result::Stored || result == Result::StoredInPlace; }
};

// The system's words for an Outcome's error.
std::string describe(int error);

struct Options {
    // Devices and FIFOs are opened and written directly (never replaced);
    // false refuses them unwritten (error EINVAL).
    bool allowDevices = false;
    // For a StreamingSave whose target's folder takes no new file: stream into
    // a temporary file in the system's temporary folder, copied in place at
    // commit. Without it such a save fails at the start with the folder's
    // error. saveFile always takes it.
    bool systemTemporaryFolder = false;
};

// Called with a temporary file's path as soon as the file exists, and again
// with `exists` false once it is renamed or removed; a caller that removes
// temporaries from a signal handler keeps its own list with this. Called on
// the thread that saves.
using TemporaryWatch = std::function<void(const std::string& path, bool exists)>;

// Saves the whole content at once (the caller has it in memory); where the
// folder takes no new file it waits in the system's temporary folder.
Outcome saveFile(const std::string& path, std::string_view content, const Options& options = {},
                 const TemporaryWatch& watch = {});

// A save whose content is written bit by bit, with seeks (an encoder that
// patches its header). The content goes into a temporary file (beside the
// target, or in the system's temporary folder where the options allow it), or
// directly into a device or FIFO; commit() puts it in place by the rules
// above. Destroyed uncommitted, it removes the temporary file and leaves the
// target as it was.
class StreamingSave {
public:
    StreamingSave(const std::string& path, const Options& options = {}, TemporaryWatch watch = {});
    ~StreamingSave();
    StreamingSave(const StreamingSave&) = delete;
    StreamingSave& operator=(const StreamingSave&) = delete;

    // How the start went: Stored while the save is open and may be written
    // (the result commit() gives later); Refused or Failed, with the error,
    // when nothing can be written (and nothing was).
    Outcome started() const;
    bool ok() const { return started().stored(); }

    // The descriptor written to: the temporary file's, or the device's (a C
    // runtime descriptor on Windows); -1 when not started or done. The caller
    // may write and seek through it itself, and must not close it.
    int descriptor() const;
    // The temporary file's path; empty when written directly or not started.
    const std::string& temporaryPath() const;
    // True when the content goes straight into a device or FIFO.
    bool direct() const;

    // Writes all of `bytes` at the current position; false on failure with
    // lastError() set.
    bool write(const void* bytes, std::size_t size);
    // Moves to `offset` from the start; false on failure with lastError() set.
    bool seek(std::int64_t offset);
    // The error of the last failed write() or seek(); 0 for none.
    int lastError() const;

    // Syncs and puts the content in place, once; after a failure the
    // temporary file is gone and the target is as it was. A save that did
    // not start gives its start's outcome.
    Outcome commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Removes the temporaries of a target that processes no longer running left
// (killed mid-save): beside it and, on POSIX, in the system's temporary
// folder, also brv's older `NAME.tmp-PID-COUNT`; those of running processes,
// and on POSIX those of other users, stay. Returns how many were removed.
// Every save does it for its target; brv calls it at start for its settings
// file.
int removeStaleTemporaries(const std::string& path);

} // namespace wh_safe_save
