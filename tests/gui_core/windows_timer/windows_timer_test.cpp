// The timer manager's rules on the Windows thread timers (SetTimer, KillTimer):
// ticks come as WM_TIMER to this thread's message loop, which the tests pump.
// Waits are bounded and no result depends on how long a tick takes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "TimerManager.h"

namespace {

struct Client final : TimerClient {
    int ticks = 0;
    int ticksUntilFalse = 0; // 0: never answers false
    DWORD thread = 0;        // the thread of the last tick
    std::function<void()> onTick;
    bool OnTimer() override {
        ++ticks;
        thread = GetCurrentThreadId();
        if (onTick) onTick();
        return ticksUntilFalse == 0 || ticks < ticksUntilFalse;
    }
};

void pumpOnce() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Delivers this thread's messages until done() holds; false after 10 s.
bool pumpUntil(const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + 10000;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        pumpOnce();
    }
    return true;
}

// Delivers this thread's messages for a while.
void pumpFor(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) pumpOnce();
}

// The seam alone: each tick carries the handle that its start gave, and none
// comes after its stop (the manager would also ignore a stray one).
std::vector<wh_platform::PlatformTimerHandle> seamTicks;
void recordTick(wh_platform::PlatformTimerHandle handle) { seamTicks.push_back(handle); }
std::ptrdiff_t ticksOf(wh_platform::PlatformTimerHandle handle) {
    return std::count(seamTicks.begin(), seamTicks.end(), handle);
}

TEST(WindowsTimers, SeamTicksCarryTheirHandleUntilStopped) {
    seamTicks.clear();
    const auto a = wh_platform::startPlatformTimer(5, &recordTick);
    const auto b = wh_platform::startPlatformTimer(7, &recordTick);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_NE(a, b);
    ASSERT_TRUE(pumpUntil([&] { return ticksOf(a) >= 2 && ticksOf(b) >= 2; }));
    EXPECT_EQ(ticksOf(a) + ticksOf(b), static_cast<std::ptrdiff_t>(seamTicks.size()));

    wh_platform::stopPlatformTimer(a);
    const auto aStopped = ticksOf(a), bThen = ticksOf(b);
    ASSERT_TRUE(pumpUntil([&] { return ticksOf(b) >= bThen + 3; })) << "the other one ticks on";
    EXPECT_EQ(ticksOf(a), aStopped);
    wh_platform::stopPlatformTimer(b);
    const auto bStopped = ticksOf(b);
    pumpFor(50);
    EXPECT_EQ(ticksOf(b), bStopped);
    EXPECT_EQ(wh_platform::startPlatformTimer(5, nullptr), 0u) << "no tick function, no timer";
}

TEST(WindowsTimers, TicksComeOnTheThreadThatPumps) {
    Client a;
    a.StartTimer(10);
    ASSERT_TRUE(pumpUntil([&] { return a.ticks >= 2; }));
    EXPECT_EQ(a.thread, GetCurrentThreadId());
}

TEST(WindowsTimers, ClientsOfOneIntervalShareATimer) {
    Client a, b, c;
    a.StartTimer(20);
    b.StartTimer(20);
    c.StartTimer(7);
    a.StartTimer(20); // already registered: still one tick per interval
    ASSERT_TRUE(pumpUntil([&] { return a.ticks >= 4 && c.ticks >= 4; }));
    // One platform timer calls both in turn, so between ticks they agree.
    EXPECT_EQ(a.ticks, b.ticks);
}

TEST(WindowsTimers, NoTickAfterStop) {
    Client a, b;
    a.StartTimer(5);
    b.StartTimer(5);
    ASSERT_TRUE(pumpUntil([&] { return a.ticks >= 2; }));
    a.StopTimer();
    b.StopTimer(); // the last client: KillTimer
    const int seenA = a.ticks, seenB = b.ticks;
    pumpFor(100);
    EXPECT_EQ(a.ticks, seenA);
    EXPECT_EQ(b.ticks, seenB);
}

TEST(WindowsTimers, AnsweringFalseLeavesAndTheIntervalRestarts) {
    Client sole, later;
    sole.ticksUntilFalse = 1;
    sole.StartTimer(5);
    ASSERT_TRUE(pumpUntil([&] { return sole.ticks >= 1; }));
    pumpFor(100);
    EXPECT_EQ(sole.ticks, 1) << "a client that answered false gets no more ticks";
    later.StartTimer(5); // the stopped timer of that interval starts again
    ASSERT_TRUE(pumpUntil([&] { return later.ticks >= 2; }));
    EXPECT_EQ(sole.ticks, 1);
}

TEST(WindowsTimers, ClientDestroyedDuringATickIsSkipped) {
    Client killer;
    int victimTicks = 0;
    auto victim = std::make_unique<Client>();
    victim->onTick = [&] { ++victimTicks; };
    killer.StartTimer(5);
    victim->StartTimer(5);
    killer.onTick = [&] { victim.reset(); };
    ASSERT_TRUE(pumpUntil([&] { return killer.ticks >= 3; }));
    EXPECT_EQ(victimTicks, 0);
}

TEST(WindowsTimers, ClientRegisteredDuringATickWaitsForTheNext) {
    Client a, b;
    int bAtFirstTick = -1;
    a.onTick = [&] {
        if (a.ticks == 1) {
            b.StartTimer(5);
            bAtFirstTick = b.ticks;
        }
    };
    a.StartTimer(5);
    ASSERT_TRUE(pumpUntil([&] { return a.ticks >= 1; }));
    EXPECT_EQ(bAtFirstTick, 0);
    EXPECT_EQ(b.ticks, 0) << "registered during the tick: not called in it";
    ASSERT_TRUE(pumpUntil([&] { return a.ticks >= 3; }));
    EXPECT_EQ(b.ticks, a.ticks - 1) << "then called at each tick of the shared timer";
}

// A tick handler that runs a message loop of its own (a modal dialog does)
// lets WM_TIMER through; the manager drops those ticks instead of nesting.
TEST(WindowsTimers, TicksInsideATickAreDropped) {
    Client slow, fast;
    int fastInsideSlow = -1;
    slow.onTick = [&] {
        if (slow.ticks != 1) return;
        const int before = fast.ticks;
        pumpFor(100);
        fastInsideSlow = fast.ticks - before;
    };
    fast.StartTimer(5);
    slow.StartTimer(20);
    ASSERT_TRUE(pumpUntil([&] { return slow.ticks >= 2; }));
    EXPECT_EQ(fastInsideSlow, 0);
    ASSERT_TRUE(pumpUntil([&] { return fast.ticks >= 3; })) << "the other timer ticks on";
}

} // namespace
