// The reset modules' clock and random term as a test sets them: the
// test-only module file ResetSeams.whm (the reset modules alone) looks up
// WH_RESET_SEAMS_SYMBOL in its host program; without it, or for a null
// entry, the steady clock and rand() answer. A plain C table so that both
// sides agree on it.
#pragma once

#include <cstdint>

extern "C" {

struct WhResetSeams {
    std::int64_t (*steadyNanoseconds)(void); // a monotonic count in nanoseconds
    int (*random)(void);                     // in [0, RAND_MAX]
};

#define WH_RESET_SEAMS_SYMBOL "wh_reset_seams"
typedef const WhResetSeams* (*WhResetSeamsEntry)(void);
}

namespace reset_seams {

// The module file of the tests' own whose reset modules read the table.
inline constexpr const char* seamedModuleFile = "ResetSeams";

} // namespace reset_seams
