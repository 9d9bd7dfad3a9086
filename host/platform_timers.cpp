/*
 * A single process-wide set of repeating timers on a clock that moves only when told to. start
 * schedules each timer at now plus its interval. advance fires the due ticks earliest first and
 * moves each timer to its next due time before its tick runs. runFor makes the same steps but
 * waits on the steady clock between them. The C service at the end sends the modules' start and
 * stop calls to this one instance.
 */
#include "platform_timers.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace wh_host {

PlatformTimers& PlatformTimers::instance() {
    static PlatformTimers timers;
    return timers;
}

uintptr_t PlatformTimers::start(std::int32_t intervalMs, WhPlatformTimerTick tick) {
    // A null tick gets handle 0, which no timer has, since handles count up from 1.
    if (!tick) return 0;
    intervalMs = std::max<std::int32_t>(intervalMs, 1); // a zero interval would never let time pass
    const uintptr_t handle = nextHandle_++;
    timers_.push_back({handle, intervalMs, now_ + intervalMs, tick});
    return handle;
}

void PlatformTimers::stop(uintptr_t handle) {
    std::erase_if(timers_, [handle](const Timer& t) { return t.handle == handle; });
}

// The strict less-than keeps the first of equal due times, and timers_ is in start order because
// start appends.
const PlatformTimers::Timer* PlatformTimers::nextDue(std::int64_t until) const {
    const Timer* next = nullptr;
    for (const Timer& t : timers_)
        if (t.due <= until && (!next || t.due < next->due)) next = &t;
    return next;
}

// Example: a 10 ms timer started at 0, then advance(25), fires at 10 and at 20 and is left due at
// 30, with now at 25.
void PlatformTimers::advance(std::int64_t ms) {
    const std::int64_t until = now_ + std::max<std::int64_t>(ms, 0);
    // The search runs again after each tick because the tick may add, remove or fire timers, so no
    // pointer is kept past the call.
    while (const Timer* t = nextDue(until)) {
        // A nested advance inside a tick may already have moved the clock further, and this keeps
        // it from going back.
        now_ = std::max(now_, t->due);
        const uintptr_t handle = t->handle;
        const WhPlatformTimerTick tick = t->tick;
        for (Timer& timer : timers_)
            if (timer.handle == handle) timer.due += timer.intervalMs;
        tick(handle); // may start and stop timers, or advance again
    }
    now_ = std::max(now_, until);
}

void PlatformTimers::runFor(std::int64_t ms) {
    using clock = std::chrono::steady_clock;
    const auto begin = clock::now();
    const std::int64_t start = now_;
    const std::int64_t until = now_ + std::max<std::int64_t>(ms, 0);
    while (now_ < until) {
        const Timer* t = nextDue(until);
        const std::int64_t target = t ? t->due : until;
        // Each sleep is measured from the wall time at the start, so delays do not add up. If a
        // tick ran late, the sleep returns at once.
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(target - start));
        advance(target - now_);
    }
}

std::vector<std::int32_t> PlatformTimers::runningIntervals() const {
    std::vector<std::int32_t> intervals;
    for (const Timer& t : timers_) intervals.push_back(t.intervalMs);
    return intervals;
}

} // namespace wh_host

namespace {

// The C service calls only these two functions, and both go to the single instance.
uintptr_t serviceStart(std::int32_t intervalMs, WhPlatformTimerTick tick) {
    return wh_host::PlatformTimers::instance().start(intervalMs, tick);
}

void serviceStop(uintptr_t handle) { wh_host::PlatformTimers::instance().stop(handle); }

const WhPlatformTimerService service{&serviceStart, &serviceStop};

} // namespace

extern "C" __attribute__((visibility("default"))) const WhPlatformTimerService*
wh_platform_timer_service(void) {
    return &service;
}
