// The one place that asks the platform about the terminal and the standard
// streams.
#pragma once

#include <ostream>
#include <streambuf>

namespace wh_host {

bool standardErrorIsTerminal();

// Standard output through a buffer of its own that keeps the cause of the
// first failed write (a full disk, a closed stream), so that printing that
// fails makes wh-host fail. A reader that went away (a broken pipe, as with
// `| head`) stops wh-host there, as a signal does (stopOnBrokenPipe). A standard stream that is
// closed at the start is opened on the null device the wrong way round, so that no file opened
// later takes its place and writing to it fails.
class StandardOutput : public std::streambuf {
public:
    explicit StandardOutput(std::ostream& stream);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes what is held; answers `code`, or when printing failed a message
    // on `err` and 1 (the code of a command that failed otherwise stays).
    int finish(int code, std::ostream& err);

    // For a stop by a signal, from its handler on the thread that prints:
    // writes what is held with nothing but system calls, giving up on
    // standard output that takes nothing for a second.
    static void writeHeldOnStop();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool writeHeld();

    std::ostream& stream_;
    std::streambuf* before_;
    int error_ = 0;
    char buffer_[1 << 16];
};

} // namespace wh_host
