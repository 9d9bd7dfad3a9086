// Periodic ticks for GUI modules: one repeating platform timer per distinct
// interval, shared by the clients registered for it. One manager per module
// file. [ui] throughout; the re-entrancy guard is a plain flag.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform_timer.h"

class TimerClient {
public:
    virtual ~TimerClient();
    // true: keep ticking; false: unregister me.
    virtual bool OnTimer() = 0;

    void StartTimer(std::int32_t ms);
    // At the manager's default interval.
    void StartTimer();
    // Sets the default interval of every later StartTimer() of the module file.
    void SetTimerIntervalMs(std::int32_t ms);
    void StopTimer();
};

namespace wh_sdk_timers {

class Timer {
public:
    explicit Timer(std::int32_t ms) : intervalMs(ms) {}
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Start();
    void Stop();
    bool isRunning() const { return handle != 0; }
    // Hands one tick to the clients; those that answer false leave.
    void OnTimer();

    wh_platform::PlatformTimerHandle handle = 0;
    std::int32_t intervalMs;
    std::vector<TimerClient*> clients; // registration order, no client twice
};

} // namespace wh_sdk_timers

class TimerManager {
public:
    static TimerManager* Instance();
    // False once the manager is gone (the module file is being unloaded).
    static bool exists();

    void RegisterClient(TimerClient* client, std::int32_t ms);
    // Removes the client from every timer, so that no tick reaches it afterwards.
    void UnRegisterClient(TimerClient* client);
    // The tick entry of a platform timer.
    void OnTimer(wh_platform::PlatformTimerHandle handle);
    void SetInterval(std::int32_t ms) { defaultIntervalMs_ = ms; }
    std::int32_t getInterval() const { return defaultIntervalMs_; }

    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

private:
    TimerManager() = default;
    ~TimerManager();

    std::list<wh_sdk_timers::Timer> timers_; // creation order; nodes stay put
    std::int32_t defaultIntervalMs_ = 50;
    bool inTick_ = false;
    // The timer whose tick is running: it is not freed before the tick ends,
    // even when its last client leaves meanwhile.
    wh_sdk_timers::Timer* ticking_ = nullptr;
    bool tickingLeft_ = false;
};
