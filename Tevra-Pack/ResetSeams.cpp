/*
 * Gives the reset modules their clock in steady-clock nanoseconds and their random term from
 * std::rand.
 */
#include "ResetSeams.h"

#include <chrono>
#include <cstdlib>

namespace tevra {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int randomTerm() { return std::rand(); }

} // namespace tevra
