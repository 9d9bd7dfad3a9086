// The timer manager's seam to the platform's repeating timers. [ui]
#pragma once

#include <cstdint>

namespace wh_platform {

using PlatformTimerHandle = uintptr_t; // 0: no timer
using PlatformTimerTick = void (*)(PlatformTimerHandle);

// Ticks arrive on the user-interface thread; 0 when no timer could be started.
PlatformTimerHandle startPlatformTimer(std::int32_t intervalMs, PlatformTimerTick tick);
// No tick for the handle after this returns.
void stopPlatformTimer(PlatformTimerHandle handle);

} // namespace wh_platform
