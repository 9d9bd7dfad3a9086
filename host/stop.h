// How wh-host ends, in one place: the stopping signals, the temporary files
// a stop removes, standard output held until it is written, and the outputs
// that wait to be put in place. The rule: an exit other than 0 leaves every
// output that existed byte-identical and no temporary file behind; exit 0
// means every output is in place. So a failed print stops the command at
// once; outputs are put in place as the last step, after everything printed
// is written; and a stop that comes while they are put in place is not taken
// (the command ends with 0).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace wh_host {

// A finished output that waits to be put in place; destroyed unplaced, it
// removes its temporary file.
class WaitingOutput {
public:
    virtual ~WaitingOutput() = default;
    // Puts it in place; throws HostError(EXIT_FILE) naming it and the cause.
    virtual void place() = 0;
};

// Standard output through a buffer of its own, written out as whole lines,
// and the end of the command. A write that fails (a full disk, a closed
// stream, a reader that went away as with `| head`) ends the process at once
// with 1 and the cause, its outputs untouched. A standard stream closed at
// the start is opened on the null device the wrong way round, so that no file
// opened later takes its place and writing to it fails. One at a time, on the
// thread that writes the outputs.
class StandardOutput : public std::streambuf {
public:
    explicit StandardOutput(std::ostream& stream);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes what is held; then with `code` 0 puts every waiting output in
    // place, stops not taken meanwhile, and answers 0, or the message on `err`
    // and EXIT_FILE when one cannot be; with another code drops them and
    // answers it.
    int finish(int code, std::ostream& err);

    // For a stop: writes the whole lines held, with system calls only.
    void writeOnStop();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    // Writes what is held up to its last line end, or all of it.
    void writeHeld(bool all);

    std::ostream& stream_;
    std::streambuf* before_;
    bool failed_ = false;
    // buffer_[written_, held_) is not written yet; a stop on another thread
    // (Windows) reads them, and only bytes below held_.
    std::atomic<size_t> written_{0};
    std::atomic<size_t> held_{0};
    char buffer_[1 << 16];
};

// Puts `output` in place when the command ends (StandardOutput::finish), or
// at once where no StandardOutput is (a program that uses the library).
void placeAtEnd(std::unique_ptr<WaitingOutput> output);

// While one lives a stop waits, and comes when the last one ends: the thread
// that writes the outputs holds stops while it changes the list of temporary
// files and the files themselves together.
class StopsHeld {
public:
    StopsHeld();
    ~StopsHeld();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;
};

// The temporary files a stop removes. Change it with stops held.
int addTemporary(const std::string& path); // answers its entry
void removeTemporary(int entry);

// From now on SIGINT, SIGTERM and SIGHUP (those not ignored) write out the
// whole lines standard output holds, remove every temporary file and end the
// process with 128 + the signal and a message; SIGPIPE is ignored, so that a
// write to a reader that went away fails instead. Call it on the thread that
// writes the outputs, before any other thread starts: only a thread of its
// own takes these signals. An OutputFile asks for this itself.
void stopOnSignals();

} // namespace wh_host
