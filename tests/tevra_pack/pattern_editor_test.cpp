// The step pattern editor through the built module file: painting with the
// pointer, its exact drawing calls, how the step-count, stored-steps,
// bipolar, reset and lock pins keep and send the pattern, patterns that are
// incomplete, and hostile counts, sizes and coordinates.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gui_control.h"

namespace {

using namespace tevra_test;
using Floats = std::vector<float>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32 kMaxSteps = 4096; // the cap on step counts

// Copies the floats' raw bytes in the machine's byte order; the empty check keeps memcpy away from
// the data() of an empty vector, which may be null.
std::vector<std::uint8_t> bytesOf(const Floats& f) {
    std::vector<std::uint8_t> b(f.size() * sizeof(float));
    if (!b.empty()) std::memcpy(b.data(), f.data(), b.size());
    return b;
}

// A pattern header followed by the values.
Floats pattern(float steps, float bipolar, const Floats& values) {
    // Index 0 holds the step count, index 1 the bipolar flag, and step n's value sits at index n +
    // 2; for example, pattern(4, 0, {1, 1}) gives {4, 0, 1, 1}, a header that claims more steps
    // than values are held.
    Floats p{steps, bipolar};
    p.insert(p.end(), values.begin(), values.end());
    return p;
}

// The editor with its described defaults (16 steps kept and in use, marker
// 3), arranged at 160 x 100, so that each of 16 columns is 10 pixels wide
// and y = 1.5 + 97 (1 - value).
struct Editor : Control {
    // The default 160 x 100 gives the 10-pixel columns the painting cases rely on; the drawing
    // cases pass 80 x 40 for 20-pixel columns.
    explicit Editor(float w = 160, float h = 100) : Control(L"Tevra-Pattern Input") {
        arrange(w, h);
    }
    // Each setter turns a pin name into its id through pin() and writes through the module, so the
    // editor reacts as it would to a host change.
    void setInt(const char* name, int32 v) { module->setInt(pin(name), v); }
    void setFloat(const char* name, float v) { module->setFloat(pin(name), v); }
    void setBool(const char* name, bool v) { module->setBool(pin(name), v); }
    void setText(const char* name, const std::wstring& v) { module->setText(pin(name), v); }
    // The name lets a case feed PatchPattern as well as Pattern.
    void setPattern(const Floats& f, const char* name = "Pattern") {
        module->setBlob(pin(name), bytesOf(f));
    }
    // A raw-byte overload, for blobs whose size is not a whole number of floats.
    void setPattern(const std::vector<std::uint8_t>& bytes) {
        module->setBlob(pin("Pattern"), bytes);
    }

