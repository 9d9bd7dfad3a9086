// The pack through the wh-host command: the listing of the rows, a delay
// over an audio file, Rescale with moving bounds, and Voice Number in a
// clone group of voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_files.h"
#include "description.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";

std::string run(const std::string& args, int* status) {
    return wh_test::runProgram(std::string(WH_HOST_EXE) + " " + args, status);
}

TEST(WhHost, ListsTheRowsBuiltSoFar) {
    int status = -1;
    const std::string out = run("list " + kPack, &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> ids;
    for (const auto& m : wh_host::readDescription(wh_host::descriptionPathFor(kPack)).modules)
        ids.push_back(std::to_string(m.subType) + "\t" + m.id + "\n");
    std::sort(ids.begin(), ids.end());
    std::string want;
    for (const std::string& line : ids) want += line;
    EXPECT_EQ(out, want);
    EXPECT_NE(out.find("0\tTevra-Saturate 2\n"), std::string::npos);
}

// A pin whose name does not say what its value means gets it in info's unit
// column: the delay's Time is a share of Max Time, not seconds.
TEST(WhHost, InfoGivesTheUnitWhereTheNameDoesNotSayIt) {
    struct Case {
        const char* file;
        const char* id;
        const char* pin;
        const char* unit;
    };
    const Case cases[] = {
        {"Tevra-Pack", "Tevra-Delay", "Time", "share of Max Time (0 to 1)"},
        {"Tevra-Pack", "Tevra-Delay", "Max Time", "seconds"},
        {"Tevra-Pack", "Tevra-All Pass", "Time", "share of Max Time (0 to 1)"},
        {"Tevra-Pack", "Tevra-dB to Volts", "Decibels", "dB / 10"},
        {"Tevra-Pack", "Tevra-Song Phase", "Tempo", "bpm"},
        {"ZO-Pack", "ZO-BiQuad", "Frequency", "Hz / 10"},
        {"ZO-Pack", "ZO-PolarToCart", "Angle", "degrees"},
        {"Loudness", "WH Loudness", "Integrated", "LUFS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.pin);
        int status = -1;
        const std::string out = run(
            "info " + std::string(WH_MODULE_DIR) + "/" + c.file + ".whm \"" + c.id + "\"", &status);
        ASSERT_EQ(status, 0) << out;
        // The pin's row: its index, its name between column gaps, then the unit.
        const size_t header = out.find("  unit ");
        ASSERT_NE(header, std::string::npos) << out;
        const size_t column = header - out.rfind('\n', header) - 1;
        const size_t row = out.find("  " + std::string(c.pin) + "  ");
        ASSERT_NE(row, std::string::npos) << out;
        const size_t start = out.rfind('\n', row) + 1;
        EXPECT_EQ(out.compare(start + column + 2, std::strlen(c.unit), c.unit), 0) << out;
    }
}

TEST(WhHost, RunsADelayOverAFile) {
    const wh_test::ScratchDir dir;
    std::vector<float> impulse(4800, 0.0f);
    impulse[0] = 1.0f;
    {
        wh_host::AudioFileWriter writer((dir / "in.wav").string(), 1, 48000, "float");
        writer.write(impulse.data(), static_cast<wh::int64>(impulse.size()));
        writer.commit();
    }
    int status = -1;
    // 10 ms of line, half of it: 240 samples at 48 kHz.
    const std::string out =
        run("run " + kPack + " Tevra-Delay --in " + (dir / "in.wav").string() + " --out " +
                (dir / "out.wav").string() + " --pin \"Max Time=0.01\" --pin Time=0.5",
            &status);
    ASSERT_EQ(status, 0) << out;
    const wh_host::AudioData y = wh_host::readAudioFile((dir / "out.wav").string());
    ASSERT_EQ(y.frames, 4800);
    for (wh::int64 i = 0; i < y.frames; ++i) EXPECT_EQ(y.sample(i, 0), i == 240 ? 1.0f : 0.0f) << i;
}

// Out High rises from Out Low: the bounds are equal at the first frame only,
// and the output follows X times the ramp all the way.
TEST(WhHost, RescaleFollowsBoundsThatAreEqualForAnInstant) {
    const wh_test::ScratchDir dir;
    constexpr int frames = 48000;
    // X, In Low, In High, Out Low, Out High.
    std::vector<float> in;
    for (int i = 0; i < frames; ++i) {
        const float x = static_cast<float>(0.8 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
        const float ramp = static_cast<float>(i) / frames;
        in.insert(in.end(), {x, 0.0f, 1.0f, 0.0f, ramp});
    }
    {
        wh_host::AudioFileWriter writer((dir / "in.wav").string(), 5, 48000, "float");
        writer.write(in.data(), frames);
        writer.commit();
    }
    int status = -1;
    const std::string out =
        run("run " + kPack + " Tevra-Rescale --in " + (dir / "in.wav").string() + " --out " +
                (dir / "out.wav").string(),
            &status);
    ASSERT_EQ(status, 0) << out;
    const wh_host::AudioData y = wh_host::readAudioFile((dir / "out.wav").string());
    ASSERT_EQ(y.frames, frames);
    int wrong = 0;
    for (int i = 0; i < frames; ++i) {
        const float want = in[5 * i] * in[5 * i + 4];
        if (std::fabs(y.sample(i, 0) - want) > 1e-6f && ++wrong <= 5)
            ADD_FAILURE() << "frame " << i << ": " << y.sample(i, 0) << " for " << want;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(WhHost, VoicesOfACloneGroupPrintTheirOwnOutputs) {
    struct Case {
        const char* voices;
        const char* want;
    };
    const Case cases[] = {
        {"", "Voice: sent nothing\n"},
        {" --voices 1", "Voice: sent nothing\n"},
        {" --voices 3", "voice 0: Voice: sent nothing\nvoice 1: Voice=1\nvoice 2: Voice=2\n"},
        {" --voices 2 --json",
         "{\"voice\":0,\"index\":1,\"pin\":\"Voice\",\"value\":null,\"seconds\":null}\n"
         "{\"voice\":1,\"index\":1,\"pin\":\"Voice\",\"value\":1,\"seconds\":0.000000}\n"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out =
            run("run " + kPack + " \"Tevra-Voice Number\" --seconds 0.1" + c.voices, &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, c.want);
    }
    for (const char* bad : {"0", "-2", "x", "1000000"}) {
        int status = -1;
        const std::string out =
            run("run " + kPack + " \"Tevra-Voice Number\" --voices " + bad, &status);
        EXPECT_EQ(WEXITSTATUS(status), 2) << bad << ": " << out;
        EXPECT_NE(out.find("--voices"), std::string::npos) << out;
    }
}

} // namespace
