// The process-wide repeating timer service, the stand-in for the platform's
// thread timers. The host process provides it (its event loop, or a test's
// manual clock, fires the ticks on the user-interface thread); module files
// find it at run time. A plain C table so that both sides agree on it.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*WhPlatformTimerTick)(uintptr_t handle);

struct WhPlatformTimerService {
    // A repeating timer: the first tick one interval after the start, then one
    // every interval, each calling tick with the handle. 0 when none started.
    uintptr_t (*start)(std::int32_t intervalMs, WhPlatformTimerTick tick);
    // No tick for the handle after this returns.
    void (*stop)(uintptr_t handle);
};

// Looked up by name in the running process.
#define WH_PLATFORM_TIMER_SERVICE_SYMBOL "wh_platform_timer_service"
typedef const WhPlatformTimerService* (*WhPlatformTimerServiceEntry)(void);
}
