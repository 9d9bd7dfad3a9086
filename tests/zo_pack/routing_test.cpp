// The matrix mixers, the mid/side coders, the balance and the coordinate
// converters through the module file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zo_harness.h"

namespace {

using namespace zo_test;

// Joins the stem with the first index and, when the second is not zero, the second; name("Gain",
// 2, 3) gives "Gain23" and name("In", 4) gives "In4". Because 0 means "no second index", a second
// index of 0 cannot be spelled, and the tests only use 1 to 4.
std::string name(const char* stem, int a, int b = 0) {
    return stem + std::to_string(a) + (b ? std::to_string(b) : "");
}

// Answers whether the last streaming flag the module sent on the pin said streaming. If no flag
// was sent, it records a non-fatal failure and answers false, so the caller's expectation also
// reports the case.
bool lastFlag(const Module& m, const std::string& pin) {
    const auto flag = m.lastStreamingFlag(m.pin(pin));
    if (!flag) ADD_FAILURE() << "no streaming flag sent for " << pin;
    return flag && flag->streaming;
}

// One signal through one gain cell: exactly that output carries it.
TEST(Matrix, EachGainCellRoutesOneInputToOneOutput) {
    // A fresh module for each of the 16 cells, so no value or streaming state from an earlier cell
    // can leak into the next.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c) {
            Module m("ZO-Matrix4x4", 8);
            for (int i = 1; i <= 4; ++i) {
                // Only input r carries 1 and only cell (r, c) has gain 0.5, so output c must be
                // exactly 1 × 0.5 = 0.5 and the three others exactly 0.
                m.fill(name("In", i), i == r ? 1.0f : 0.0f);
                for (int j = 1; j <= 4; ++j)
                    m.fill(name("Gain", i, j), (i == r && j == c) ? 0.5f : 0.0f);
            }
            // Only the driven input is listed as streaming; the zero inputs are left static.
            Events e = m.firstEvents({}, {name("In", r)});
            m.process(8, e);
            for (int j = 1; j <= 4; ++j)
                EXPECT_EQ(m.buffer(name("Out", j))[3], j == c ? 0.5f : 0.0f)
                    << "gain " << r << c << " output " << j;
        }
}

// Gain (r, c) is 0.125r − 0.5c. For Out1 the sum is 0.5 × −0.375 + (−0.25) × −0.25 + 2 × −0.125 +
// 1 × 0 = −0.375.
TEST(Matrix, SumsEveryRowIntoEveryOutput) {
    Module m("ZO-Matrix4x4", 8);
    const float in[4] = {0.5f, -0.25f, 2.0f, 1.0f};
    for (int r = 1; r <= 4; ++r) {
        m.fill(name("In", r), in[r - 1]);
        for (int c = 1; c <= 4; ++c)
            m.fill(name("Gain", r, c), 0.125f * float(r) - 0.5f * float(c));
    }
    Events e = m.firstEvents({}, {"In1", "In2", "In3", "In4"});
    m.process(8, e);
    for (int c = 1; c <= 4; ++c) {
        double want = 0.0;
        // The reference is summed in double, so the 1e-6 tolerance only has to cover the module's
        // float rounding.
        for (int r = 1; r <= 4; ++r) want += double(in[r - 1]) * (0.125 * r - 0.5 * c);
        EXPECT_NEAR(m.buffer(name("Out", c))[7], want, 1e-6) << c;
    }

    Module four("ZO-Matrix4x1", 8);
    Module one("ZO-Matrix1x4", 8);
    for (int r = 1; r <= 4; ++r) {
        four.fill(name("In", r), in[r - 1]);
        four.fill(name("Gain", r), 0.1f * float(r));
        one.fill(name("Gain", r), -0.3f * float(r));
    }
    one.fill("Input", 0.75f);
    // Only In1 is listed as streaming, yet the expected sum uses all four filled inputs, so static
    // inputs must still be read from their buffers.
    Events e4 = four.firstEvents({}, {"In1"});
    Events e1 = one.firstEvents({}, {"Input"});
    four.process(8, e4);
    one.process(8, e1);
    // 0.5 × 0.1 + (−0.25) × 0.2 + 2 × 0.3 + 1 × 0.4 = 0.05 − 0.05 + 0.6 + 0.4 = 1.0.
    EXPECT_NEAR(four.buffer("Output")[0], 0.05 - 0.05 + 0.6 + 0.4, 1e-6);
    for (int c = 1; c <= 4; ++c)
        EXPECT_FLOAT_EQ(one.buffer(name("Out", c))[0], 0.75f * (-0.3f * float(c)));
}

