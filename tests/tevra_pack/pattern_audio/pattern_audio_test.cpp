// The step pattern's audio side through the built module file: the input
// module passes patterns on and puts out their step counts, the player puts
// out the chosen step's value and sleeps; blobs that are no pattern, and
// step counts that are huge, negative or not numbers, are taken safely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tevra_module.h"

namespace {

using namespace tevra_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32 kMaxSteps = 4096; // the cap on step counts

std::string blobOf(const std::vector<float>& floats) {
    return std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float));
}

void setPattern(Module& m, int32 offset, const std::string& bytes) {
    m.events.value(offset, m.pin("Pattern").id, bytes);
}

// What the module sent on a pin from a frame on.
std::vector<Record> sentFrom(const Module& m, const std::string& pin, int64 frame) {
    std::vector<Record> r;
    for (const Record& rec : m.records(pin, Kind::Value))
        if (rec.frame >= frame) r.push_back(rec);
    return r;
}

TEST(PatternInput, PassesPatternsOnAndPutsOutTheirStepCounts) {
    struct Case {
        const char* what;
        std::string pattern; // after a pattern of 4 steps
        bool passed;
        std::vector<int32> counts; // StepCount as sent then
    };
    const Case cases[] = {
        {"a pattern of 8 steps", blobOf({8, 0, 0.5f, 0.5f, 0.5f}), true, {8}},
        {"a count is not checked against the values", blobOf({100, 1, 0.25f}), true, {100}},
        {"a count is truncated", blobOf({6.9f, 0, 1}), true, {6}},
        {"the same count is not sent again", blobOf({4, 1, 1}), true, {}},
        {"11 bytes are no pattern", blobOf({8, 0, 1}).substr(0, 11), false, {}},
        {"an empty blob", "", false, {}},
        {"a huge count is capped", blobOf({1e30f, 0, 1}), true, {kMaxSteps}},
        {"an infinite count is capped", blobOf({kInf, 0, 1}), true, {kMaxSteps}},
        {"a negative count is none", blobOf({-1e30f, 0, 1}), true, {0}},
        {"a count that is not a number is none", blobOf({kNaN, 0, 1}), true, {0}},
    };
    const std::string first = blobOf({4, 0, 0, 0.25f, 0.5f, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module m("Tevra-Pattern Input");
        m.start();
        m.block();
        setPattern(m, 10, first);
        m.block();
        const auto out = sentFrom(m, "PatternOut", 64), count = sentFrom(m, "StepCount", 64);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(m.host.bytes(out[0]), first);
        EXPECT_EQ(out[0].frame, 64 + 10);
        ASSERT_EQ(count.size(), 1u);
        EXPECT_EQ(count[0].frame, 64 + 10) << "sent at the pattern's frame";

        setPattern(m, 5, c.pattern);
        m.block();
        const auto passed = sentFrom(m, "PatternOut", 128);
        ASSERT_EQ(passed.size(), c.passed ? 1u : 0u);
        if (c.passed) {
            EXPECT_EQ(m.host.bytes(passed[0]), c.pattern);
        }
        std::vector<int32> counts;
        for (const Record& r : sentFrom(m, "StepCount", 128)) {
            int32 v = 0;
            std::memcpy(&v, m.host.bytes(r).data(), sizeof v);
            counts.push_back(v);
        }
        EXPECT_EQ(counts, c.counts);
    }
}

// The player's output at the end of each block, with events at frame 0.
struct Player : Module {
    Player() : Module("Tevra-Pattern Player") { start(); }
    float after(const std::string& pattern, int32 step, bool setStep = true) {
        if (!pattern.empty()) setPattern(*this, 0, pattern);
        if (setStep) set(0, "Step", step);
        block();
        return out()[host.blockSize() - 1];
    }
};

TEST(PatternPlayer, PutsOutTheChosenStepLessHalfWhenBipolar) {
    const std::string bipolar = blobOf({4, 1, 1.0f, 0.0f, 0.25f, 0.75f});
    const std::string unipolar = blobOf({4, 0, 1.0f, 0.0f, 0.25f, 0.75f});
    Player p;
    struct Step {
        const char* what;
        std::string pattern; // none: the pattern in hand
        int32 step;
        float output;
    };
    const Step steps[] = {
        {"no pattern yet: 0", "", 1, 0.0f},
        {"bipolar 1.0 comes out as 0.5", bipolar, 0, 0.5f},
        {"bipolar 0 as -0.5", "", 1, -0.5f},
        {"step -1 is ignored", "", -1, -0.5f},
        {"step 4 of 4 is ignored", "", 4, -0.5f},
        {"the last step", "", 3, 0.25f},
        {"unipolar: the value itself", unipolar, 2, 0.25f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(p.after(s.pattern, s.step), s.output);
    }
    // A new pattern alone keeps the value; the next step reads it.
    EXPECT_EQ(p.after(blobOf({2, 0, 0.125f, 0.375f}), 0, false), 0.25f);
    EXPECT_EQ(p.after("", 1), 0.375f);
}

TEST(PatternPlayer, KeepsTheLastPatternThatHoldsItsSteps) {
    // The pattern in hand has 0 at step 0 and 0.25 at step 1 (the current
    // value); a refused blob leaves it to answer step 0 with 0, a pattern
    // taken without steps answers no step, and the value stays 0.25.
    std::vector<float> capped(kMaxSteps + 900 + 2, 0.5f);
    capped[0] = kMaxSteps + 900;
    capped[1] = 0.0f;
    capped[2 + kMaxSteps - 1] = 0.875f;
    struct Case {
        const char* what;
        std::string pattern;
        int32 step;
        float output;
    };
    const Case cases[] = {
        {"fewer than 12 bytes", blobOf({1, 0}), 0, 0.0f},
        {"more steps than values", blobOf({3, 0, 1, 1}), 0, 0.0f},
        {"a huge count", blobOf({1e30f, 0, 1, 1}), 0, 0.0f},
        {"an odd size holds whole floats only", blobOf({2, 0, 1, 0.5f}).substr(0, 15), 0, 0.0f},
        {"a count not a number: no steps", blobOf({kNaN, 0, 1}), 0, 0.25f},
        {"a negative count: no steps", blobOf({-5, 0, 1}), 0, 0.25f},
        {"a count beyond the cap: its last capped step", blobOf(capped), kMaxSteps - 1, 0.875f},
        {"and no step beyond it", blobOf(capped), kMaxSteps, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player p;
        ASSERT_EQ(p.after(blobOf({2, 0, 0.0f, 0.25f}), 1), 0.25f);
        EXPECT_EQ(p.after(c.pattern, c.step), c.output);
    }
}

TEST(PatternPlayer, OutputsAConstantAndSleepsAfterEveryChange) {
    Player p;
    p.after(blobOf({2, 0, 0.5f, 1.0f}), 1);
    EXPECT_FALSE(p.lastFlag("Output")) << "not streaming";
    for (int b = 0; b < 3 && !p.host.sleeping(); ++b) p.block();
    EXPECT_TRUE(p.host.sleeping());
    // The next change wakes it for its value, and it sleeps again.
    EXPECT_EQ(p.after("", 0), 0.5f);
    const float* o = p.out();
    for (int32 i = 0; i < p.host.blockSize(); ++i) ASSERT_EQ(o[i], 0.5f) << i;
    for (int b = 0; b < 3 && !p.host.sleeping(); ++b) p.block();
    EXPECT_TRUE(p.host.sleeping());
}

} // namespace
