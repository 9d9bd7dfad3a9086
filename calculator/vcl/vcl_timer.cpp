/*
 * Runs TTimer ticks through an exchangeable TimerPlatform, defaulting to one QTimer per running
 * timer. Every change of enabled state or interval calls update(), which stops the timer on the
 * platform that started it and restarts it on the current one.
 */
#include "vcl_timer.h"

#include <QTimer>

#include <map>

namespace vcl {

namespace {

class QtTimerPlatform : public TimerPlatform {
public:
    void start(TTimer* timer, unsigned intervalMs) override {
        auto& q = timers_[timer];
        if (!q) {
            q = std::make_unique<QTimer>();
            QObject::connect(q.get(), &QTimer::timeout, [timer] { timer->tick(); });
        }
        // QTimer takes an int, so intervals above INT_MAX are clamped to it.
        q->start(static_cast<int>(std::min<unsigned>(intervalMs, 0x7FFFFFFF)));
    }
    // Erasing destroys the QTimer, which stops it.
    void stop(TTimer* timer) override { timers_.erase(timer); }

private:
    std::map<TTimer*, std::unique_ptr<QTimer>> timers_;
};

QtTimerPlatform& qtPlatform() {
    static QtTimerPlatform p;
    return p;
}

TimerPlatform* current = nullptr;

} // namespace

void setTimerPlatform(TimerPlatform* platform) { current = platform; }

TTimer::TTimer() = default;

// Stopping on destruction keeps a pending timeout from calling tick on a destroyed timer.
TTimer::~TTimer() {
    if (platform_) platform_->stop(this);
}

void TTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    update();
}

void TTimer::setInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    update();
}

void TTimer::update() {
    if (platform_) {
        platform_->stop(this);
        platform_ = nullptr;
    }
    // An interval of 0 or a disabled timer stays stopped.
    if (enabled_ && interval_ > 0) {
        platform_ = current ? current : &qtPlatform();
        platform_->start(this, interval_);
    }
}

void TTimer::tick() {
    if (enabled_) fire(OnTimer, this);
}

} // namespace vcl
