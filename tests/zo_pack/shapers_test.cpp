// The shapers, the fast-maths module and the decibel conversions through
// the module file: values that their constants fix, the limits of their
// formulas, and the rules of their mode pins.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fastmaths.h"
#include "zo_harness.h"

namespace {

using namespace zo_test;

// A quiet NaN, used both as an input and, in the tolerance field, as the mark that NaN is wanted.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One block with every audio input held at the given value (streaming as
// listed) and the given control values; answers the output's first sample.
float runOnce(const std::string& id, const std::map<std::string, double>& controls,
              const std::map<std::string, float>& inputs, const std::string& output = "Output") {
    // Builds a 16-frame module, fills each listed input with its constant value and lists it as
    // streaming, so the output is produced from those values in a single call.
    Module m(id, 16);
    std::vector<std::string> streaming;
    for (const auto& [name, v] : inputs) {
        m.fill(name, v);
        streaming.push_back(name);
    }
    Events e = m.firstEvents(controls, streaming);
    m.process(16, e);
    const std::vector<float>& out = m.buffer(output);
    for (float y : out) // every frame alike: the modules keep no state
        EXPECT_TRUE(std::isnan(y) ? std::isnan(out[0]) : y == out[0]) << id;
    return out[0];
}

// One row of kValues: the module, its control pin values for the first events, the constant
// inputs, and the first output sample wanted.
struct ValueCase {
    const char* what;
    const char* id;
    std::map<std::string, double> controls;
    std::map<std::string, float> inputs;
    float want;
    float tolerance; // 0: exact; NaN wants NaN
};

// π rounded to float; the fold cases use it, so their tolerances also absorb this rounding.
const float kPi = 3.14159265f;

const ValueCase kValues[] = {
    {"boost of 1 passes 1",
     "ZO-Boost",
     {{"Mode", 0}},
     {{"Signal", 1.0f}, {"Boost", 0.1f}},
     1.0f,
     0},
    {"normalised boost of 1 passes 0.5",
     "ZO-Boost",
     {{"Mode", 1}},
     {{"Signal", 0.5f}, {"Boost", 0.1f}},
     0.5f,
     0},
    {"boost keeps -1 for a large amount",
     "ZO-Boost",
     {{"Mode", 0}},
     {{"Signal", -1.0f}, {"Boost", 2.0f}},
     -1.0f,
     1e-6f},
    {"boost slope at 0 is the amount",
     "ZO-Boost",
     {{"Mode", 0}},
     {{"Signal", 1e-5f}, {"Boost", 0.3f}},
     3e-5f,
     1e-9f},
    {"boost of -1 divides 0 by 0 at 1",
     "ZO-Boost",
     {{"Mode", 0}},
     {{"Signal", 1.0f}, {"Boost", -0.1f}},
     kNaN,
     kNaN},
    {"wave shaper k 0.5",
     "ZO-Wshape",
     {{"Mode", 0}},
     {{"Signal", 0.5f}, {"Shape", 0.5f}, {"Gain", 1.0f}},
     0.75f,
     0},
    {"wave shaper keeps gain at 1",
     "ZO-Wshape",
     {{"Mode", 0}},
     {{"Signal", 1.0f}, {"Shape", 0.9f}, {"Gain", 0.7f}},
     0.7f,
     1e-6f},
    {"wave shaper k 0 is a gain",
     "ZO-Wshape",
     {{"Mode", 0}},
     {{"Signal", 0.3f}, {"Shape", 0.0f}, {"Gain", 2.0f}},
     0.6f,
     0},
    {"normalised wave shaper",
     "ZO-Wshape",
     {{"Mode", 1}},
     {{"Signal", 0.25f}, {"Shape", 0.5f}, {"Gain", 1.0f}},
     0.375f,
     0},
    {"wave shaper k 1 is NaN",
     "ZO-Wshape",
     {{"Mode", 0}},
     {{"Signal", 0.3f}, {"Shape", 1.0f}, {"Gain", 1.0f}},
     kNaN,
     kNaN},
    {"cubic shape 0 passes x", "ZO-Wshape2", {}, {{"Signal", 0.37f}, {"Shape", 0.0f}}, 0.37f, 0},
    {"cubic shape 1 at 1", "ZO-Wshape2", {}, {{"Signal", 1.0f}, {"Shape", 0.1f}}, 0.2f, 1e-6f},
    {"soft clip drive 1 at 1",
     "ZO-Sclip",
     {},
     {{"Signal", 1.0f}, {"Drive", 1.0f}},
     0.9765625f,
     1e-7f},
    {"soft clip small-signal gain",
     "ZO-Sclip",
     {},
     {{"Signal", 1e-4f}, {"Drive", 2.0f}},
     1.5e-4f,
     1e-9f},
    {"soft clip drive 0 is NaN", "ZO-Sclip", {}, {{"Signal", 0.5f}, {"Drive", 0.0f}}, kNaN, kNaN},
    {"fold at pi/2", "ZO-Fold", {{"Mode", 0}}, {{"Signal", kPi / 2}, {"Gain", 1.0f}}, 1.0f, 1e-3f},
    {"normalised fold at pi/4",
     "ZO-Fold",
     {{"Mode", 1}},
     {{"Signal", kPi / 4}, {"Gain", 1.0f}},
     0.5f,
     1e-3f},
    {"fold leaves the sine at 1.5 pi",
     "ZO-Fold",
     {{"Mode", 0}},
     {{"Signal", 1.5f * kPi}, {"Gain", 1.0f}},
     -4.35f,
     0.01f},
    {"fold grows beyond 2 pi",
     "ZO-Fold",
     {{"Mode", 0}},
     {{"Signal", 1.0f}, {"Gain", 2 * kPi}},
     -20.6f,
     0.05f},
    {"limit: gain, clamp, gain",
     "ZO-Limit",
     {},
     {{"Signal", 0.4f}, {"Gain", 2.0f}, {"Upper", 0.5f}, {"Lower", -0.5f}, {"OutputGain", 2.0f}},
     1.0f,
     0},
    {"limit below",
     "ZO-Limit",
     {},
     {{"Signal", -0.4f}, {"Gain", 2.0f}, {"Upper", 0.5f}, {"Lower", -0.5f}, {"OutputGain", 3.0f}},
     -1.5f,
     0},
    {"limit tests the upper first",
     "ZO-Limit",
     {},
     {{"Signal", 0.3f}, {"Gain", 1.0f}, {"Upper", 0.2f}, {"Lower", 0.6f}, {"OutputGain", 1.0f}},
     0.2f,
     0},
    {"limit crossed, below the upper",
     "ZO-Limit",
     {},
     {{"Signal", 0.1f}, {"Gain", 1.0f}, {"Upper", 0.2f}, {"Lower", 0.6f}, {"OutputGain", 1.0f}},
     0.6f,
     0},
    {"limit passes NaN",
     "ZO-Limit",
     {},
     {{"Signal", kNaN}, {"Gain", 1.0f}, {"Upper", 0.2f}, {"Lower", -0.2f}, {"OutputGain", 1.0f}},
     kNaN,
     kNaN},
    {"exp(0)", "ZO-Math", {{"Function", 4}}, {{"Signal", 0.0f}}, 0.9713478f, 0},
    {"log2(1)", "ZO-Math", {{"Function", 6}}, {{"Signal", 1.0f}}, 0.05730438f, 1e-8f},
    {"ln(1)", "ZO-Math", {{"Function", 5}}, {{"Signal", 1.0f}}, 0.03972626f, 1e-8f},
    {"log2(-0)", "ZO-Math", {{"Function", 6}}, {{"Signal", -0.0f}}, 129.05731f, 0},
    {"tanh(-45) saturates", "ZO-Math", {{"Function", 3}}, {{"Signal", -45.0f}}, -1.0f, 0},
    {"erf(40) saturates", "ZO-Math", {{"Function", 7}}, {{"Signal", 40.0f}}, 1.0f, 0},
    {"sigmoid(-100) saturates", "ZO-Math", {{"Function", 8}}, {{"Signal", -100.0f}}, 0.0f, 0},
    {"exp of NaN", "ZO-Math", {{"Function", 4}}, {{"Signal", kNaN}}, 0.0f, 0},
    {"0 dB as volts", "ZO-dBtoVolts", {}, {{"Input", 0.0f}}, 0.9713478f, 0},
    {"20 dB as volts", "ZO-dBtoVolts", {}, {{"Input", 2.0f}}, 10.0f, 0},
    {"-20 dB as volts", "ZO-dBtoVolts", {}, {{"Input", -2.0f}}, 0.1f, 0.005f},
    {"NaN dB as volts", "ZO-dBtoVolts", {}, {{"Input", kNaN}}, 0.0f, 0},
    {"1 in dB", "ZO-VoltsTodB", {{"Mode", 0}}, {{"Input", 1.0f}}, 0.0f, 0},
    {"0.1 in dB", "ZO-VoltsTodB", {{"Mode", 0}}, {{"Input", 0.1f}}, -2.0f, 1e-6f},
    {"0 in dB", "ZO-VoltsTodB", {{"Mode", 0}}, {{"Input", 0.0f}}, -15.0f, 0},
    {"-1 in dB", "ZO-VoltsTodB", {{"Mode", 0}}, {{"Input", -1.0f}}, -15.0f, 0},
    {"NaN in dB", "ZO-VoltsTodB", {{"Mode", 0}}, {{"Input", kNaN}}, 0.0f, 0},
    {"1 in fast dB", "ZO-VoltsTodB", {{"Mode", 1}}, {{"Input", 1.0f}}, 0.0f, 1e-6f},
    {"2 in fast dB", "ZO-VoltsTodB", {{"Mode", 1}}, {{"Input", 2.0f}}, 0.60206f, 1e-5f},
    {"-1 in fast dB", "ZO-VoltsTodB", {{"Mode", 1}}, {{"Input", -1.0f}}, -15.0f, 0},
    {"NaN in fast dB", "ZO-VoltsTodB", {{"Mode", 1}}, {{"Input", kNaN}}, 0.0f, 0},
};

// A NaN tolerance wants NaN, a zero tolerance wants the exact float, and any other tolerance is an
// absolute bound.
TEST(Shapers, ValuesFixedByTheirFormulas) {
    for (const ValueCase& c : kValues) {
        const float y = runOnce(c.id, c.controls, c.inputs);
        if (std::isnan(c.tolerance))
            EXPECT_TRUE(std::isnan(y)) << c.what << ": " << y;
        else if (c.tolerance == 0)
            EXPECT_EQ(y, c.want) << c.what;
        else
            EXPECT_NEAR(y, c.want, c.tolerance) << c.what;
    }
}

// Each Function value selects its fast function, sample for sample.
TEST(Shapers, MathFunctionsFollowTheFastMaths) {
    // Indexed by the Function pin value, so the order must match the module's numbering: 0 sin
    // through 8 sigmoid.
    float (*const kFunctions[])(float) = {
        fastmaths::fastSin,  fastmaths::fastCos, fastmaths::fastTan,
        fastmaths::fastTanh, fastmaths::fastExp, fastmaths::fastLn,
        fastmaths::fastLog2, fastmaths::fastErf, fastmaths::fastSigmoid};
    // For ln and log2 (5 and 6) the inputs are positive, 0.01 up to 0.01 + 0.37 × 255 = 94.36. The
    // others sweep −1.5 to 1.5, and ASSERT_EQ demands the exact float and stops at the first
    // mismatch.
    for (int f = 0; f < 9; ++f) {
        Module m("ZO-Math", 256);
        auto& x = m.buffer("Signal");
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (f == 5 || f == 6) ? 0.01f + 0.37f * float(i) : -1.5f + 3.0f * float(i) / 255.0f;
        Events e = m.firstEvents({{"Function", f}}, {"Signal"});
        m.process(256, e);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(m.buffer("Output")[i], kFunctions[f](x[i]))
                << "function " << f << " at " << x[i];
    }
}

// Through the module, on the kernels it picked at load, every function and
// the fast decibel conversion give the bits of the inline functions, also
// for the arguments outside their ranges, over a block whose length leaves
// a remainder at every vector width.
TEST(Shapers, FastMathsModulesGiveTheBitsOfTheInlineFunctions) {
    // Pairs a module set-up with the inline function whose bits each output sample must equal.
    struct Case {
        const char* id;
        std::map<std::string, double> controls;
        const char* input;
        float (*f)(float);
    } cases[] = {
        {"ZO-Math", {{"Function", 0}}, "Signal", fastmaths::fastSin},
        {"ZO-Math", {{"Function", 1}}, "Signal", fastmaths::fastCos},
        {"ZO-Math", {{"Function", 2}}, "Signal", fastmaths::fastTan},
        {"ZO-Math", {{"Function", 3}}, "Signal", fastmaths::fastTanh},
        {"ZO-Math", {{"Function", 4}}, "Signal", fastmaths::fastExp},
        {"ZO-Math", {{"Function", 5}}, "Signal", fastmaths::fastLn},
        {"ZO-Math", {{"Function", 6}}, "Signal", fastmaths::fastLog2},
        {"ZO-Math", {{"Function", 7}}, "Signal", fastmaths::fastErf},
        {"ZO-Math", {{"Function", 8}}, "Signal", fastmaths::fastSigmoid},
        {"ZO-dBtoVolts", {}, "Input", fastmaths::fastDbToVolts},
        {"ZO-VoltsTodB", {{"Mode", 1}}, "Input", fastmaths::fastVoltsToDb},
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Signed zeros, both infinities, NaN of both signs, the smallest denormal, the negated
    // smallest normal, the largest float, and large or saturating values; together they cover each
    // function's out-of-range paths.
    const std::vector<float> specials = {0.0f,
                                         -0.0f,
                                         inf,
                                         -inf,
                                         kNaN,
                                         -kNaN,
                                         std::numeric_limits<float>::denorm_min(),
                                         -std::numeric_limits<float>::min(),
                                         std::numeric_limits<float>::max(),
                                         1e10f,
                                         -1.4e10f,
                                         45.0f,
                                         -45.0f,
                                         130.0f,
                                         -130.0f,
                                         1.5707964f};
    // 509 = 4 × 127 + 1 = 8 × 63 + 5 = 16 × 31 + 13, so a vector loop of width 4, 8 or 16 always
    // leaves a scalar tail.
    constexpr int32 kFrames = 509;
    for (const Case& c : cases) {
        Module m(c.id, kFrames);
        std::vector<float>& x = m.buffer(c.input);
        // The first 16 frames hold the specials, and the rest ramp as −60 + 120i/509, so frame 16
        // is about −56.23.
        for (int32 i = 0; i < kFrames; ++i)
            x[size_t(i)] = i < int32(specials.size()) ? specials[size_t(i)]
                                                      : -60.0f + 120.0f * float(i) / kFrames;
        Events e = m.firstEvents(c.controls, {c.input});
        m.process(kFrames, e);
        for (int32 i = 0; i < kFrames; ++i) {
            const float want = c.f(x[size_t(i)]), got = m.buffer("Output")[size_t(i)];
            // Bit patterns are compared, so −0 against 0 and NaN sign bits must match too. A float
            // comparison would treat 0 == −0 as equal and every NaN as unequal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                << c.id << " at " << x[size_t(i)] << ": " << got << " instead of " << want;
        }
    }
}

// The decibel conversions agree with the exact ones within the error of
// their approximations over the range a patch uses.
TEST(Shapers, DecibelConversionsTrackTheExactOnes) {
    // The input counts in tenths of a decibel: 241 frames from −12 to +12 in steps of 0.1.
    Module toVolts("ZO-dBtoVolts", 241);
    auto& db = toVolts.buffer("Input");
    for (int i = 0; i < 241; ++i) db[i] = -12.0f + 0.1f * float(i); // -120 dB .. +120 dB
    Events e = toVolts.firstEvents({}, {"Input"});
    toVolts.process(241, e);
    for (int i = 0; i < 241; ++i) {
        // The power of two of x / 2 * 3.3073044 (a little below log2 10, so
        // that 20 dB is exactly 10) within the fast power's error.
        const double want = std::exp2(double(db[i] * 0.5f * 3.3073044f));
        // The comparison is a ratio, so the allowed error is 3.9% at every level from −120 dB to
        // +120 dB.
        EXPECT_NEAR(toVolts.buffer("Output")[i] / want, 1.0, 0.039) << db[i] * 10 << " dB";
    }
    for (int mode : {0, 1}) {
        Module toDb("ZO-VoltsTodB", 200);
        auto& v = toDb.buffer("Input");
        // Volts grow by 10% per frame, from 1e-5 to about 1e-5 × 1.1^199 ≈ 1.7e3.
        for (int i = 0; i < 200; ++i) v[i] = 1e-5f * std::pow(1.1f, float(i));
        Events e2 = toDb.firstEvents({{"Mode", mode}}, {"Input"});
        toDb.process(200, e2);
        for (int i = 0; i < 200; ++i)
            EXPECT_NEAR(toDb.buffer("Output")[i], 2.0 * std::log10(double(v[i])),
                        mode == 0 ? 1e-6 : 0.0059)
                << "mode " << mode << " at " << v[i];
    }
}

// The mode pins: a listed value selects its block function, another value
// (also negative) keeps the one before, and the module writes nothing until
// a listed value has arrived. The output's streaming flag follows the signal
// input in every case.
struct ModeCase {
    // For each module: its mode pin, the values it accepts and some it must ignore, constant
    // inputs, the inputs whose streaming drives the output, and the output watched.
    const char* id;
    const char* mode;
    std::vector<int> listed;
    std::vector<int> unlisted;
    std::map<std::string, float> inputs;
    std::vector<std::string> signals; // the inputs that make the output stream
    const char* output;
};

// Unlisted values include the first one past the list, −1, and for ZO-Math a far value, 1000.
const ModeCase kModes[] = {
    {"ZO-Boost",
     "Mode",
     {0, 1},
     {2, -1},
     {{"Signal", 0.3f}, {"Boost", 0.3f}},
     {"Signal"},
     "Output"},
    {"ZO-Wshape",
     "Mode",
     {0, 1},
     {2, -1},
     {{"Signal", 0.3f}, {"Shape", 0.4f}},
     {"Signal"},
     "Output"},
    {"ZO-Fold", "Mode", {0, 1}, {2, -1}, {{"Signal", 0.3f}, {"Gain", 1.0f}}, {"Signal"}, "Output"},
    {"ZO-Math",
     "Function",
     {0, 1, 2, 3, 4, 5, 6, 7, 8},
     {9, -1, 1000},
     {{"Signal", 0.3f}},
     {"Signal"},
     "Output"},
    {"ZO-VoltsTodB", "Mode", {0, 1}, {2, -1}, {{"Input", 0.3f}}, {"Input"}, "Output"},
    {"ZO-Balance",
     "Mode",
     {0, 1},
     {2, -1},
     {{"Left", 0.3f}, {"Right", 0.2f}, {"Balance", 0.1f}},
     {"Left", "Right"},
     "LeftOut"},
};

TEST(ModePins, UnlistedValuesKeepTheBlockFunction) {
    // A sentinel no listed function produces from these inputs, so any write to the output shows.
    constexpr float kUntouched = 777.0f;
    for (const ModeCase& c : kModes) {
        for (int bad : c.unlisted) {
            // Never a listed value: nothing is written.
            Module m(c.id, 8);
            m.fill(c.output, kUntouched);
            std::vector<std::string> streaming;
            for (const auto& [name, v] : c.inputs) {
                m.fill(name, v);
                streaming.push_back(name);
            }
            // The first events carry only an unlisted mode, so no block function has been chosen
            // yet.
            Events e = m.firstEvents({{c.mode, bad}}, streaming);
            m.process(8, e);
            EXPECT_EQ(m.buffer(c.output)[0], kUntouched) << c.id << " mode " << bad;
            const auto flag = m.lastStreamingFlag(m.pin(c.output));
            // Even with nothing written, the streaming flag must already follow the streaming
            // signal input.
            EXPECT_TRUE(flag && flag->streaming) << c.id;

            // Each listed value in turn, each followed by the unlisted one,
            // with the signal static at that time.
            std::vector<float> seen;
            // Each listed mode must give an output that differs from every mode before it on the
            // same input, so no two values share a function.
            for (int mode : c.listed) {
                Events select;
                select.intValue(0, m.pin(c.mode), mode);
                m.process(8, select);
                const float y = m.buffer(c.output)[0];
                for (float earlier : seen)
                    EXPECT_NE(y, earlier)
                        << c.id << ": mode " << mode << " is a function of its own";
                seen.push_back(y);

                // The output is reset to the sentinel, so the next block proves that something was
                // written again.
                m.fill(c.output, kUntouched);
                Events keep;
                // An unlisted mode arrives together with a stop of each signal input; the output
                // must equal the last listed mode's value and be flagged static.
                keep.intValue(0, m.pin(c.mode), bad);
                for (const std::string& signal : c.signals) keep.streaming(0, m.pin(signal), false);
                m.process(8, keep);
                EXPECT_EQ(m.buffer(c.output)[0], y) << c.id << ": " << bad << " after " << mode;
                const auto stopped = m.lastStreamingFlag(m.pin(c.output));
                EXPECT_TRUE(stopped && !stopped->streaming) << c.id << " reports the static signal";
                // The signals stream again, so the next listed mode starts from the same streaming
                // state as the first one.
                Events restart;
                for (const std::string& signal : c.signals)
                    restart.streaming(0, m.pin(signal), true);
                m.process(8, restart);
            }
        }
    }
}

// Gains, shapes and drives do not make the output stream: only the signal.
TEST(ModePins, OnlyTheSignalMakesTheOutputStream) {
    // A nullptr other means the module has no second input to try.
    const struct {
        const char* id;
        const char* signal;
        const char* other;
    } cases[] = {{"ZO-Boost", "Signal", "Boost"},   {"ZO-Wshape", "Signal", "Gain"},
                 {"ZO-Wshape2", "Signal", "Shape"}, {"ZO-Sclip", "Signal", "Drive"},
                 {"ZO-Fold", "Signal", "Gain"},     {"ZO-Limit", "Signal", "Upper"},
                 {"ZO-Math", "Signal", nullptr},    {"ZO-dBtoVolts", "Input", nullptr},
                 {"ZO-VoltsTodB", "Input", nullptr}};
    for (const auto& c : cases)
        for (bool signalStreams : {false, true}) {
            Module m(c.id, 8);
            std::vector<std::string> streaming;
            if (signalStreams) streaming.push_back(c.signal);
            // The other input streams in both runs, so only the signal decides the output flag.
            if (c.other) streaming.push_back(c.other);
            Events e = m.firstEvents({}, streaming);
            m.process(8, e);
            const auto flag = m.lastStreamingFlag(m.pin("Output"));
            // A missing flag aborts this case before the flag is read.
            ASSERT_TRUE(flag) << c.id;
            EXPECT_EQ(flag->streaming, signalStreams) << c.id;
        }
}

} // namespace
