// The reset modules, FloatRescale and the constants through the module file.
// The reset modules come from the test-only module file that reads the clock
// and the random term of this program's seams, so that every press and every
// random value is set by the test.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "pin_bytes.h"
#include "reset_seams.h"
#include "tevra_gui.h"

namespace {

// Clock in nanoseconds and random term that the seamed reset modules read. Each test sets them
// directly before acting.
std::int64_t seamClockNs = 0;
int seamRandom = 0;

std::int64_t seamClock() { return seamClockNs; }
int seamRand() { return seamRandom; }
const WhResetSeams seams{&seamClock, &seamRand};

} // namespace

// Exported unmangled with default visibility, so the seamed module file reads the test's clock and
// random term through it.
extern "C" __attribute__((visibility("default"))) const WhResetSeams* wh_reset_seams(void) {
    return &seams;
}

namespace {

using namespace tevra_test;
using wh_test::bytesOf;

// One millisecond.
constexpr std::int64_t kMs = 1000000; // nanoseconds
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Pin ids of one reset module; -1 where it has no such pin.
struct ResetPins {
    const wchar_t* id;
    int32 value, mouse, defaultValue, clickTime, lock, reset, randomize, maximum, minimum;
    // Only Reset3 has second reset, mouse and randomize pins; the other rows leave them at -1.
    int32 reset2 = -1, mouse2 = -1, randomize2 = -1;
};

// Reset has no Minimum or Maximum pins (-1, -1). Reset3 adds pins 9, 10 and 11 for its second
// reset, mouse and randomize pins.
const ResetPins kResets[] = {
    {L"Tevra-Reset", 0, 1, 2, 3, 4, 6, 5, -1, -1},
    {L"Tevra-Reset3", 0, 7, 1, 2, 3, 6, 8, 4, 5, 9, 10, 11},
    {L"Tevra-Reset 4", 0, 1, 5, 2, 3, 4, 6, 7, 8},
};

// A reset module with Default 5, a window of 300 ms, and the clock well past
// its origin.
struct Reset : GuiFixture {
    explicit Reset(const ResetPins& p)
        : GuiFixture(*wh_test::builtModuleFile(reset_seams::seamedModuleFile).file.factory(), p.id,
                     2, {}),
          pins(p) {
        // One hour in, so a first press is far from the clock's origin (see
        // FirstPressComparesWithTheClockOrigin).
        seamClockNs = 3600 * 1000 * kMs;
        seamRandom = 0;
        module->setFloat(pins.defaultValue, 5.0f);
        module->setFloat(pins.clickTime, 300.0f);
    }
    // Whether `action` set Value to Default; Value holds 0 before it.
    template <class F>
    bool resets(F action) {
        module->setFloat(pins.value, 0.0f);
        clear();
        action();
        const auto sent = floats(pins.value);
        // True only when the action sent exactly one float on Value and it was 5. A second send,
        // or none, counts as no reset.
        return sent == std::vector<float>{5.0f};
    }
    void press(int32 mouse = -1) {
        // True then false makes one press whose time the module compares with the previous press.
        module->setBool(mouse < 0 ? pins.mouse : mouse, true);
        module->setBool(mouse < 0 ? pins.mouse : mouse, false);
    }
    // The value of one randomize press and release, or NaN when none came.
    float randomized(int32 pin = -1) {
        // Value is set to -99 and transmissions cleared first, so the one float counted comes from
        // the randomize release.
        module->setFloat(pins.value, -99.0f);
        clear();
        module->setBool(pin < 0 ? pins.randomize : pin, true);
        module->setBool(pin < 0 ? pins.randomize : pin, false);
        const auto sent = floats(pins.value);
        return sent.size() == 1 ? sent[0] : kNan;
    }

