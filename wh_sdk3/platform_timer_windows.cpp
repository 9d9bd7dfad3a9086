// Platform timers of the Windows build: thread timers (SetTimer, KillTimer), whose
// ticks the user-interface thread's message loop delivers.
#include <windows.h>

#include <map>

#include "platform_timer.h"

namespace wh_platform {
namespace {

// Timer id to tick; used on the user-interface thread only.
std::map<UINT_PTR, PlatformTimerTick>& ticks() {
    static std::map<UINT_PTR, PlatformTimerTick> map;
    return map;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto it = ticks().find(id);
    if (it != ticks().end()) it->second(id);
}

} // namespace

PlatformTimerHandle startPlatformTimer(std::int32_t intervalMs, PlatformTimerTick tick) {
    if (!tick) return 0;
    const UINT_PTR id =
        SetTimer(nullptr, 0, intervalMs > 0 ? static_cast<UINT>(intervalMs) : 1, &onTimer);
    if (id) ticks()[id] = tick;
    return id;
}

void stopPlatformTimer(PlatformTimerHandle handle) {
    if (!handle) return;
    KillTimer(nullptr, handle);
    ticks().erase(handle);
}

} // namespace wh_platform
