// The spectrum analyser's audio half from outside: wh-host run over a WAV
// file of a sine on one bin, its last spectrum printed as text and as JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_dir.h"
#include "value_print.h"
#include "wav_files.h"

namespace {

namespace fs = std::filesystem;

TEST(FreqAnalyserHost, RunOverASineFilePrintsItsSpectrum) {
    const wh_test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    // Two spectra of 2048 samples at 48 kHz; the sine lies on bin 100.
    std::vector<float> sine(2 * 2048);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 100.0 * i / 2048.0));
    const std::string wav = (dir / "sine.wav").string();
    ASSERT_TRUE(wh_test::writeFloatWav(wav, 48000, 1, sine));
    const std::string pack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";
    const std::vector<std::string> args = {"run", pack, "Tevra-FreqAnalyser", "--in", wav};

    const wh_test::ProgramOutcome text = wh_test::runProgram(WH_HOST_EXE, args, dir);
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "Spectrum=<4100 bytes>\n");

    std::vector<std::string> jsonArgs = args;
    jsonArgs.push_back("--json");
    const wh_test::ProgramOutcome json = wh_test::runProgram(WH_HOST_EXE, jsonArgs, dir);
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json line = nlohmann::json::parse(json.out);
    EXPECT_EQ(line["pin"], "Spectrum");
    const auto bytes = wh_host::pinBytesFromJson(wh_host::PinType::Blob, line["value"]);
    ASSERT_TRUE(bytes.has_value()) << json.out;
    ASSERT_EQ(bytes->size(), 4100u);
    std::vector<float> s(1025);
    std::memcpy(s.data(), bytes->data(), bytes->size());
    EXPECT_EQ(s.back(), 48000.0f);
    // Amplitude 0.5 through the Hann window: |F_100| = 0.5 N / 4.
    const float peak = 256.0f * 256.0f;
    EXPECT_EQ(std::max_element(s.begin(), s.end() - 1) - s.begin(), 100);
    EXPECT_NEAR(s[100], peak, 1e-5 * peak);
    EXPECT_NEAR(s[99], peak / 4, 1e-5 * peak);
    EXPECT_NEAR(s[101], peak / 4, 1e-5 * peak);
}

} // namespace
