// Platform timers from the timer service of the host process.
#include <dlfcn.h>

#include "platform_timer.h"
#include "platform_timer_service.h"

namespace wh_platform {
namespace {

// Looks the entry function up by name in the running process on each call; null when no loaded
// image exports it.
const WhPlatformTimerService* service() {
    void* entry = dlsym(RTLD_DEFAULT, WH_PLATFORM_TIMER_SERVICE_SYMBOL);
    return entry ? reinterpret_cast<WhPlatformTimerServiceEntry>(entry)() : nullptr;
}

} // namespace

PlatformTimerHandle startPlatformTimer(std::int32_t intervalMs, PlatformTimerTick tick) {
    const WhPlatformTimerService* timers = service();
    // Without the service, or its start entry, no timer starts and 0 is returned.
    return timers && timers->start ? timers->start(intervalMs, tick) : 0;
}

void stopPlatformTimer(PlatformTimerHandle handle) {
    const WhPlatformTimerService* timers = service();
    // A zero handle names no timer, so nothing is stopped.
    if (timers && timers->stop && handle) timers->stop(handle);
}

} // namespace wh_platform
