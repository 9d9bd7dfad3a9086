// The process's repeating timers, as the module files' timer managers find
// them (wh_platform_timer_service). Time moves only when the host's event loop
// or a test says so, and the ticks run on the calling (user-interface) thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform_timer_service.h"

namespace wh_host {

class PlatformTimers {
public:
    static PlatformTimers& instance();

    // Manual clock: moves time on by ms and fires every tick that falls due,
    // in time order (equal times in start order). A tick may call advance
    // again, as a nested event loop would.
    void advance(std::int64_t ms);
    // Event loop: the same on the steady clock, sleeping until each tick.
    void runFor(std::int64_t ms);

    std::int64_t now() const { return now_; }
    // The intervals of the running timers, in start order.
    std::vector<std::int32_t> runningIntervals() const;

    uintptr_t start(std::int32_t intervalMs, WhPlatformTimerTick tick);
    void stop(uintptr_t handle);

private:
    struct Timer {
        uintptr_t handle;
        std::int32_t intervalMs;
        std::int64_t due;
        WhPlatformTimerTick tick;
    };
    // The earliest due timer at or before `until`, or null.
    const Timer* nextDue(std::int64_t until) const;

    std::vector<Timer> timers_;
    std::int64_t now_ = 0;
    uintptr_t nextHandle_ = 1;
};

} // namespace wh_host