    const ResetPins& pins;
};

TEST(ResetModules, DoublePressWithinTheWindow) {
    const struct {
        float clickTime;
        std::int64_t gapNs;
        bool resets;
    } cases[] = {
        {300.0f, 250 * kMs, true},
        {300.0f, 300 * kMs + kMs / 2, false}, // elapsed 300 is not below 300
        {300.0f, 299 * kMs + kMs / 2, true},
        {299.9f, 299 * kMs, false}, // a window of 299
        {299.9f, 298 * kMs + kMs - 1, true},
        {0.0f, 0, false},
        {-5.0f, 0, false},
        // Hostile windows are saturated; NaN is a window of 0.
        {kNan, 0, false},
        {kInf, 1000000 * kMs, true},
        {1e30f, 1000000 * kMs, true},
        {-kInf, 0, false},
        {-1e30f, 0, false},
    };
    for (const ResetPins& p : kResets)
        for (const auto& c : cases) {
            SCOPED_TRACE(wh::utf8FromWide(p.id) + " window " + std::to_string(c.clickTime) +
                         " gap " + std::to_string(c.gapNs));
            Reset r(p);
            // The case's window replaces the 300 ms set by the fixture.
            r.module->setFloat(p.clickTime, c.clickTime);
            r.press();
            seamClockNs += c.gapNs;
            EXPECT_EQ(r.resets([&] { r.press(); }), c.resets);
        }
}

TEST(ResetModules, FirstPressComparesWithTheClockOrigin) {
    for (const ResetPins& p : kResets) {
        SCOPED_TRACE(wh::utf8FromWide(p.id));
        for (const bool nearOrigin : {false, true}) {
            Reset r(p);
            // At 100 ms the first press falls within the 300 ms window of the origin and resets.
            // At one hour it does not.
            seamClockNs = nearOrigin ? 100 * kMs : 3600 * 1000 * kMs;
            EXPECT_EQ(r.resets([&] { r.press(); }), nearOrigin);
        }
    }
}

TEST(ResetModules, EveryMousePinCountsAsAPress) {
    Reset r(kResets[1]);
    r.press(r.pins.mouse);
    seamClockNs += 100 * kMs;
    // A press on the second mouse pin 100 ms after one on the first counts as a double press.
    EXPECT_TRUE(r.resets([&] { r.press(r.pins.mouse2); }));
    // A repeated true is a press as well.
    seamClockNs += 1000 * kMs;
    // A true with no false after it, 1 s after the last press, so it only starts a new window.
    r.module->setBool(r.pins.mouse2, true);
    seamClockNs += 100 * kMs;
    EXPECT_TRUE(r.resets([&] { r.module->setBool(r.pins.mouse2, true); }));
}

TEST(ResetModules, LockHoldsTheDefaultOnReleaseAndBlocksRandomize) {
    for (const ResetPins& p : kResets) {
        SCOPED_TRACE(wh::utf8FromWide(p.id));
        Reset r(p);
        // Unlocked, a mouse release alone sets nothing.
        EXPECT_FALSE(r.resets([&] { r.module->setBool(p.mouse, false); }));
        r.module->setBool(p.lock, true);
        // Locked, the mouse release sends Default.
        EXPECT_TRUE(r.resets([&] { r.module->setBool(p.mouse, false); }));
        EXPECT_TRUE(std::isnan(r.randomized())) << "locked: no random value";
        EXPECT_TRUE(r.resets([&] {
            r.module->setBool(p.reset, true);
            r.module->setBool(p.reset, false);
        })) << "the reset pin still resets";
        // The held state of randomize stays as it was when locked.
        r.module->setBool(p.lock, false);
        r.module->setBool(p.randomize, true);
        r.module->setBool(p.lock, true);
        // This release comes while locked and sends nothing.
        r.module->setBool(p.randomize, false);
        r.module->setBool(p.lock, false);
        r.clear();
        // Randomize still counts as held, so this false is a release and sends one random value.
        r.module->setBool(p.randomize, false);
        EXPECT_EQ(r.on(p.value).size(), 1u);
    }
}

TEST(ResetModules, ResetOnRelease) {
    // Notifications of the reset pin (or of the second one where there is
    // one) and whether the last of them resets.
    struct Step {
        bool second;
        bool value;
    };
    const struct {
        const char* name;
        std::vector<Step> before;
        Step last;
        bool resets;     // Reset and Reset 4
        bool pairResets; // Reset3, whose pin 9 stays false unless a step sets it
        // Reset3 only, skipped for the modules that have no second reset pin.
        bool pairOnly;
    } cases[] = {
        {"release after press", {{false, true}}, {false, false}, true, true, false},
        {"second release", {{false, true}, {false, false}}, {false, false}, false, false, false},
        {"true twice", {{false, true}}, {false, true}, false, true, false},
        {"release without press", {}, {false, false}, false, false, false},
        {"other pin false while held", {{false, true}}, {true, false}, false, true, true},
        {"release after the other pin",
         {{false, true}, {true, false}},
         {false, false},
         false,
         true,
         true},
        {"both held, one released",
         {{false, true}, {true, true}},
         {true, false},
         false,
         true,
         true},
    };
    for (const ResetPins& p : kResets)
        for (const auto& c : cases) {
            // Reset3 decides by pairResets, the others by resets.
            const bool pair = p.reset2 >= 0;
            if (c.pairOnly && !pair) continue;
            SCOPED_TRACE(wh::utf8FromWide(p.id) + ": " + c.name);
            Reset r(p);
            for (const Step& s : c.before)
                r.module->setBool(s.second ? p.reset2 : p.reset, s.value);
            EXPECT_EQ(r.resets([&] {
                r.module->setBool(c.last.second ? p.reset2 : p.reset, c.last.value);
            }),
                      pair ? c.pairResets : c.resets);
        }
    // With one pin of a pair false, a press of the other resets at once.
    Reset r(kResets[1]);
    r.module->setBool(r.pins.reset, true);
    // Both pins of the pair are now true, so this true on the second pin sends no 5.
    EXPECT_FALSE(r.resets([&] { r.module->setBool(r.pins.reset2, true); }));
}

TEST(ResetModules, RandomValueFromClockAndGenerator) {
    const struct {
        std::int64_t t;
        int r;
    } terms[] = {
        {0, 0},
        {RAND_MAX, 0}, // the remainder is 0
        {3 * std::int64_t{RAND_MAX} + 5, RAND_MAX / 2},
        {123456789, RAND_MAX - 1},
        {0, RAND_MAX},
        // Out of the generator's range, and a clock at the end of its range.
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<int>::max()},
        {std::numeric_limits<std::int64_t>::min(), -1},
    };
    const struct {
        float minimum, maximum;
    } ranges[] = {{10.0f, 20.0f}, {7.0f, 7.0f}, {20.0f, 10.0f}, {0.0f, 1.0f}};
    for (const ResetPins& p : kResets)
        for (const auto& range : ranges) {
            // Modules without Minimum and Maximum pins are only checked against the 0 to 1 range.
            if (p.minimum < 0 && !(range.minimum == 0.0f && range.maximum == 1.0f)) continue;
            for (const auto& term : terms) {
                SCOPED_TRACE(wh::utf8FromWide(p.id) + " t " + std::to_string(term.t) + " r " +
                             std::to_string(term.r) + " range " + std::to_string(range.minimum) +
                             ".." + std::to_string(range.maximum));
                Reset r(p);
                if (p.minimum >= 0) {
                    r.module->setFloat(p.minimum, range.minimum);
                    r.module->setFloat(p.maximum, range.maximum);
                }
                seamClockNs = term.t;
                seamRandom = term.r;
                // The sum is formed in unsigned arithmetic, so the extreme terms wrap rather than
                // overflow a signed type.
                const std::int64_t sum = static_cast<std::int64_t>(
                    static_cast<std::uint64_t>(term.t) + static_cast<std::uint64_t>(term.r));
                // u = ((t + r) mod RAND_MAX) / RAND_MAX, and the value is minimum + u × (maximum −
                // minimum).
                const double u = static_cast<double>(sum % RAND_MAX) / RAND_MAX;
                const double expected = range.minimum + u * (range.maximum - range.minimum);
                const float got = r.randomized();
                EXPECT_NEAR(got, expected, 1e-5 * (1.0 + std::fabs(expected)));
                if (range.minimum == range.maximum) {
                    // With equal bounds the value must be that bound exactly, not just near it.
                    EXPECT_EQ(got, range.minimum);
                }
                if (p.reset2 >= 0) {
                    // Reset3's second randomize pin, pressed with the same terms, must give the
                    // same value.
                    EXPECT_NEAR(r.randomized(p.randomize2), expected,
                                1e-5 * (1.0 + std::fabs(expected)));
                }
            }
        }
}

