// The spectrum analyser's audio half through the module file: samples per
// spectrum at every kind of rate (none where no power of two fits), the
// blob's layout, the spectra of a constant and of a sine on a bin against
// the Hann window's transform, the block that completes the buffer, the
// wind-down to sleep after the input stops and the restart, and a rate
// change without a new open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

#include "tevra_module.h"

namespace {

using namespace tevra_test;

const char* const kId = "Tevra-FreqAnalyser";

// The blobs the module sent but the empty one of the graph start.
std::vector<Record> spectrumRecords(const Module& m) {
    std::vector<Record> r = m.records("Spectrum", Kind::Value);
    std::erase_if(r, [](const Record& x) { return x.size == 0; });
    return r;
}
// The spectra, as floats.
std::vector<std::vector<float>> spectra(const Module& m) {
    std::vector<std::vector<float>> all;
    for (const Record& r : spectrumRecords(m)) {
        const std::string_view bytes = m.host.bytes(r);
        std::vector<float> v(bytes.size() / 4);
        std::memcpy(v.data(), bytes.data(), 4 * v.size());
        all.push_back(std::move(v));
    }
    return all;
}
// The frames at which they were sent.
std::vector<int64> spectrumFrames(const Module& m) {
    std::vector<int64> f;
    for (const Record& r : spectrumRecords(m)) f.push_back(r.frame);
    return f;
}

// A module whose input streams `signal`, block after block, from frame 0.
class Analyser {
public:
    Analyser(float rate, int32 block, std::function<float(int64)> signal)
        : m(kId, block, rate), signal_(std::move(signal)) {
        m.start({}, {"Signal"});
    }
    // Runs blocks until `frames` frames have gone by.
    void runTo(int64 frames) {
        while (m.frame < frames) {
            for (int32 i = 0; i < m.host.blockSize(); ++i) m.in("Signal")[i] = signal_(m.frame + i);
            m.block();
        }
    }

    Module m;

private:
    std::function<float(int64)> signal_;
};

TEST(FreqAnalyser, SamplesPerSpectrumFollowTheRate) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float rate;
        int32 n; // 0: no spectrum ever
    };
    const Case cases[] = {
        {11025.0f, 512},
        {22049.0f, 512},
        {22050.0f, 1024},
        {32000.0f, 1024},
        {44100.0f, 2048},
        {48000.0f, 2048},
        {88200.0f, 4096},
        {96000.0f, 4096},
        {176400.0f, 8192},
        {192000.0f, 8192},
        {384000.0f, 8192},
        {1.0e9f, 8192},
        // Multiples of 11025 Hz that are no power of two round down.
        {37800.0f, 1024},
        {64000.0f, 2048},
        {100000.0f, 4096},
        {128000.0f, 4096},
        {176399.0f, 4096},
        // No block length: nothing is sent.
        {8000.0f, 0},
        {11024.0f, 0},
        {0.0f, 0},
        {-48000.0f, 0},
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Analyser a(c.rate, 64, [](int64 i) { return 0.001f * static_cast<float>(i % 7); });
        const int64 run = c.n > 0 ? 3 * c.n : 3 * 8192;
        a.runTo(run / 2);
        // A pin event halfway: it must not start collecting at a rate without
        // a block length.
        a.m.stream(0, "Signal", true);
        a.runTo(run);
        if (c.n == 0) {
            EXPECT_TRUE(spectra(a.m).empty());
            continue;
        }
        const auto all = spectra(a.m);
        ASSERT_EQ(all.size(), 3u);
        for (const auto& s : all) EXPECT_EQ(s.size(), static_cast<size_t>(c.n / 2 + 1));
        // Each in the block that completes the next N samples.
        EXPECT_EQ(spectrumFrames(a.m), (std::vector<int64>{c.n - 64, 2 * c.n - 64, 3 * c.n - 64}));
    }
}

TEST(FreqAnalyser, BlobCarriesTheBinsAndTheRate) {
    Analyser a(48000.0f, 64, [](int64) { return 0.0f; });
    a.runTo(2048);
    // The graph start sends the empty value; the first spectrum follows.
    const auto records = a.m.records("Spectrum", Kind::Value);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].frame, 0);
    EXPECT_EQ(records[0].size, 0);
    EXPECT_EQ(records[1].size, 4100);
    EXPECT_EQ(spectra(a.m)[0].back(), 48000.0f);
}

// The periodic Hann window's transform: a constant v gives F_0 = N v / 2
// and F_1 = -N v / 4; a sine of amplitude 1 on bin k gives |F_k| = N / 4 and
// |F_(k±1)| = N / 8; every other bin is 0.
TEST(FreqAnalyser, ConstantGivesItsDcValue) {
    const float v = 0.5f;
    Analyser a(48000.0f, 64, [v](int64) { return v; });
    a.runTo(2048);
    ASSERT_EQ(spectra(a.m).size(), 1u);
    const std::vector<float> s = spectra(a.m)[0];
    const float dc = (2048.0f * v / 4.0f) * (2048.0f * v / 4.0f);
    EXPECT_NEAR(s[0], dc, 1e-5 * dc);
    EXPECT_NEAR(s[1], dc, 1e-5 * dc);
    for (size_t k = 2; k + 1 < s.size(); ++k) EXPECT_LT(s[k], 1e-9 * dc) << k;
}

