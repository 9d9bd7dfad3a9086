// Failing file calls for the Text File's saves: the test-only module file
// TextFileFaults.whm saves through the library's fault seam (see
// tests/safe_save/save_faults.h); a test names the calls that are to fail.
#pragma once

#include <string>
#include <vector>

#include "save_faults.h"

namespace text_file_faults {

// A file call a save is to fail: the call's name, its error (errno, or a
// Win32 error code), and how many calls of that name fail.
struct Fault {
    std::string call;
    int error;
    int times = 1;
};

inline std::string faultText(const std::vector<Fault>& faults) {
    std::string text;
    for (const Fault& f : faults)
        text += f.call + "=" + std::to_string(f.error) + "*" + std::to_string(f.times) + " ";
    return text;
}

// Installs faults for one save and takes them away again.
struct Faulting : wh_save_faults::Faulting {
    explicit Faulting(const std::vector<Fault>& faults)
        : wh_save_faults::Faulting(faultText(faults)) {}
};

// The module file of the tests' own that fails calls on demand.
inline constexpr const char* faultingModuleFile = "TextFileFaults";

} // namespace text_file_faults