TEST(ResetModules, RandomizeOnReleaseOnly) {
    for (const ResetPins& p : kResets) {
        SCOPED_TRACE(wh::utf8FromWide(p.id));
        Reset r(p);
        r.module->setFloat(p.value, -99.0f);
        r.clear();
        // A false with no press before it sends nothing.
        r.module->setBool(p.randomize, false); // never held
        r.module->setBool(p.randomize, true);
        EXPECT_TRUE(r.on(p.value).empty());
        if (p.randomize2 >= 0) {
            // With the other pin of the pair false, a repeated true counts as a release.
            r.module->setBool(p.randomize, true);
            EXPECT_EQ(r.on(p.value).size(), 1u);
            r.module->setFloat(p.value, -99.0f);
            r.clear();
        } else {
            // On single-pin modules a repeated true sends nothing.
            r.module->setBool(p.randomize, true);
            EXPECT_TRUE(r.on(p.value).empty());
        }
        r.module->setBool(p.randomize, false);
        EXPECT_EQ(r.on(p.value).size(), 1u);
        r.module->setFloat(p.value, -99.0f);
        r.module->setBool(p.randomize, false);
        // Without a clear, the count stays 1, so neither the -99 set nor the second false added a
        // send.
        EXPECT_EQ(r.on(p.value).size(), 1u) << "a second release gives nothing";
    }
}

