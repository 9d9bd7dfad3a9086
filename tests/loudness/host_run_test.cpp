// `wh-host run Loudness.whm "WH Loudness" --in programme.wav`: the seven outputs, by the names
// of the module description, after a run over a stereo file.

#include "program_run.h"
#include "programme.h"
#include "wav_files.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace loudness_test;

namespace {

struct Outcome {
    int code = -1;
    std::vector<std::pair<std::string, std::string>> lines; // NAME=VALUE, in order
};

Outcome runHost(const fs::path& dir, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"run", std::string(WH_MODULE_DIR) + "/Loudness.whm",
                                     "WH Loudness", "--in", (dir / "programme.wav").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const wh_test::ProgramOutcome run = wh_test::runProgram(WH_HOST_EXE, args, dir);
    Outcome o;
    o.code = run.code;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        o.lines.emplace_back(line.substr(0, eq),
                             eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    return o;
}

struct HostCase {
    const char* name;
    std::vector<ToneSegment> segments;
    double rate;
    std::vector<std::string> pins; // further arguments
    // Expected Momentary, Short-term, Integrated, Momentary Max, Short-term Max, Range Low, High.
    double expected[7];
};

// Integrated loudness of equal stretches at -20 and -30 LUFS: both pass the gates.
const double kMixed = 10.0 * std::log10((1e-2 + 1e-3) / 2.0);

const HostCase kCases[] = {
    {"steady", {{20, -23}}, 48000.0, {}, {-23, -23, -23, -23, -23, -23, -23}},
    {"range", {{20, -20}, {20, -30}}, 44100.0, {}, {-30, -30, kMixed, -20, -20, -30, -20}},
    // A reset at 10 s: what follows is measured as if the file began there.
    {"reset",
     {{10, -20}, {10, -23}},
     48000.0,
     {"--pin", "Reset@10=true"},
     {-23, -23, -23, -23, -23, -23, -23}},
};

class HostRun : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostRun, PrintsTheSevenOutputs) {
    const HostCase c = GetParam();
    const wh_test::ScratchDir scratch("wh-loudness");
    const fs::path& dir = scratch.path();
    const Programme p = toneProgramme(c.segments, c.rate);
    ASSERT_TRUE(wh_test::writeStereoFloatWav((dir / "programme.wav").string(),
                                             static_cast<int>(c.rate), p.left, p.right));
    const Outcome o = runHost(dir, c.pins);
    ASSERT_EQ(o.code, 0);
    const char* names[] = {"Momentary",      "Short-term", "Integrated", "Momentary Max",
                           "Short-term Max", "Range Low",  "Range High"};
    ASSERT_EQ(o.lines.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(o.lines[i].first, names[i]);
        char* end = nullptr;
        const double v = std::strtod(o.lines[i].second.c_str(), &end);
        EXPECT_TRUE(end != nullptr && *end == '\0') << o.lines[i].second;
        EXPECT_NEAR(v, c.expected[i], 0.1) << names[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
