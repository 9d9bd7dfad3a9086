// Replacing a user's file so that a failure never loses it: the one way brv,
// the module files and wh-host save. One source per platform
// (safe_save_posix.cpp, safe_save_windows.cpp); paths are UTF-8 bytes (the
// Windows source opens by UTF-16).
//
// How a save goes:
// - Safe path: a temporary file of its own beside the target, named
//   `.NAME.wh-save-PID-RANDOM` (NAME cut short), made exclusively, given the
//   old file's owner, group, mode, extended attributes and ACLs (nothing
//   added), written, synced and renamed over the target.
// - In place, over the old file's own bytes: where the folder takes no new
//   file or the rename is refused, where the file has further hard links, or
//   where its owner, group or another property cannot be carried over. Room
//   for the whole new content is reserved (really allocated) before the first
//   byte is written; when it cannot be had nothing is written. After any
//   failure from there on, the old bytes are put back and the file is cut to
//   its old length.
// - A failure (no room, a quota, an I/O error, a file too large) leaves the
//   old file byte-identical (same file, no temporary left) and says why.
// - Refused unwritten exactly where an ordinary open for writing is refused;
//   directories and symlink loops refused; devices and FIFOs written directly
//   where the options allow it, refused otherwise.
// - A symlink is written through to the file it names; a dangling one
//   creates the file it names.
//
// Threads: every call blocks on file I/O; call from any thread but the audio
// thread, one thread at a time per StreamingSave. No global state besides
// the file system. Nothing throws except std::bad_alloc.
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
    // FIFO the options refuse, or the path is empty.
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
    // error. Whole-content saves do not need it.
    bool systemTemporaryFolder = false;
};

// Called with a temporary file's path as soon as the file exists, and again
// with `exists` false once it is renamed or removed; a caller that removes
// temporaries from a signal handler keeps its own list with this. Called on
// the thread that saves.
using TemporaryWatch = std::function<void(const std::string& path, bool exists)>;

// Saves the whole content at once (the caller has it in memory).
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
// beside it (killed mid-save); those of running processes, and on POSIX those
// of other users, stay. Returns how many were removed. brv calls it at start
// for its settings file.
int removeStaleTemporaries(const std::string& path);

} // namespace wh_safe_save
