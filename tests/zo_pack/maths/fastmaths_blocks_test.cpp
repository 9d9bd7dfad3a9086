// The block functions of every kernel set the processor runs against the
// inline functions they stand for, bit for bit: over a sweep through every
// exponent of both signs (denormals, infinities and NaNs with payloads
// included), the edges where each function changes regime, and block
// lengths and offsets that leave every kind of remainder. Then the choice of
// the set and the switch that limits it.
#include "fastmaths_blocks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fastmaths.h"

namespace {

using namespace fastmaths;

struct Function {
    const char* name;
    BlockFunction BlockFunctions::*block;
    float (*scalar)(float);
};
const Function kFunctions[] = {
    {"sin", &BlockFunctions::sin, fastSin},
    {"cos", &BlockFunctions::cos, fastCos},
    {"tan", &BlockFunctions::tan, fastTan},
    {"tanh", &BlockFunctions::tanh, fastTanh},
    {"exp", &BlockFunctions::exp, fastExp},
    {"ln", &BlockFunctions::ln, fastLn},
    {"log2", &BlockFunctions::log2, fastLog2},
    {"erf", &BlockFunctions::erf, fastErf},
    {"sigmoid", &BlockFunctions::sigmoid, fastSigmoid},
    {"dBtoVolts", &BlockFunctions::dbToVolts, fastDbToVolts},
    {"VoltsTodB", &BlockFunctions::voltsToDb, fastVoltsToDb},
};

float fromBits(std::uint32_t b) { return std::bit_cast<float>(b); }
std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

// x and its neighbours a few steps of the float grid away on both sides.
void addWithNeighbours(std::vector<float>& v, float x) {
    v.push_back(x);
    float up = x, down = x;
    for (int i = 0; i < 4; ++i) {
        up = std::nextafter(up, std::numeric_limits<float>::infinity());
        down = std::nextafter(down, -std::numeric_limits<float>::infinity());
        v.push_back(up);
        v.push_back(down);
    }
}

std::vector<float> arguments() {
    std::vector<float> v;
    // Every bit pattern at an odd stride: each exponent of each sign with
    // mantissas across it, the NaN patterns among them.
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 4099) v.push_back(fromBits(std::uint32_t(b)));
    // The working ranges finely, where a patch lives.
    for (int i = -64000; i <= 64000; ++i) v.push_back(float(i) / 256.0f);
    const float inf = std::numeric_limits<float>::infinity();
    for (std::uint32_t b : {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xff800001u, 0x7fc12345u,
                            0xffbfffffu, 0x00000001u, 0x807fffffu})
        v.push_back(fromBits(b));
    const float edges[] = {
        0.0f, inf, 1.0f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
        fromBits(0x007fffffu),
        // The power of two: its floor at 2^-126 and its cap at the infinity
        // pattern, for its own argument, exp's and the decibels'.
        -126.0f, 128.057304f, -126.0f / 1.442695f, 128.057304f / 1.442695f,
        -126.0f / (0.5f * 3.3073044f), 128.057304f / (0.5f * 3.3073044f),
        // Where tanh, erf and the sigmoid saturate through it.
        126.0f / (2.0f * 1.442695f), 128.057304f / (2.0f * 1.442695f), 126.0f / 3.3509634f,
        128.057304f / 3.3509634f, 126.0f / 1.442695f, 128.057304f / 1.442695f,
        // The sine: half and whole turns, the last reducible turn (2^31),
        // the quarter turn of the cosine; the tangent's poles.
        3.14159265f, 6.2831855f, 1.5707964f, 2147483648.0f / 0.15915494f, 1.3e10f};
    for (float e : edges) {
        addWithNeighbours(v, e);
        addWithNeighbours(v, -e);
    }
    return v;
}

std::string describe(float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", double(x), bitsOf(x));
    return text;
}

// Where got and want differ in a bit first: the argument and both results;
// empty where they are the same.
std::string firstDifference(const std::vector<float>& in, const std::vector<float>& got,
                            const std::vector<float>& want) {
    for (std::size_t i = 0; i < want.size(); ++i)
        if (bitsOf(got[i]) != bitsOf(want[i]))
            return "at " + describe(in[i]) + ": " + describe(got[i]) + " instead of " +
                   describe(want[i]);
    return "";
}