// The outputs stream while a signal input streams; with every signal
// static the module asks to sleep, whatever its gains do.
TEST(Matrix, SignalsDecideStreamingAndSleep) {
    // Each case names the inputs streaming in the first block, the streaming state every listed
    // output must end with, and those outputs.
    const struct {
        const char* id;
        std::vector<std::string> streaming;
        bool outputsStream;
        std::vector<std::string> outputs;
    } cases[] = {
        {"ZO-Matrix4x4", {"In3"}, true, {"Out1", "Out2", "Out3", "Out4"}},
        {"ZO-Matrix4x4", {"Gain11", "Gain44"}, false, {"Out1", "Out2", "Out3", "Out4"}},
        {"ZO-Matrix4x1", {"In3"}, true, {"Output"}},
        {"ZO-Matrix4x1", {"Gain1", "Gain2", "Gain3", "Gain4"}, false, {"Output"}},
        {"ZO-Matrix1x4", {"Input"}, true, {"Out1", "Out2", "Out3", "Out4"}},
        {"ZO-Matrix1x4", {"Gain2"}, false, {"Out1", "Out2", "Out3", "Out4"}},
    };
    for (const auto& c : cases) {
        Module m(c.id, 16);
        Events e = m.firstEvents({}, c.streaming);
        // Only the first block carries events; three more blocks without events give the module
        // room to settle and ask to sleep.
        for (int block = 0; block < 4; ++block) {
            if (block == 0)
                m.process(16, e);
            else
                m.process(16);
        }
        for (const std::string& out : c.outputs)
            EXPECT_EQ(lastFlag(m, out), c.outputsStream) << c.id << " " << out;
        // A sleep request must happen exactly when the outputs are static, so gains that stream
        // alone still let the matrix sleep.
        EXPECT_EQ(m.sleepRequests() > 0, !c.outputsStream) << c.id;
    }
}

// Mid is (L + R)/√2 and Side is (L − R)/√2; with L = 1 and R = 0 both are about 0.7071. Feeding
// the encoder's outputs into the decoder must give back L and R within 3e-7.
TEST(MidSide, EncodeDecodeRoundTripAndAlwaysStreaming) {
    Module enc("ZO-MidSideEnc", 64);
    Module dec("ZO-MidSideDec", 64);
    auto& l = enc.buffer("Left");
    auto& r = enc.buffer("Right");
    for (int i = 0; i < 64; ++i) {
        l[i] = std::sin(0.3f * float(i));
        r[i] = 0.5f * std::cos(0.11f * float(i)) - 0.2f;
    }
    Events e = enc.firstEvents({}, {"Left", "Right"});
    enc.process(64, e);
    // The whole encoder output buffers are copied into the decoder's inputs, so the decoder sees
    // exactly the encoded samples.
    dec.buffer("Mid") = enc.buffer("Mid");
    dec.buffer("Side") = enc.buffer("Side");
    Events d = dec.firstEvents({}, {"Mid", "Side"});
    dec.process(64, d);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(enc.buffer("Mid")[i], (double(l[i]) + r[i]) / std::sqrt(2.0), 2e-7);
        EXPECT_NEAR(enc.buffer("Side")[i], (double(l[i]) - r[i]) / std::sqrt(2.0), 2e-7);
        EXPECT_NEAR(dec.buffer("Left")[i], l[i], 3e-7);
        EXPECT_NEAR(dec.buffer("Right")[i], r[i], 3e-7);
    }
    // Static inputs: the outputs still stream and the coder stays awake.
    for (const char* id : {"ZO-MidSideEnc", "ZO-MidSideDec"}) {
        // No input streams here; unlike the matrices, both coders must still flag their outputs as
        // streaming and never ask to sleep.
        Module m(id, 16);
        Events s = m.firstEvents({}, {});
        for (int block = 0; block < 4; ++block) block == 0 ? m.process(16, s) : m.process(16);
        EXPECT_TRUE(lastFlag(m, id == std::string("ZO-MidSideEnc") ? "Mid" : "Left")) << id;
        EXPECT_TRUE(lastFlag(m, id == std::string("ZO-MidSideEnc") ? "Side" : "Right")) << id;
        EXPECT_EQ(m.sleepRequests(), 0) << id;
    }
}

