// The timer manager of the probe module file, ticked by the manual clock of
// the process's platform timers.
#include <functional>

#include "platform_timers.h"
#include "probe_fixture.h"

using namespace gui_core_test;
using namespace gui_probe;
using wh_host::GuiHost;
using wh_host::PlatformTimers;

namespace {

// One timer probe with its own host, so that its ticks can be told apart.
struct Client {
    wh_host::Ref<GuiHost> host = GuiHost::create();
    std::unique_ptr<wh_host::GuiModule> module = createProbe(ids::Timer, host->unknown());

    int ticks() const { return static_cast<int>(on(*host, pins::Tick).size()); }
    void start(std::int32_t ms) { module->setInt(pins::StartMs, ms); }
    void startDefault() {
        module->setBool(pins::StartDefault, false);
        module->setBool(pins::StartDefault, true);
    }
    // Runs once on each tick of this client, after it was counted.
    void onTick(std::function<void()> f) {
        host->onTransmit = [f](const wh_host::Transmission& t) {
            if (t.pinId == pins::Tick) f();
        };
    }
};

struct TimerTest : ::testing::Test {
    PlatformTimers& clock = PlatformTimers::instance();
    void SetUp() override {
        probeFile();
        ASSERT_TRUE(clock.runningIntervals().empty());
    }
    void TearDown() override {
        EXPECT_TRUE(clock.runningIntervals().empty()) << "a timer outlived its clients";
    }
};

TEST_F(TimerTest, ClientsOfOneIntervalShareATimer) {
    Client a, b, c;
    a.start(100);
    b.start(100);
    c.start(20);
    EXPECT_EQ(clock.runningIntervals(), (std::vector<std::int32_t>{100, 20}));
    clock.advance(99);
    EXPECT_EQ(a.ticks(), 0) << "the first tick comes one interval after the start";
    clock.advance(1);
    EXPECT_EQ(a.ticks(), 1);
    EXPECT_EQ(b.ticks(), 1);
    EXPECT_EQ(c.ticks(), 5);
    a.start(100); // already registered: still one tick per interval
    clock.advance(100);
    EXPECT_EQ(a.ticks(), 2);
}

TEST_F(TimerTest, AnsweringFalseLeavesTheTimer) {
    Client a, b;
    a.module->setInt(pins::TicksUntilFalse, 2);
    a.start(30);
    b.start(30);
    clock.advance(120);
    EXPECT_EQ(a.ticks(), 2);
    EXPECT_EQ(b.ticks(), 4);
    b.module->setBool(pins::Stop, true);
    EXPECT_TRUE(clock.runningIntervals().empty());

    Client sole;
    sole.module->setInt(pins::TicksUntilFalse, 1);
    sole.start(10);
    clock.advance(50);
    EXPECT_EQ(sole.ticks(), 1);
    EXPECT_TRUE(clock.runningIntervals().empty()) << "no clients left: the platform timer stops";
    b.start(10); // any client of that interval starts it again
    clock.advance(10);
    EXPECT_EQ(b.ticks(), 5);
    EXPECT_EQ(sole.ticks(), 1);
}

TEST_F(TimerTest, DefaultIntervalAppliesToLaterStarts) {
    Client early, setter, late;
    early.startDefault();
    setter.module->setInt(pins::DefaultMs, 200);
    late.startDefault();
    EXPECT_EQ(clock.runningIntervals(), (std::vector<std::int32_t>{50, 200}));
    clock.advance(200);
    EXPECT_EQ(early.ticks(), 4);
    EXPECT_EQ(late.ticks(), 1);
    setter.module->setInt(pins::DefaultMs, 50);
}

TEST_F(TimerTest, NestedTicksAreDropped) {
    Client a, b;
    a.start(10);
    b.start(7);
    int nested = 0;
    a.onTick([&] {
        if (nested++ == 0) clock.advance(10); // a nested event loop delivers more ticks
    });
    clock.advance(10); // b at 7, a at 10 (b's 14 and a's 20 come inside a's tick)
    EXPECT_EQ(a.ticks(), 1);
    EXPECT_EQ(b.ticks(), 1);
    clock.advance(1); // now 21: b's tick at 21; nothing was queued
    EXPECT_EQ(a.ticks(), 1);
    EXPECT_EQ(b.ticks(), 2);
}

TEST_F(TimerTest, ClientDestroyedDuringATickIsSkipped) {
    for (const bool victimFirst : {false, true}) {
        Client a, b;
        Client& killer = victimFirst ? b : a;
        Client& victim = victimFirst ? a : b;
        a.start(10);
        b.start(10);
        killer.onTick([&] { victim.module.reset(); });
        clock.advance(10);
        EXPECT_EQ(killer.ticks(), 1);
        EXPECT_EQ(victim.ticks(), victimFirst ? 1 : 0) << "a destroyed client gets no tick";
        clock.advance(10);
        EXPECT_EQ(killer.ticks(), 2);
        killer.module.reset();
    }
}

TEST_F(TimerTest, ClientRegisteredDuringATickWaitsForTheNext) {
    Client a, b;
    a.start(10);
    a.onTick([&] { b.start(10); });
    clock.advance(10);
    EXPECT_EQ(a.ticks(), 1);
    EXPECT_EQ(b.ticks(), 0);
    clock.advance(10);
    EXPECT_EQ(b.ticks(), 1);
}

// The last client leaving inside its own tick must not free the timer that
// the tick is still walking.
TEST_F(TimerTest, LastClientLeavesDuringItsOwnTick) {
    const struct {
        const char* name;
        bool destroy; // else StopTimer inside OnTimer
    } cases[] = {{"destroyed", true}, {"stops", false}};
    for (const auto& c : cases) {
        Client a;
        a.start(10);
        if (c.destroy)
            a.onTick([&] { a.module.reset(); });
        else
            a.module->setBool(pins::StopInTick, true);
        clock.advance(10);
        EXPECT_EQ(a.ticks(), 1) << c.name;
        EXPECT_TRUE(clock.runningIntervals().empty()) << c.name;
        clock.advance(30);
        EXPECT_EQ(a.ticks(), 1) << c.name;
        if (!c.destroy) {
            a.module->setBool(pins::StopInTick, false);
            a.start(10); // the interval starts again from nothing
            clock.advance(10);
            EXPECT_EQ(a.ticks(), 2) << c.name;
            a.module.reset();
        }
    }
}

TEST_F(TimerTest, DestroyedClientLeavesEveryInterval) {
    Client a, b;
    a.start(10);
    a.start(25);
    b.start(25);
    a.module.reset();
    EXPECT_EQ(clock.runningIntervals(), std::vector<std::int32_t>{25});
    clock.advance(50);
    EXPECT_EQ(a.ticks(), 0);
    EXPECT_EQ(b.ticks(), 2);
}

} // namespace
