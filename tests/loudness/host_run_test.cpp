// `wh-host run Loudness.whm "WH Loudness" --in programme.wav`: the seven outputs, by the names
// of the module description, after a run over a stereo file.

#include "program_run.h"
#include "programme.h"
#include "reference.h"
#include "wav_files.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

wh_test::ProgramOutcome runOnProgramme(const fs::path& dir, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"run", std::string(WH_MODULE_DIR) + "/Loudness.whm",
                                     "WH Loudness", "--in", (dir / "programme.wav").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return wh_test::runProgram(WH_HOST_EXE, args, dir);
}

Outcome runHost(const fs::path& dir, const std::vector<std::string>& extra) {
    const wh_test::ProgramOutcome run = runOnProgramme(dir, extra);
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

// The outputs by name, as the run printed them.
std::map<std::string, double> valuesOf(const Outcome& o) {
    std::map<std::string, double> values;
    for (const auto& [name, text] : o.lines) values[name] = std::strtod(text.c_str(), nullptr);
    return values;
}

struct EndCase {
    const char* name;
    std::vector<ToneSegment> segments;
    std::vector<int> blocks; // block 1 only on short files
};

const EndCase kEndCases[] = {
    // Silence, then a tone to the last frame: all that is loud lies at the end.
    {"ends_loud", {{1.6, -300}, {0.4, -20}}, {1, 2, 3, 7, 64, 511, 512, 4096, 8192, 65536}},
    // The file ends 30 ms into a sub-block, after the tone has stopped.
    {"ends_in_silence", {{1.5, -23}, {0.33, -300}}, {1, 3, 64, 511, 4096, 65536}},
    {"shorter_than_a_block", {{0.163, -20}}, {1, 2, 7, 512, 8192, 65536}},
    {"long", {{10, -30}, {10.437, -20}}, {7, 64, 511, 512, 4096, 8192, 65536}},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndOfFile : public ::testing::TestWithParam<EndCase> {};

// Whatever the block, a run measures its file to the last frame: the results printed are
// libebur128's over the whole file, and the final momentary and short-term loudness are
// those of the file's last 400 ms and 3 s. Every block prints the same.
TEST_P(EndOfFile, IsMeasuredWhateverTheBlock) {
    const EndCase c = GetParam();
    const wh_test::ScratchDir scratch("wh-loudness");
    const fs::path& dir = scratch.path();
    const Programme p = toneProgramme(c.segments, 48000.0);
    ASSERT_TRUE(
        wh_test::writeStereoFloatWav((dir / "programme.wav").string(), 48000, p.left, p.right));
    const EndReference ref = endReference(p, 2400);
    std::vector<std::pair<std::string, std::string>> first;
    for (int block : c.blocks) {
        SCOPED_TRACE("--block " + std::to_string(block));
        const Outcome o = runHost(dir, {"--block", std::to_string(block)});
        ASSERT_EQ(o.code, 0);
        std::map<std::string, double> v = valuesOf(o);
        EXPECT_NEAR(v["Momentary"], floorAt300(ref.momentary), 0.01);
        EXPECT_NEAR(v["Short-term"], floorAt300(ref.shortTerm), 0.01);
        EXPECT_NEAR(v["Integrated"], floorAt300(ref.integrated), 0.05);
        EXPECT_NEAR(v["Momentary Max"], floorAt300(ref.momentaryMax), 0.05);
        EXPECT_NEAR(v["Short-term Max"], floorAt300(ref.shortTermMax), 0.05);
        // Each of the range's figures lies on the 0.1 LU grid.
        EXPECT_NEAR(v["Range High"] - v["Range Low"], ref.range, 0.05 + 0.1);
        if (first.empty()) {
            first = o.lines;
            std::printf(
                "[ figures  ] %s: M %.3f vs %.3f, S %.3f vs %.3f, I %.3f vs %.3f, "
                "max M %.3f vs %.3f, max S %.3f vs %.3f, LRA %.2f vs %.2f\n",
                c.name, v["Momentary"], ref.momentary, v["Short-term"], ref.shortTerm,
                v["Integrated"], ref.integrated, v["Momentary Max"], ref.momentaryMax,
                v["Short-term Max"], ref.shortTermMax, v["Range High"] - v["Range Low"], ref.range);
        } else {
            EXPECT_EQ(o.lines, first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EndOfFile, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One value as printed: by NAME=VALUE, SECONDS,NAME,VALUE or a JSON object, each perhaps
// with its voice.
struct Printed {
    int voice = 0;
    std::string pin;
    double value = 0.0;
    std::string seconds; // as printed; empty where the form has none
};

Printed parsePrinted(std::string line) {
    Printed p;
    if (!line.empty() && line[0] == '{') {
        const nlohmann::json j = nlohmann::json::parse(line);
        p.voice = j.value("voice", 0);
        p.pin = j.at("pin").get<std::string>();
        p.value = j.at("value").get<double>();
        char text[48];
        std::snprintf(text, sizeof text, "%.6f", j.at("seconds").get<double>());
        p.seconds = text;
        return p;
    }
    if (line.rfind("voice ", 0) == 0) {
        const auto colon = line.find(": ");
        p.voice = std::stoi(line.substr(6, colon - 6));
        line = line.substr(colon + 2);
    }
    const auto eq = line.find('=');
    if (eq != std::string::npos) {
        p.pin = line.substr(0, eq);
        p.value = std::strtod(line.c_str() + eq + 1, nullptr);
        return p;
    }
    const auto comma = line.find(',');
    const auto last = line.rfind(',');
    p.seconds = line.substr(0, comma);
    p.pin = line.substr(comma + 1, last - comma - 1);
    p.value = std::strtod(line.c_str() + last + 1, nullptr);
    return p;
}

struct PrintCase {
    const char* name;
    std::vector<std::string> options;
    int voices;
};

const PrintCase kPrintCases[] = {
    {"last", {}, 1},
    {"voices", {"--voices", "3"}, 3},
    {"all", {"--values", "all"}, 1},
    {"json", {"--json"}, 1},
    {"json_all_voices", {"--json", "--values", "all", "--voices", "2"}, 2},
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class EndOfFilePrinted : public ::testing::TestWithParam<PrintCase> {};

// The reading at the end reaches every voice and every form of output, stamped at the end of
// the file (2.03 s, within a sub-block, where the momentary loudness of the last 400 ms is
// lower than that of the sub-blocks before).
TEST_P(EndOfFilePrinted, EveryVoiceEndsWithTheReadingAtTheEnd) {
    const PrintCase c = GetParam();
    const wh_test::ScratchDir scratch("wh-loudness");
    const fs::path& dir = scratch.path();
    const Programme p = toneProgramme({{1.6, -300}, {0.4, -20}, {0.03, -300}}, 48000.0);
    ASSERT_TRUE(
        wh_test::writeStereoFloatWav((dir / "programme.wav").string(), 48000, p.left, p.right));
    const EndReference ref = endReference(p, 2400);
    const wh_test::ProgramOutcome run = runOnProgramme(dir, c.options);
    ASSERT_EQ(run.code, 0) << run.err;
    std::map<std::pair<int, std::string>, Printed> last;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        const Printed printed = parsePrinted(line);
        last[{printed.voice, printed.pin}] = printed;
    }
    for (int voice = 0; voice < c.voices; ++voice) {
        SCOPED_TRACE("voice " + std::to_string(voice));
        const Printed& m = last[{voice, "Momentary"}];
        EXPECT_NEAR(m.value, ref.momentary, 0.01);
        if (!m.seconds.empty()) {
            EXPECT_EQ(m.seconds, "2.030000");
        }
        const auto valueOf = [&](const char* pin) { return last[{voice, pin}].value; };
        EXPECT_NEAR(valueOf("Integrated"), ref.integrated, 0.05);
        EXPECT_NEAR(valueOf("Momentary Max"), ref.momentaryMax, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, EndOfFilePrinted, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