TEST(FastMathsBlocks, EveryKernelSetGivesTheBitsOfTheInlineFunctions) {
    const std::vector<float> in = arguments();
    std::vector<float> want(in.size()), got(in.size());
    for (KernelSet level : kKernelSets) {
        const BlockFunctions* set = blockFunctionsOf(level);
        if (!set) {
            std::printf("kernel set %s: not on this processor or build\n", kernelSetName(level));
            continue;
        }
        for (const Function& f : kFunctions) {
            SCOPED_TRACE(std::string(kernelSetName(level)) + " " + f.name);
            for (std::size_t i = 0; i < in.size(); ++i) want[i] = f.scalar(in[i]);
            // Blocks of 1 to 67 samples one after the other: every remainder of
            // every width, at every alignment of the start.
            std::size_t at = 0;
            for (std::int32_t n = 1; at < in.size(); n = n % 67 + 1) {
                const std::int32_t take = std::int32_t(std::min<std::size_t>(n, in.size() - at));
                (set->*f.block)(in.data() + at, got.data() + at, take);
                at += std::size_t(take);
            }
            EXPECT_EQ(firstDifference(in, got, want), "");
            // In place, as a host that gives the input's buffer for the output.
            got = in;
            (set->*f.block)(got.data(), got.data(), std::int32_t(got.size()));
            EXPECT_EQ(firstDifference(in, got, want), "") << "in place";
        }
    }
}

// A processor with the wide instructions gets their sets in this build: a
// dispatch that never offered them would pass the test above on the plain
// set alone and lose the speed without a word.
TEST(FastMathsBlocks, TheWideSetsAreThereWhereTheProcessorRunsThem) {
    EXPECT_TRUE(mathKernelsAvailable(KernelSet::plain));
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    EXPECT_EQ(mathKernelsAvailable(KernelSet::avx), bool(__builtin_cpu_supports("avx2")));
    EXPECT_EQ(mathKernelsAvailable(KernelSet::avx512), bool(__builtin_cpu_supports("avx512f")));
#endif
}

// The limit names a set; the widest available set no wider is taken, and a
// name it does not know limits nothing. avx2, the set's older name, is taken
// for avx.
TEST(FastMathsBlocks, TheLimitNarrowsTheChoice) {
    const KernelSet widest = mathKernelsAvailable(KernelSet::avx512) ? KernelSet::avx512
                             : mathKernelsAvailable(KernelSet::avx)  ? KernelSet::avx
                                                                     : KernelSet::plain;
    const KernelSet upToAvx =
        mathKernelsAvailable(KernelSet::avx) ? KernelSet::avx : KernelSet::plain;
    struct Case {
        const char* limit;
        KernelSet want;
    } cases[] = {
        {nullptr, widest},  {"plain", KernelSet::plain},
        {"avx", upToAvx},   {"avx2", upToAvx},
        {"avx512", widest}, {"", widest},
        {"AVX2", widest},   {"sse2", widest},
        {"plain ", widest}, {"avx5", widest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widestMathKernels(c.limit), c.want) << (c.limit ? c.limit : "(none)");

    // At load the choice followed the environment of this process.
    EXPECT_EQ(activeMathKernels(), widestMathKernels(std::getenv(kMathKernelsVariable)));
}

TEST(FastMathsBlocks, SwitchingTheSetChangesTheFunctionsInUse) {
    const KernelSet before = activeMathKernels();
    for (KernelSet level : kKernelSets) {
        const char* name = kernelSetName(level);
        const BlockFunctions* set = blockFunctionsOf(level);
        EXPECT_EQ(useMathKernels(level), set != nullptr) << name;
        const KernelSet now = activeMathKernels();
        if (set) {
            EXPECT_EQ(now, level) << name;
            EXPECT_EQ(blockFunctions().sin, set->sin) << name;
        } else {
            EXPECT_NE(now, level) << name << " unavailable, yet in use";
        }
    }
    ASSERT_TRUE(useMathKernels(before));
}

} // namespace
