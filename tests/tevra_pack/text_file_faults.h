// The Text File's fault seam from the test program's side: the program
// exports wh_text_file_fault, which fails the file calls a test names.
// Include it in one source of a program.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace text_file_faults {

// A file call a save is to fail: the call's name, its error (errno, or a
// Win32 error code), and how many calls of that name fail.
struct Fault {
    std::string call;
    int error;
    int times = 1;
};
inline std::vector<Fault> faults;

// Installs faults for one save and takes them away again.
struct Faulting {
    explicit Faulting(std::vector<Fault> f) { faults = std::move(f); }
    ~Faulting() { faults.clear(); }
    Faulting(const Faulting&) = delete;
    Faulting& operator=(const Faulting&) = delete;
};

} // namespace text_file_faults

#if defined(_WIN32)
#define TEXT_FILE_FAULT_EXPORT __declspec(dllexport)
#else
#define TEXT_FILE_FAULT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TEXT_FILE_FAULT_EXPORT int wh_text_file_fault(const char* call, const char*) {
    for (text_file_faults::Fault& f : text_file_faults::faults)
        if (f.call == call && f.times > 0) {
            --f.times;
            return f.error;
        }
    return 0;
}
