// ZO-Pack through the wh-host command: the listing, and a run of ZO-BiQuad
// over a noise file, which must equal the module driven directly with the
// same pin values (the output does not depend on the host's block size).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "audio_files.h"
#include "zo_harness.h"
#include "program_run.h"
#include "test_signals.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace zo_test;

std::string run(const std::string& args, int* status) {
    return wh_test::runProgram(std::string(WH_HOST) + " " + args, status);
}

TEST(WhHost, ListsTheEighteenModules) {
    int status = -1;
    const std::string out = run(std::string("list ") + WH_MODULE_DIR + "/ZO-Pack.whm", &status);
    EXPECT_EQ(status, 0) << out;
    std::string want;
    std::vector<std::string> ids;
    for (const auto& m : packFile().description.modules) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    for (const std::string& id : ids) want += "0\t" + id + "\n";
    EXPECT_EQ(out, want);
}

TEST(WhHost, RunFiltersANoiseFileAsTheModuleDoes) {
    const wh_test::ScratchDir scratch("zo-pack-run");
    const fs::path& dir = scratch.path();
    const int frames = 48000;
    const std::vector<float> noise = wh_test::uniformNoise(frames, 7);
    {
        wh_host::AudioFileWriter noiseFile((dir / "noise.wav").string(), 1, 48000, "float");
        noiseFile.write(noise.data(), frames);
        noiseFile.commit();
    }

    int status = -1;
    const std::string out =
        run(std::string("run ") + WH_MODULE_DIR + "/ZO-Pack.whm ZO-BiQuad --in " +
                (dir / "noise.wav").string() + " --out " + (dir / "filtered.wav").string() +
                " --pin Type=0 --pin Stages=3 --pin Frequency=50 --pin Q=0.0707",
            &status);
    ASSERT_EQ(status, 0) << out;
    const wh_host::AudioData read = wh_host::readAudioFile((dir / "filtered.wav").string());
    ASSERT_EQ(read.channels, 1);
    EXPECT_EQ(read.sampleRate, 48000);
    const std::vector<float>& filtered = read.samples;
    ASSERT_EQ(filtered.size(), noise.size());

    // The same module, driven directly in blocks of another size.
    constexpr int kBlock = 100;
    Module m("ZO-BiQuad", kBlock, 48000.0f);
    m.fill("Frequency", 50.0f);
    m.fill("Q", 0.0707f);
    m.fill("Gain", 0.0f);
    Events e = m.firstEvents({{"Type", 0}, {"Stages", 3}}, {"Signal"});
    double highIn = 0, highOut = 0;
    for (int b = 0; b < frames / kBlock; ++b) {
        std::copy(&noise[b * kBlock], &noise[(b + 1) * kBlock], m.buffer("Signal").begin());
        b == 0 ? m.process(kBlock, e) : m.process(kBlock);
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(filtered[b * kBlock + i], m.buffer("Output")[i])
                << "frame " << b * kBlock + i;
    }
    // A low-pass at 500 Hz: little is left of the difference signal.
    for (int n = 1; n < frames; ++n) {
        highIn += std::pow(double(noise[n]) - noise[n - 1], 2);
        highOut += std::pow(double(filtered[n]) - filtered[n - 1], 2);
    }
    EXPECT_LT(highOut / highIn, 1e-3);
}

} // namespace
