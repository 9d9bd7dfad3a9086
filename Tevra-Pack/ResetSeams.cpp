#include "ResetSeams.h"

#include <chrono>
#include <cstdlib>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace tevra {
namespace {

// Looked up at each use: a test may install its table at any time. The
// Windows build has no replacement.
const WhResetSeams* seams() {
#ifdef _WIN32
    return nullptr;
#else
    void* entry = dlsym(RTLD_DEFAULT, WH_RESET_SEAMS_SYMBOL);
    return entry ? reinterpret_cast<WhResetSeamsEntry>(entry)() : nullptr;
#endif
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