TEST(FloatRescale, BothWays) {
    enum Pin { Input, InLow, InHigh, OutLow, OutHigh, Output };
    const struct {
        const char* name;
        // Output = outLow + (input − inLow) × (outHigh − outLow) / (inHigh − inLow), and the
        // backward direction uses the same formula with the sides swapped. For example, 3.5 in
        // 2..4 is 0.75 of the way, and 0.75 of −10..10 is 5.
        float inLow, inHigh, outLow, outHigh;
        Pin set;
        float value;
        Pin expectedPin;
        float expected;
    } cases[] = {
        {"forward", 0, 1, 0, 100, Input, 0.25f, Output, 25.0f},
        {"backward", 0, 1, 0, 100, Output, 50.0f, Input, 0.5f},
        {"offset bounds", 2, 4, -10, 10, Input, 3.5f, Output, 5.0f},
        {"reversed output", 0, 1, 100, 0, Input, 0.25f, Output, 75.0f},
        {"equal input bounds", 2, 2, 10, 20, Input, 123.0f, Output, 10.0f},
        {"equal output bounds", 3, 4, 10, 10, Output, 55.0f, Input, 3.0f},
        {"NaN input", 0, 1, 0, 100, Input, kNan, Output, kNan},
        {"infinite input bounds", 0, kInf, 7, 100, Input, 1.0f, Output, 7.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiFixture m(L"Tevra-FloatRescale");
        // The bounds through setPin alone, so that only the last notification computes.
        const float bounds[] = {c.inLow, c.inHigh, c.outLow, c.outHigh};
        // setPin stores each bound without a notification, so the four bounds compute nothing on
        // their own.
        for (int32 i = 0; i < 4; ++i) m.module->setPin(InLow + i, &bounds[i], 4);
        m.module->setFloat(c.set, c.value);
        const Pin other = c.set == Output ? Input : Output;
        // No value goes back to the pin the test set, so computing the other side does not bounce
        // back to it.
        EXPECT_TRUE(m.on(other == Input ? Output : Input).empty())
            << "the computed pin's handler does not run";
        const auto sent = m.floats(c.expectedPin);
        ASSERT_EQ(sent.size(), 1u);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(sent[0]));
        else
            EXPECT_FLOAT_EQ(sent[0], c.expected);
    }
}

