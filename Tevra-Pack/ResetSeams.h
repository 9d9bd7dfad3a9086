// The clock and the random term of the reset modules: the steady clock and
// rand(). A test-only module file links its own in their place
// (tests/tevra_pack/reset_seams_module.cpp). [ui]
#pragma once

#include <cstdint>

namespace tevra {

std::int64_t steadyNanoseconds(); // a monotonic count in nanoseconds
int randomTerm();                 // in [0, RAND_MAX]

} // namespace tevra
