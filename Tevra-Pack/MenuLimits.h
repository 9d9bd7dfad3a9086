// How many entries one menu or context menu of the pack offers at most. An
// enum-list text in range form names up to four billion entries, each one a
// host call; the walk stops at this bound, far above any menu a person reads.
#pragma once

#include <cstdint>

namespace tevra {

inline constexpr std::int32_t kMaxMenuEntries = 4096;

} // namespace tevra