TEST(FreqAnalyser, SineOnABinFallsInTheMainLobe) {
    Analyser a(48000.0f, 64, [](int64 i) {
        return static_cast<float>(std::sin(2.0 * std::numbers::pi * 100.0 * i / 2048.0));
    });
    a.runTo(2048);
    ASSERT_EQ(spectra(a.m).size(), 1u);
    const std::vector<float> s = spectra(a.m)[0];
    const float peak = 512.0f * 512.0f;
    EXPECT_NEAR(s[100], peak, 1e-5 * peak);
    EXPECT_NEAR(s[99], peak / 4, 1e-5 * peak);
    EXPECT_NEAR(s[101], peak / 4, 1e-5 * peak);
    for (size_t k = 0; k + 1 < s.size(); ++k)
        if (k < 99 || k > 101) {
            EXPECT_LT(s[k], 1e-9 * peak) << k;
        }
}

// Blocks of 100 frames: the 21st (frames 2000 to 2099) completes the buffer
// at its frame 47; the spectrum goes out at its frame 0 and frames 2048 to
// 2099 are dropped, so the next spectrum takes frames 2100 to 4147.
TEST(FreqAnalyser, BlockThatFillsLateSendsAtItsStartAndDropsTheRest) {
    Analyser a(48000.0f, 100, [](int64 i) {
        return i >= 2048 && i < 2100 ? 1.0f : 0.25f; // the dropped frames stand out
    });
    a.runTo(4200);
    const auto records = spectrumRecords(a.m);
    ASSERT_EQ(records.size(), 2u);
    for (const Record& r : records) EXPECT_EQ(r.blockPosition, 0);
    EXPECT_EQ(spectrumFrames(a.m), (std::vector<int64>{2000, 4100}));
    const float dc = (2048.0f * 0.25f / 4.0f) * (2048.0f * 0.25f / 4.0f);
    EXPECT_NEAR(spectra(a.m)[1][0], dc, 1e-5 * dc);
}

TEST(FreqAnalyser, TwoMoreSpectraAfterTheInputStopsThenSleepAndRestart) {
    Analyser a(48000.0f, 64, [](int64) { return 0.25f; });
    a.runTo(2048 + 640); // one spectrum and 640 samples of the next
    a.m.stream(0, "Signal", false);
    a.runTo(12 * 2048);
    // The second after the stop ends the run: asleep, the host calls no more.
    EXPECT_EQ(spectrumFrames(a.m), (std::vector<int64>{2048 - 64, 2 * 2048 - 64, 3 * 2048 - 64}));
    EXPECT_EQ(a.m.driven.sleepRequests(), 1);
    EXPECT_TRUE(a.m.host.sleeping());

    // A pin event wakes it; collection starts again from an empty buffer.
    const int64 wake = a.m.frame;
    a.m.stream(0, "Signal", true);
    a.runTo(wake + 3 * 2048);
    const auto frames = spectrumFrames(a.m);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[3], wake + 2048 - 64);
    EXPECT_EQ(frames[5], wake + 3 * 2048 - 64);
    EXPECT_EQ(a.m.driven.sleepRequests(), 1);
}

TEST(FreqAnalyser, RateChangeWithoutOpenShowsTheNewRate) {
    Analyser a(48000.0f, 64, [](int64) { return 0.0f; });
    a.runTo(2048);
    a.m.host.setSampleRate(44100.0f);
    a.runTo(2 * 2048);
    const auto all = spectra(a.m);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].back(), 48000.0f);
    EXPECT_EQ(all[1].size(), 1025u); // the block length stays
    EXPECT_EQ(all[1].back(), 44100.0f);
}

// A new open at another rate changes the block length; the blob takes the
// new length at its first spectrum, and going back takes the old one again.
TEST(FreqAnalyser, OpenAtAnotherRateChangesTheBlobsLength) {
    Analyser a(48000.0f, 64, [](int64 i) { return 0.001f * static_cast<float>(i % 5); });
    struct Step {
        float rate;
        size_t floats;
    };
    const Step steps[] = {{96000.0f, 2049}, {48000.0f, 1025}, {22050.0f, 513}};
    a.runTo(2048);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.rate);
        a.m.host.setSampleRate(step.rate);
        a.m.driven.plugin()->open();
        const size_t before = spectra(a.m).size();
        a.runTo(a.m.frame + 2 * static_cast<int64>(step.floats - 1));
        const auto all = spectra(a.m);
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back().size(), step.floats);
        EXPECT_EQ(all.back().back(), step.rate);
    }
}

} // namespace
