// Faults for the safe-save library's file calls, in a test build only: the
// library's calls are replaced by the ones of fault_system_*.cpp (target
// wh_safe_save_faults), which read WH_SAVE_FAULTS at each call. The variable
// holds entries separated by spaces, each `CALL=ERROR[+SKIP][*TIMES][@PART]`:
// the SKIP calls of that name after the variable was set go through, then
// TIMES calls (default 1, 0 for every one) fail with ERROR (errno, or a Win32
// error code; `kill` ends the process there, POSIX) unmade, counting only
// calls on a path that contains PART. Calls: open reopen create folder stat
// lstat fstat readlink read write lseek fallocate ftruncate fsync close fchown
// fchmod getflags setflags flistxattr fgetxattr fsetxattr fremovexattr rename
// unlink opendir (POSIX); open create read write allocate truncate flush
// close replace (Windows). Child processes (wh-host) inherit the variable.
// Words without `=` are not faults: set() adds a generation of its own.
#pragma once

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace wh_save_faults {

// Each setting gets a new generation: the same faults set twice are counted
// afresh.
inline void set(const std::string& faults) {
    static unsigned generation = 0;
    const std::string text =
        faults.empty() ? std::string() : faults + " #" + std::to_string(++generation);
#if defined(_WIN32)
    SetEnvironmentVariableA("WH_SAVE_FAULTS", text.empty() ? nullptr : text.c_str());
#else
    if (text.empty())
        ::unsetenv("WH_SAVE_FAULTS");
    else
        ::setenv("WH_SAVE_FAULTS", text.c_str(), 1);
#endif
}

// Sets the faults for a scope and clears them again.
struct Faulting {
    explicit Faulting(const std::string& faults) { set(faults); }
    ~Faulting() { set(""); }
    Faulting(const Faulting&) = delete;
    Faulting& operator=(const Faulting&) = delete;
};

} // namespace wh_save_faults