TEST(FloatRescale, EveryBoundRecomputes) {
    GuiFixture m(L"Tevra-FloatRescale");
    m.module->setFloat(0, 0.5f);
    m.module->setFloat(2, 1.0f);
    m.module->setFloat(4, 10.0f);
    m.module->setFloat(3, 2.0f);
    m.module->setFloat(1, 0.5f); // equal input bounds: Output Low
    // Output High 10 gives 0.5 × 10 = 5, and Output Low 2 gives 2 + 0.5 × 8 = 6. Input Low 0.5
    // then equals Input High, which gives Output Low, 2.
    EXPECT_EQ(m.floats(5), (std::vector<float>{5.0f, 6.0f, 2.0f}));
}

TEST(Constants, CopyInToOut) {
    const struct {
        const wchar_t* id;
        std::vector<std::vector<std::uint8_t>> inputs;
        // A repeated value is not sent again, except NaN. Neither −0.0 nor 0.0 sends anything. A
        // 4-byte int 2 on the bool goes out as one byte 1. The empty text is sent, and the text
        // with an embedded null keeps all three characters.
        std::vector<std::vector<std::uint8_t>> expected; // what goes out, in order
    } cases[] = {
        {L"Tevra-Constant Float",
         {bytesOf(kNan), bytesOf(kNan)},
         {bytesOf(kNan), bytesOf(kNan)}}, // NaN always goes
        {L"Tevra-Constant Float", {bytesOf(-0.0f), bytesOf(0.0f)}, {}},
        {L"Tevra-Constant Float",
         {bytesOf(1.5f), bytesOf(1.5f), bytesOf(-kInf)},
         {bytesOf(1.5f), bytesOf(-kInf)}},
        {L"Tevra-Constant Int",
         {bytesOf(int32{5}), bytesOf(int32{5}), bytesOf(int32{-7}), bytesOf(int32{0})},
         {bytesOf(int32{5}), bytesOf(int32{-7}), bytesOf(int32{0})}},
        {L"Tevra-Constant Bool", {{1}, {1}, {0}, {0}}, {{1}, {0}}},
        {L"Tevra-Constant Bool", {bytesOf(int32{2})}, {{1}}},
        {L"Tevra-Constant Text",
         {bytesOf(std::wstring(L"a\u00e4\u20ac\U0001d11e")),
          bytesOf(std::wstring(L"a\u00e4\u20ac\U0001d11e")), bytesOf(std::wstring(L"")),
          bytesOf(std::wstring(L"x\0y", 3))},
         {bytesOf(std::wstring(L"a\u00e4\u20ac\U0001d11e")), bytesOf(std::wstring(L"")),
          bytesOf(std::wstring(L"x\0y", 3))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wh::utf8FromWide(c.id));
        GuiFixture m(c.id);
        for (const auto& in : c.inputs) {
            // Each value is stored on pin 0 and notified, and the checked output is pin 1,
            // compared byte for byte.
            ASSERT_EQ(m.module->setPin(0, in.data(), static_cast<int32>(in.size())), 0);
            ASSERT_EQ(m.module->notifyPin(0), 0);
        }
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& t : m.on(1)) out.push_back(t.bytes);
        EXPECT_EQ(out, c.expected);
    }
}

} // namespace
