// The clock and the random term of the reset modules. A test replaces them
// by exporting WH_RESET_SEAMS_SYMBOL from its program (as the host exports
// its timers); without it, or for a null entry, the steady clock and rand()
// answer. A plain C table so that both sides agree on it. [ui]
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

namespace tevra {

std::int64_t steadyNanoseconds();
int randomTerm();

} // namespace tevra
