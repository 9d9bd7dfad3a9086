// The reset modules' clock and random term in the test-only module file:
// the host program's table where it exports one.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>

#include "ResetSeams.h"
#include "reset_seams.h"

namespace tevra {
namespace {

// Looked up at each use: a test may install its table at any time.
const WhResetSeams* seams() {
    void* entry = dlsym(RTLD_DEFAULT, WH_RESET_SEAMS_SYMBOL);
    return entry ? reinterpret_cast<WhResetSeamsEntry>(entry)() : nullptr;
}

} // namespace

std::int64_t steadyNanoseconds() {
    const WhResetSeams* s = seams();
    if (s && s->steadyNanoseconds) return s->steadyNanoseconds();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int randomTerm() {
    const WhResetSeams* s = seams();
    if (s && s->random) return s->random();
    return std::rand();
}

} // namespace tevra
