// Timers. Ticks come from a timer platform: Qt's event loop by default, or
// one that a test drives by hand.
#pragma once

#include "vcl_base.h"

namespace vcl {

class TTimer;

class TimerPlatform {
public:
    virtual ~TimerPlatform() = default;
    // (Re)starts the repeating timer with the interval; ticks call TTimer::tick.
    virtual void start(TTimer* timer, unsigned intervalMs) = 0;
    virtual void stop(TTimer* timer) = 0;
};

// Replaces the timer platform (null restores Qt's). Timers started before
// keep running on the platform that started them.
void setTimerPlatform(TimerPlatform* platform);

class TTimer : public TObject {
public:
    TTimer();
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    void setEnabled(bool on);
    // Restarts a running timer with the new interval.
    void setInterval(unsigned ms);

    TNotifyEvent OnTimer;
    void tick();

private:
    void update();
    bool enabled_ = true;
    unsigned interval_ = 1000;
    TimerPlatform* platform_ = nullptr;
};

} // namespace vcl