    // The blobs sent on a pin since the last clear, as floats.
    std::vector<Floats> sentPatterns(const char* name = "Pattern") const {
        std::vector<Floats> all;
        for (const wh_host::Transmission& t : host->transmissions)
            if (t.pinId == pin(name)) {
                // Integer division drops trailing bytes, so an 11-byte blob reads back as 2
                // floats.
                Floats f(t.bytes.size() / sizeof(float));
                if (!f.empty()) std::memcpy(f.data(), t.bytes.data(), f.size() * sizeof(float));
                all.push_back(f);
            }
        return all;
    }
    Floats lastSent(const char* name = "Pattern") const {
        const auto all = sentPatterns(name);
        // No transmission gives an empty vector, so comparing against a wanted pattern fails
        // instead of reading past the end.
        return all.empty() ? Floats{} : all.back();
    }
};

// Construction alone sends the 16-step unipolar pattern with every value at its neutral 0, on
// Pattern and on PatchPattern alike.
TEST(PatternEditor, StartsWithTheNeutralPatternOfItsStepsAndSendsItBothWays) {
    Editor e;
    const Floats neutral = pattern(16, 0, Floats(16, 0.0f));
    EXPECT_EQ(e.lastSent("Pattern"), neutral);
    EXPECT_EQ(e.lastSent("PatchPattern"), neutral);
}

enum class Act { Down, Move, Up };
// One pointer event, in the control's own pixels.
struct Pointer {
    Act act;
    float x, y;
};

TEST(PatternEditor, PaintsTheStepUnderThePointerWithTheValueAtItsHeight) {
    struct Case {
        const char* what;
        std::vector<Pointer> pointer;
        std::vector<std::pair<int, float>> painted; // step, value; the rest stay 0.25
    };
    // Worked from the mapping: y = 50 gives 1 - 48.5 / 97 = 0.5, y = 1.5 gives 1 and y = 98.5
    // gives 0; the column is x / 10 rounded down and clamped to 0..15, so x = 160 lands on 15,
    // 9.99 on 0 and 10 on 1.
    const Case cases[] = {
        {"the left edge, halfway down", {{Act::Down, 0, 50}, {Act::Up, 0, 50}}, {{0, 0.5f}}},
        {"the right edge paints the last step",
         {{Act::Down, 160, 1.5f}, {Act::Up, 160, 1.5f}},
         {{15, 1.0f}}},
        {"a column starts at its left edge",
         {{Act::Down, 9.99f, 98.5f}, {Act::Down, 10, 1.5f}, {Act::Up, 10, 1.5f}},
         {{0, 0.0f}, {1, 1.0f}}},
        {"a drag above the top sets 1, below the bottom 0, beyond the sides the end steps",
         {{Act::Down, 25, 50},
          {Act::Move, 35, -20},
          {Act::Move, 45, 500},
          {Act::Move, 1000, -1},
          {Act::Move, -1000, 1e9f},
          {Act::Up, -1000, 1e9f}},
         {{2, 0.5f}, {3, 1.0f}, {4, 0.0f}, {15, 1.0f}, {0, 0.0f}}},
        {"a move without the button paints nothing, nor one after the release",
         {{Act::Move, 5, 1.5f}, {Act::Down, 25, 50}, {Act::Up, 25, 50}, {Act::Move, 35, 1.5f}},
         {{2, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        // Every value starts at 0.25 so that a painted 0 or 1 stands out; clearSent drops what
        // construction already sent.
        e.setPattern(pattern(16, 0, Floats(16, 0.25f)));
        e.clearSent();
        for (const Pointer& p : c.pointer) {
            // Every pointer handler must answer 0, whatever it does with the event.
            const int32 r = p.act == Act::Down   ? e.down(p.x, p.y)
                            : p.act == Act::Move ? e.move(p.x, p.y)
                                                 : e.up(p.x, p.y);
            EXPECT_EQ(r, 0);
        }
        Floats want = pattern(16, 0, Floats(16, 0.25f));
        // The + 2 skips the two header floats.
        for (const auto& [step, value] : c.painted) want[step + 2] = value;
        EXPECT_EQ(e.lastSent("Pattern"), want);
        EXPECT_EQ(e.lastSent("PatchPattern"), want);
        // MouseDown goes out once as true and once as false; the case with two presses and one
        // release shows that a second press while the button is held sends nothing more.
        EXPECT_EQ(e.sentBools("MouseDown"), (std::vector<bool>{true, false}));
    }
}

// A press captures the pointer until the release, and setHover is echoed on the Hover pin in
// order.
TEST(PatternEditor, PointerCapturedFromDownToUpAndHoverWritten) {
    Editor e;
    e.down(5, 5);
    EXPECT_NE(e.host->graphics()->captor(), nullptr);
    e.up(5, 5);
    EXPECT_EQ(e.host->graphics()->captor(), nullptr);
    EXPECT_EQ(e.gfx->setHover(true), 0);
    EXPECT_EQ(e.gfx->setHover(false), 0);
    EXPECT_EQ(e.sentBools("Hover"), (std::vector<bool>{true, false}));
}

// A recorded drawLine of the host's recording context.
std::string line(float x0, float y0, float x1, float y1, WhDrawing_API::MP1_COLOR c, float width) {
    // Builds the string the recording context writes for a solid-brush drawLine, so whole call
    // lists can be compared as text.
    return "drawLine(" + wh_host::formatPoint({x0, y0}) + "," + wh_host::formatPoint({x1, y1}) +
           ",solid" + wh_host::formatColor(c) + "," + wh_host::formatFloat(width) + ",null)";
}

TEST(PatternEditor, DrawsAColumnABarAndAMarkerPerStep) {
    // 4 steps over 80 x 40: columns 20 wide at x = 10, 30, 50, 70, bars
    // 20 - BarGap 2 = 18 wide, marker 4, so y = 2 + round(36 (1 - value)).
    // Red steps, the current step green; columns at opacity 0.25, bars 0.5.
    struct Step {
        float y0, y; // the bar's baseline and the value's height
        bool current;
    };
    struct Case {
        const char* what;
        Floats pattern;
        int32 currentStep;
        std::vector<Step> steps;
    };
    // Worked through the formula y = 2 + round(36 (1 - value)): unipolar 0.25 gives 2 + 27 = 29;
    // bipolar 0.51 gives 2 + round(17.64) = 20, the baseline itself, so its bar is drawn a pixel
    // above, at 19; 0.875 gives 2 + round(4.5) = 7.
    const Case cases[] = {
        {"unipolar: bars stand on the bottom",
         pattern(4, 0, {1.0f, 0.5f, 0.0f, 0.25f}),
         1,
         {{40, 2, false}, {40, 20, true}, {40, 38, false}, {40, 29, false}}},
        {"bipolar: bars stand on the middle, a neutral one a pixel high",
         pattern(4, 1, {0.5f, 1.0f, 0.0f, 0.51f}),
         3,
         {{20, 19, false}, {20, 2, false}, {20, 38, false}, {20, 20 - 1, true}}},
        {"a current step outside the steps colours none; 4.5 rounds to 5",
         pattern(4, 0, {0.875f, 1.0f, 1.0f, 1.0f}),
         4,
         {{40, 7, false}, {40, 2, false}, {40, 2, false}, {40, 2, false}}},
        {"values beyond the values held stand at the baseline",
         pattern(4, 0, {1.0f, 1.0f}),
         -1,
         {{40, 2, false}, {40, 2, false}, {40, 40, false}, {40, 40, false}}},
        {"a value that is not a number stands at the baseline, others are clamped",
         pattern(4, 0, {kNaN, 7.0f, -7.0f, -kInf}),
         -1,
         {{40, 40, false}, {40, 2, false}, {40, 38, false}, {40, 38, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(80, 40);
        e.setFloat("BarGap", 2);
        e.setFloat("MarkerThickness", 4);
        e.setText("StepColor", L"FF0000");
        e.setText("CurrentStepColor", L"00FF00");
        e.setFloat("BarAlpha", 0.5f);
        e.setFloat("ColumnAlpha", 0.25f);
        e.setInt("CurrentStep", c.currentStep);
        e.setPattern(c.pattern);
        // The brush is made once from StepColor and comes before every line; after it each step
        // gives three lines, the column, the bar and the marker.
        std::vector<std::string> want{"createSolidColorBrush(" + colour(255, 0, 0) + ")"};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Column centres fall every 20 pixels, starting 10 in.
            const float x = 10.0f + 20.0f * float(i);
            const WhDrawing::Color k =
                WhDrawing::Color::FromHexString(s.current ? L"00FF00" : L"FF0000");
            // The column runs the full height from the bottom at 40 to the top at 0, 18 wide,
            // which is the column's 20 less the BarGap of 2.
            want.push_back(line(x, 40, x, 0, {k.r, k.g, k.b, 0.25f}, 18));
            want.push_back(line(x, s.y0, x, s.y, {k.r, k.g, k.b, 0.5f}, 18));
            // The marker spans x - 9 to x + 9, the bar's 18-pixel width, at the value's height, at
            // full opacity.
            want.push_back(line(x - 9, s.y, x + 9, s.y, {k.r, k.g, k.b, 1.0f}, 4));
        }
        EXPECT_EQ(e.record(), want);
    }
}

TEST(PatternEditor, KeepsTheStoredStepsValuesWhileTheStepCountChanges) {
    Editor e;
    // At 160 x 100, x = 105 falls in column 10 and y = 1.5 sets it to 1, so the value sits at
    // index 12.
    e.down(105, 1.5f); // step 10 = 1
    e.up(105, 1.5f);
    e.setInt("Steps", 8);
    // The pattern keeps all 16 stored values and only its header count changes, so it is 18 floats
    // long.
    Floats held = pattern(8, 0, Floats(16, 0.0f));
    held[12] = 1.0f;
    EXPECT_EQ(e.lastSent(), held) << "16 values kept, 8 in use";
    e.setInt("Steps", 12);
    held[0] = 12;
    EXPECT_EQ(e.lastSent(), held) << "step 10 shows its old value";

    // More steps than stored: the pattern grows with neutral values.
    e.setInt("Steps", 20);
    Floats grown = held;
    grown[0] = 20;
    // Growing past the 16 stored values appends neutral zeros, 22 floats in all.
    grown.resize(22, 0.0f);
    EXPECT_EQ(e.lastSent(), grown);
}

TEST(PatternEditor, APatternOfAnotherLengthThanExpectedIsHeldBack) {
    // Storing fewer steps than the pattern holds, with the count below
    // both, leaves 18 floats where 10 are expected: nothing goes out until a
    // pattern arrives.
    Editor e(80, 40);
    e.setInt("StoredSteps", 8);
    e.setInt("Steps", 4);
    e.clearSent();
    // This press paints nothing that goes out, and neither does the Reset toggle: with 18 floats
    // held against the 10 expected, every transmission is held back.
    e.down(1, 1);
    e.up(1, 1);
    e.setBool("Reset", true);
    e.setBool("Reset", false);
    EXPECT_TRUE(e.sentPatterns("Pattern").empty());
    EXPECT_TRUE(e.sentPatterns("PatchPattern").empty());
    const auto calls = e.record();
    // One brush plus three lines for each of the 4 steps.
    ASSERT_EQ(calls.size(), 1u + 3 * 4);
    for (int i = 0; i < 4; ++i) {
        const std::string x = std::to_string(10 + 20 * i);
        // Index 2 + 3i is step i's bar, which has zero length at the baseline; a pattern that is
        // held back draws no values.
        EXPECT_EQ(calls[2 + 3 * i].rfind("drawLine((" + x + ",40),(" + x + ",40),", 0), 0u)
            << "at the baseline: " << calls[2 + 3 * i];
    }

    const Floats fresh = pattern(4, 0, {1, 1, 1, 1});
    e.setPattern(fresh);
    EXPECT_EQ(e.lastSent("PatchPattern"), fresh);
    // A pattern of the expected length brings painting back: at 80 x 40, y = 39 lies below the
    // lowest value, so step 0 becomes 0.
    e.down(1, 39);
    EXPECT_EQ(e.lastSent(), pattern(4, 0, {0, 1, 1, 1}));
}

TEST(PatternEditor, ABlobTooShortIsPassedToThePatchAndHoldsThePatternBack) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> blob;
    };
    const Case cases[] = {
        {"empty", {}},
        {"8 bytes", bytesOf({4, 0})},
        {"11 bytes", {0, 0, 128, 64, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh editor, so the values kept from construction are the 16
        // neutral ones.
        Editor e(160, 100);
        e.down(5, 1.5f); // a step off the baseline
        e.clearSent();
        e.setPattern(c.blob);
        ASSERT_EQ(e.sentPatterns("PatchPattern").size(), 1u);
        // The echo keeps the blob's whole floats only, so 11 bytes pass on as 2 floats.
        EXPECT_EQ(e.sentPatterns("PatchPattern")[0].size(), c.blob.size() / 4);
        e.move(5, 98.5f);
        e.setBool("Reset", true);
        EXPECT_TRUE(e.sentPatterns("Pattern").empty());
        // Still exactly one PatchPattern, the echo of the short blob; neither the paint nor the
        // reset sent more.
        EXPECT_EQ(e.sentPatterns("PatchPattern").size(), 1u);
        const auto calls = e.record();
        ASSERT_EQ(calls.size(), 1u + 3 * 16);
        // Step 0's bar sits at x = 5 and is drawn at the baseline of 100, although the press had
        // painted it 1.
        EXPECT_EQ(calls[2].rfind("drawLine((5,100),(5,100),", 0), 0u)
            << "step 0 at the baseline: " << calls[2];

        // A step count sets the pattern up again, with the values kept.
        e.setInt("Steps", 4);
        // The step count rebuilds the header over the 16 values kept, and step 0's earlier 1 comes
        // back at index 2.
        Floats kept = pattern(4, 0, Floats(16, 0.0f));
        kept[2] = 1.0f;
        EXPECT_EQ(e.lastSent(), kept);
    }
}

// A pattern that arrives is never sent back on the pin it came from; its header is echoed on Steps
// and Bipolar.
TEST(PatternEditor, AReceivedPatternSetsTheStepCountAndTheBipolarFlag) {
    Editor e;
    e.clearSent();
    e.setPattern(pattern(8, 1, Floats(8, 0.75f)));
    EXPECT_EQ(e.sentInts("Steps"), (std::vector<int32>{8}));
    EXPECT_EQ(e.sentBools("Bipolar"), (std::vector<bool>{true}));
    EXPECT_EQ(e.lastSent("PatchPattern"), pattern(8, 1, Floats(8, 0.75f)));
    EXPECT_TRUE(e.sentPatterns("Pattern").empty()) << "it came from there";

    // From the patch it goes to Pattern and no copy goes back.
    e.clearSent();
    // A header of 2 steps with 3 values still passes through unchanged.
    e.setPattern(pattern(2, 0, {0.5f, 0.5f, 0.5f}), "PatchPattern");
    EXPECT_EQ(e.lastSent("Pattern"), pattern(2, 0, {0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(e.sentPatterns("PatchPattern").empty());
    EXPECT_EQ(e.sentBools("Bipolar"), (std::vector<bool>{false}));
    EXPECT_EQ(e.sentInts("Steps"), (std::vector<int32>{2}));
}

TEST(PatternEditor, ResetSetsEveryValueNeutralOnEachChange) {
    struct Case {
        bool bipolar;
        float neutral;
    };
    // The neutral value is 0 when unipolar and 0.5 when bipolar.
    for (const Case c : {Case{false, 0.0f}, Case{true, 0.5f}}) {
        SCOPED_TRACE(c.bipolar ? "bipolar" : "unipolar");
        Editor e;
        e.setPattern(pattern(16, c.bipolar ? 1.0f : 0.0f, Floats(16, 0.75f)));
        const Floats reset = pattern(16, c.bipolar ? 1.0f : 0.0f, Floats(16, c.neutral));
        e.clearSent();
        e.setBool("Reset", true);
        EXPECT_EQ(e.lastSent(), reset);
        e.down(5, 1.5f);
        e.up(5, 1.5f);
        e.setBool("Reset", false);
        // Reset acts on every change of the pin, both true and false, not only when it turns on,
        // so three patterns go out in all.
        EXPECT_EQ(e.sentPatterns().size(), 3u) << "reset, paint, reset";
        EXPECT_EQ(e.lastSent(), reset);
    }
}

// Only index 1 is rewritten, and the values are not remapped between the two ranges.
TEST(PatternEditor, BipolarChangesTheFlagOnly) {
    Editor e;
    e.setPattern(pattern(16, 0, Floats(16, 0.25f)));
    e.setBool("Bipolar", true);
    EXPECT_EQ(e.lastSent(), pattern(16, 1, Floats(16, 0.25f)));
    e.setBool("Bipolar", false);
    EXPECT_EQ(e.lastSent(), pattern(16, 0, Floats(16, 0.25f)));
}

TEST(PatternEditor, LockKeepsThePointerOutAndIsCopied) {
    Editor e;
    e.setBool("Lock", true);
    // A hit test of -1 turns the pointer away while the lock holds, and both hit-test entry points
    // agree.
    EXPECT_EQ(e.gfx->hitTest({5, 5}), -1);
    EXPECT_EQ(e.gfx->hitTest2(0, {5, 5}), -1);
    e.setBool("Lock", false);
    EXPECT_EQ(e.gfx->hitTest({5, 5}), 0);
    EXPECT_EQ(e.sentBools("LockOut"), (std::vector<bool>{true, false}));
}

TEST(PatternEditor, HostileStepCountsAreCapped) {
    struct Case {
        const char* what;
        int32 storedSteps, steps;
        size_t floats;    // in the pattern sent last (0: none since)
        int32 stepsSent;  // Steps as the editor writes it back (-1: not written)
        size_t drawLines; // in one drawing pass
    };
    // A count above the cap is clamped to 4096 and written back on Steps; a count within the cap
    // is not written back; a negative count sends no pattern and draws no lines.
    const Case cases[] = {
        {"both huge", INT_MAX, INT_MAX, kMaxSteps + 2, kMaxSteps, 3 * kMaxSteps},
        {"a huge count over few stored", 4, INT_MAX, kMaxSteps + 2, kMaxSteps, 3 * kMaxSteps},
        {"huge stored under few in use", INT_MAX, 4, kMaxSteps + 2, -1, 3 * 4},
        {"negative counts: no steps", INT_MIN, INT_MIN, 0, -1, 0},
        {"a negative count", 16, -1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.clearSent();
        e.setInt("StoredSteps", c.storedSteps);
        e.setInt("Steps", c.steps);
        // With nothing sent, lastSent is empty, so a size of 0 also covers no transmission.
        EXPECT_EQ(e.lastSent().size(), c.floats);
        if (c.stepsSent >= 0) {
            EXPECT_EQ(e.sentInts("Steps"), (std::vector<int32>{c.stepsSent}));
        } else {
            EXPECT_TRUE(e.sentInts("Steps").empty());
        }
        size_t lines = 0;
        // Only drawLine calls are counted; the brush creation is left out.
        for (const std::string& call : e.record()) lines += call.rfind("drawLine(", 0) == 0;
        EXPECT_EQ(lines, c.drawLines);
    }
}

TEST(PatternEditor, HostileCountsInAReceivedPattern) {
    struct Case {
        const char* what;
        float count;
        int32 steps; // as the editor takes it
    };
    // A count that is not a number, or a negative one, becomes 0, a fraction is cut toward zero,
    // and anything above 4096 is clamped to it.
    const Case cases[] = {
        {"huge", 1e30f, kMaxSteps},
        {"infinite", kInf, kMaxSteps},
        {"just above the cap", 4097, kMaxSteps},
        {"not a number", kNaN, 0},
        {"negative", -1e30f, 0},
        {"truncated", 3.99f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(160, 100);
        e.clearSent();
        e.setPattern(pattern(c.count, 0, {0.25f, 0.25f, 0.25f}));
        ASSERT_FALSE(e.sentInts("Steps").empty());
        EXPECT_EQ(e.sentInts("Steps").back(), c.steps);
        size_t lines = 0;
        for (const std::string& call : e.record()) lines += call.rfind("drawLine(", 0) == 0;
        // Three lines for each step the editor takes, including steps beyond the three values
        // held.
        EXPECT_EQ(lines, 3u * c.steps);
        // Only a step with a value held takes paint.
        EXPECT_EQ(e.down(159, 1.5f), 0);
        EXPECT_EQ(e.down(0.001f, 1.5f), 0);
        EXPECT_EQ(e.up(0, 0), 0);
        const auto sent = e.sentPatterns();
        if (c.steps >= 1) {
            // With at most 3 steps both presses paint and send; with more, only step 0's press
            // does. Either way step 0 ends at 1.
            ASSERT_EQ(sent.size(), c.steps <= 3 ? 2u : 1u);
            EXPECT_EQ(sent.back()[2], 1.0f);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST(PatternEditor, PaintingWithoutAUsableLayoutOrPointChangesNothing) {
    struct Case {
        const char* what;
        float w, h, marker, x, y;
    };
    // Each layout either has no area, is not finite, or has a marker at least as high as the
    // object, which leaves no height to map a value to.
    const Case cases[] = {
        {"a zero-size rectangle", 0, 0, 3, 0, 0},
        {"no width", 0, 100, 3, 0, 50},
        {"no height", 160, 0, 3, 5, 0},
        {"a layout turned inside out", -160, -100, 3, -5, -50},
        {"a layout that is not a number", kNaN, kNaN, 3, 5, 50},
        {"an infinite layout", kInf, kInf, 3, 5, 50},
        {"x not a number", 160, 100, 3, kNaN, 50},
        {"y not a number", 160, 100, 3, 5, kNaN},
        {"a marker as high as the object", 160, 100, 100, 5, 50},
        {"a marker higher than the object", 160, 100, 1e30f, 5, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(c.w, c.h);
        e.setFloat("MarkerThickness", c.marker);
        e.clearSent();
        // The handlers still answer 0 when they do nothing.
        EXPECT_EQ(e.down(c.x, c.y), 0);
        EXPECT_EQ(e.move(c.x, c.y), 0);
        EXPECT_EQ(e.up(c.x, c.y), 0);
        EXPECT_TRUE(e.sentPatterns().empty());
    }
}

TEST(PatternEditor, StylesThatAreNotNumbersDrawNoNaN) {
    struct Case {
        const char* what;
        float gap, marker, alpha;
    };
    const Case cases[] = {
        {"a gap not a number", kNaN, 3, 0.5f},           {"a marker not a number", 2, kNaN, 0.5f},
        {"an infinite marker", 2, kInf, 0.5f},           {"alphas not numbers", 2, 3, kNaN},
        {"a gap wider than the column", 1e30f, 3, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.setFloat("BarGap", c.gap);
        e.setFloat("MarkerThickness", c.marker);
        e.setFloat("BarAlpha", c.alpha);
        e.setFloat("ColumnAlpha", c.alpha);
        // A press above the top, on step 0's column.
        e.down(5, -10);
        const auto calls = e.record();
        // Exactly one brush plus three lines for each of the 16 steps are still drawn.
        ASSERT_EQ(calls.size(), 1u + 3 * 16);
        for (const std::string& call : calls) {
            EXPECT_EQ(call.find("nan"), std::string::npos) << call;
            EXPECT_EQ(call.find("inf"), std::string::npos) << call;
            // A minus sign anywhere would mean a negative width or coordinate.
            EXPECT_EQ(call.find("-"), std::string::npos) << call; // no negative width
        }
        EXPECT_EQ(e.lastSent()[2], 1.0f) << "the top step still paints";
    }
}

} // namespace
