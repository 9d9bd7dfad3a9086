/*
 * Hands out periodic ticks to TimerClient objects: the single manager keeps one Timer per distinct
 * interval, each owning a platform timer handle and its clients. A platform tick enters through
 * tickEntry, finds its Timer by handle and calls each client's OnTimer; a client answering false
 * leaves. While a tick runs, further ticks are dropped and the ticking Timer is not freed, even
 * when its last client unregisters. Once the manager is destroyed, the managerGone flag turns
 * every client call and later tick into a no-op.
 */
#include "TimerManager.h"

#include <algorithm>

namespace {

bool managerGone = false;

bool holds(const std::vector<TimerClient*>& clients, const TimerClient* client) {
    return std::find(clients.begin(), clients.end(), client) != clients.end();
}

// Exceptions are swallowed here, after TickScope has already reset the tick state on the way out.
void tickEntry(wh_platform::PlatformTimerHandle handle) {
    if (managerGone) return;
    try {
        TimerManager::Instance()->OnTimer(handle);
    } catch (...) {
        // A tick comes from the platform's event loop; nothing may escape into it.
    }
}

} // namespace

// ---- client

TimerClient::~TimerClient() { StopTimer(); }

void TimerClient::StartTimer(std::int32_t ms) {
    if (TimerManager::exists()) TimerManager::Instance()->RegisterClient(this, ms);
}

void TimerClient::StartTimer() {
    if (TimerManager::exists()) StartTimer(TimerManager::Instance()->getInterval());
}

void TimerClient::SetTimerIntervalMs(std::int32_t ms) {
    if (TimerManager::exists()) TimerManager::Instance()->SetInterval(ms);
}

void TimerClient::StopTimer() {
    if (TimerManager::exists()) TimerManager::Instance()->UnRegisterClient(this);
}

// ---- one platform timer

namespace wh_sdk_timers {

void Timer::Start() {
    // Stopping first keeps a restart from leaving an old platform timer running; a timer with no
    // clients gets no handle.
    Stop();
    if (clients.empty()) return;
    handle = wh_platform::startPlatformTimer(intervalMs, &tickEntry);
}

void Timer::Stop() {
    if (!isRunning()) return;
    wh_platform::stopPlatformTimer(handle);
    handle = 0;
}

void Timer::OnTimer() {
    // Client callbacks may add or remove clients, so the loop walks a copy and checks membership
    // before each call.
    const std::vector<TimerClient*> snapshot = clients;
    for (TimerClient* client : snapshot) {
        if (!holds(clients, client)) continue; // left during this tick
        if (!client->OnTimer()) {
            const auto it = std::find(clients.begin(), clients.end(), client);
            if (it != clients.end()) clients.erase(it);
        }
    }
}

} // namespace wh_sdk_timers

// ---- manager

TimerManager* TimerManager::Instance() {
    static TimerManager manager;
    return &manager;
}

bool TimerManager::exists() { return !managerGone; }

TimerManager::~TimerManager() {
    // Setting managerGone afterwards makes every later TimerClient call and tick a no-op, because
    // Instance() would hand out a destroyed object.
    for (auto& timer : timers_) timer.Stop();
    timers_.clear();
    managerGone = true;
}

void TimerManager::RegisterClient(TimerClient* client, std::int32_t ms) {
    if (!client) return;
    // A timer is matched by interval alone: a client already on a timer of another interval joins
    // this one too, while a second registration at the same interval is ignored.
    for (auto& timer : timers_) {
        if (timer.intervalMs != ms) continue;
        if (holds(timer.clients, client)) return;
        timer.clients.push_back(client);
        if (!timer.isRunning()) timer.Start();
        return;
    }
    timers_.emplace_back(ms);
    timers_.back().clients.push_back(client);
    timers_.back().Start();
}

void TimerManager::UnRegisterClient(TimerClient* client) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        auto& clients = it->clients;
        const auto found = std::find(clients.begin(), clients.end(), client);
        if (found == clients.end()) {
            ++it;
            continue;
        }
        clients.erase(found);
        if (!clients.empty()) {
            ++it;
            continue;
        }
        // The ticking timer is only marked, because Timer::OnTimer is still running on it; erasing
        // other list nodes leaves it in place.
        it->Stop();
        if (&*it == ticking_) {
            tickingLeft_ = true; // freed once its tick has ended
            ++it;
        } else {
            it = timers_.erase(it);
        }
    }
}

void TimerManager::OnTimer(wh_platform::PlatformTimerHandle handle) {
    // A zero handle belongs to no running timer, and a tick arriving during another tick is lost.
    if (inTick_ || handle == 0) return; // ticks are dropped, never queued
    const auto it =
        std::find_if(timers_.begin(), timers_.end(),
                     [handle](const wh_sdk_timers::Timer& t) { return t.handle == handle; });
    if (it == timers_.end()) return;

    struct TickScope {
        TimerManager& m;
        TickScope(TimerManager& manager, wh_sdk_timers::Timer* timer) : m(manager) {
            m.inTick_ = true;
            m.ticking_ = timer;
            m.tickingLeft_ = false;
        }
        // Runs even when a client throws. A timer left without clients is stopped, but erased only
        // if UnRegisterClient emptied it; one emptied by clients answering false stays in the
        // list, and a later registration at its interval restarts it.
        ~TickScope() {
            wh_sdk_timers::Timer* timer = m.ticking_;
            const bool left = m.tickingLeft_;
            m.inTick_ = false;
            m.ticking_ = nullptr;
            m.tickingLeft_ = false;
            if (!timer->clients.empty()) return;
            timer->Stop();
            if (left)
                m.timers_.remove_if([timer](const wh_sdk_timers::Timer& t) { return &t == timer; });
        }
    } scope(*this, &*it);

    it->OnTimer();
}