// One balance setting with the factor expected between each input and its output; mode 0 and 1 are
// the linear and equal-power laws named in the table.
struct BalanceCase {
    const char* what;
    int mode;
    float balance, level;
    float gainLeft, gainRight; // NaN: NaN wanted
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kRootHalf = std::sqrt(0.5f);

// In the linear law the far side falls from 1 at position 0 to 0.5 at ±0.25, and 0 at the clamp
// (2.0 gives left 0). The equal-power law gives √0.5 on both sides at the centre and is scaled by
// Level. A NaN position gives NaN on the left only in the linear law, and on both sides in the
// equal-power law.
const BalanceCase kBalance[] = {
    {"linear centre", 0, 0.0f, 1.0f, 1.0f, 1.0f},
    {"linear right of centre", 0, 0.25f, 1.0f, 0.5f, 1.0f},
    {"linear left of centre", 0, -0.25f, 1.0f, 1.0f, 0.5f},
    {"linear clamped right", 0, 2.0f, 1.0f, 0.0f, 1.0f},
    {"linear clamped left", 0, -7.0f, 1.0f, 1.0f, 0.0f},
    {"linear ignores the level", 0, 0.0f, 0.25f, 1.0f, 1.0f},
    {"linear NaN position", 0, kNaN, 1.0f, kNaN, 1.0f},
    {"equal power centre", 1, 0.0f, 1.0f, kRootHalf, kRootHalf},
    {"equal power hard left", 1, -0.5f, 1.0f, 1.0f, 0.0f},
    {"equal power hard right, clamped", 1, 3.0f, 1.0f, 0.0f, 1.0f},
    {"equal power with level", 1, 0.0f, 0.5f, 0.5f * kRootHalf, 0.5f * kRootHalf},
    {"equal power NaN position", 1, kNaN, 1.0f, kNaN, kNaN},
};

// Left is 0.8 and Right −0.4; for equal power with level 0.5 the left output must be 0.8 × 0.5 ×
// √0.5 ≈ 0.2828.
TEST(Balance, LawsAtTheirPositions) {
    for (const BalanceCase& c : kBalance) {
        Module m("ZO-Balance", 8);
        m.fill("Left", 0.8f);
        m.fill("Right", -0.4f);
        m.fill("Balance", c.balance);
        m.fill("Level", c.level);
        Events e = m.firstEvents({{"Mode", c.mode}}, {"Left", "Right"});
        m.process(8, e);
        const float l = m.buffer("LeftOut")[5], r = m.buffer("RightOut")[5];
        if (std::isnan(c.gainLeft))
            EXPECT_TRUE(std::isnan(l)) << c.what;
        else
            EXPECT_NEAR(l, 0.8f * c.gainLeft, 1e-7) << c.what;
        if (std::isnan(c.gainRight))
            EXPECT_TRUE(std::isnan(r)) << c.what;
        else
            EXPECT_NEAR(r, -0.4f * c.gainRight, 1e-7) << c.what;
        // The Balance input buffer must come back unchanged. NaN is tested with isnan because NaN
        // never compares equal to itself.
        EXPECT_TRUE(std::isnan(c.balance) ? std::isnan(m.buffer("Balance")[0])
                                          : m.buffer("Balance")[0] == c.balance)
            << c.what << ": the position input is only read";
    }
}

// The position runs 0.5, 0.375, … down to −0.375 over the block. The event at frame 4 splits the
// block into two calls that read 0.5 and 0.0 at their first frames. In both modes that gives a
// left gain of 0 for frames 0–3; the second half has gain 1 (linear) or √0.5 (equal power), so the
// halves must differ.
TEST(Balance, PositionIsTakenAtTheFirstFrameOfACall) {
    for (int mode : {0, 1}) {
        Module m("ZO-Balance", 8);
        m.fill("Left", 1.0f);
        m.fill("Right", 1.0f);
        auto& b = m.buffer("Balance");
        for (int i = 0; i < 8; ++i) b[i] = 0.5f - 0.125f * float(i); // moves within the block
        // A second time stamp in the block starts a second call at frame 4.
        Events e = m.firstEvents({{"Mode", mode}}, {"Left", "Right"});
        // The same Mode value is resent only to put a time stamp at frame 4.
        e.intValue(4, m.pin("Mode"), mode);
        m.process(8, e);
        for (int i = 0; i < 8; ++i) {
            // Frames 0–3 are compared with frame 0 and frames 4–7 with frame 4, the first frame of
            // each call.
            const float first = i < 4 ? m.buffer("LeftOut")[0] : m.buffer("LeftOut")[4];
            EXPECT_EQ(m.buffer("LeftOut")[i], first) << "mode " << mode << " frame " << i;
        }
        EXPECT_NE(m.buffer("LeftOut")[0], m.buffer("LeftOut")[4]) << mode;
    }
}

// Both outputs stream when Left or Right streams; the position and the
// level alone do not make them stream.
TEST(Balance, OutputsStreamWithEitherSignal) {
    const struct {
        std::vector<std::string> streaming;
        bool want;
    } cases[] = {{{}, false},
                 {{"Left"}, true},
                 {{"Right"}, true},
                 {{"Left", "Right"}, true},
                 {{"Balance", "Level"}, false}};
    for (const auto& c : cases) {
        Module m("ZO-Balance", 8);
        Events e = m.firstEvents({{"Mode", 0}}, c.streaming);
        m.process(8, e);
        EXPECT_EQ(lastFlag(m, "LeftOut"), c.want);
        EXPECT_EQ(lastFlag(m, "RightOut"), c.want);
    }
}

// Collects, in the order the records list them, every value the module sent to the named output
// pin.
std::vector<float> sentTo(const Module& m, const std::string& pin) {
    std::vector<float> v;
    for (const SentValue& s : m.values())
        if (s.pin == m.pin(pin)) v.push_back(s.value);
    return v;
}

// x = r·cos and y = r·sin of the angle in degrees. The tiny nonzero values, such as −8.742278e-8
// at 90°, come from float rounding near a zero of the cosine or sine and lie within the 1e-6
// tolerance.
TEST(Coordinates, PolarToCartesian) {
    const struct {
        float radius, angle, x, y;
    } cases[] = {{2.0f, 90.0f, -8.742278e-8f, 2.0f},
                 {1.0f, 45.0f, 0.70710677f, 0.70710677f},
                 {3.0f, 180.0f, -3.0f, -2.6226834e-7f},
                 {1.5f, -90.0f, -6.556708e-8f, -1.5f}};
    for (const auto& c : cases) {
        Module m("ZO-PolarToCart", 8);
        Events e; // values only: the graph start would send every output once more
        e.floatValue(0, m.pin("Radius"), c.radius).floatValue(0, m.pin("Angle"), c.angle);
        m.process(8, e);
        const std::vector<float> x = sentTo(m, "X"), y = sentTo(m, "Y");
        // A change of the inputs must send each output exactly once.
        ASSERT_EQ(x.size(), 1u);
        ASSERT_EQ(y.size(), 1u);
        EXPECT_NEAR(x.back(), c.x, 1e-6f);
        EXPECT_NEAR(y.back(), c.y, 1e-6f);
        EXPECT_NEAR(x.back(), c.radius * std::cos(c.angle * M_PI / 180), 1e-6);
        // The same values again: nothing changes, nothing is sent.
        m.host.clearRecords();
        Events again;
        again.floatValue(0, m.pin("Radius"), c.radius).floatValue(0, m.pin("Angle"), c.angle);
        m.process(8, again);
        EXPECT_TRUE(m.values().empty());
    }
}

// The angle is atan2 in degrees minus the offset; (0, 1) with offset 30 gives 90 − 30 = 60. In the
// table, a negative angle is followed by a second send 360 higher: −90 then 270, or −179.994 then
// 180.006. Near the origin a final 0 follows the angle.
TEST(Coordinates, CartesianToPolarAndItsSends) {
    const struct {
        const char* what;
        float x, y;
        int offset;
        float magnitude;
        std::vector<float> angles; // every value sent to Angle, in order
        float tolerance;
    } cases[] = {
        {"negative x axis", -1.0f, 0.0f, 0, 1.0f, {180.0f}, 1e-4f},
        {"just below it: moved up once",
         -1.0f,
         -0.0001f,
         0,
         1.0f,
         {-179.99427f, 180.00573f},
         1e-3f},
        {"first quadrant", 3.0f, 4.0f, 0, 5.0f, {53.130104f}, 1e-4f},
        {"offset", 0.0f, 1.0f, 30, 1.0f, {60.0f}, 1e-4f},
        {"offset beyond the angle", 1.0f, 0.0f, 90, 1.0f, {-90.0f, 270.0f}, 1e-4f},
        {"near the origin", 0.005f, 0.005f, 0, 0.0070710676f, {45.0f, 0.0f}, 1e-4f},
        {"origin with an offset", 0.0f, 0.0f, 30, 0.0f, {-30.0f, 330.0f, 0.0f}, 1e-4f},
    };
    // A fresh module per case, so the stored magnitude and angle start from their initial values.
    for (const auto& c : cases) {
        Module m("ZO-CartToPolar", 8);
        Events e;
        e.intValue(0, m.pin("AngleOffset"), c.offset)
            .floatValue(0, m.pin("X"), c.x)
            .floatValue(0, m.pin("Y"), c.y);
        m.process(8, e);
        const std::vector<float> mag = sentTo(m, "Magnitude"), ang = sentTo(m, "Angle");
        // At the origin the magnitude is 0, which the test expects to be stored already, so no
        // value is sent to Magnitude.
        if (c.magnitude == 0.0f)
            EXPECT_TRUE(mag.empty()) << c.what << ": 0 was already stored";
        else {
            ASSERT_EQ(mag.size(), 1u) << c.what;
            EXPECT_NEAR(mag[0], c.magnitude, 1e-6f) << c.what;
        }
        // Sends are compared count first, then in order, so both a missing and an extra second
        // send fail.
        ASSERT_EQ(ang.size(), c.angles.size()) << c.what;
        for (size_t i = 0; i < ang.size(); ++i)
            EXPECT_NEAR(ang[i], c.angles[i], c.tolerance) << c.what << " send " << i;
    }
}

} // namespace
