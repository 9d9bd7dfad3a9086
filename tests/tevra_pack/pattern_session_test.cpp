// The step pattern editor seen from outside: a wh-host gui session paints a
// pattern with pointer steps, and what the editor transmits and draws is
// read back from its JSON lines and its PNG.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_run.h"
#include "scratch_dir.h"
#include "value_print.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(PatternSession, PointerStepsPaintAPatternThatGoesOutOnBothPins) {
    const wh_test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    const std::string png = (dir / "pattern.png").string();
    // Four steps over 160 x 100: columns 40 wide, marker 3. A press at the
    // right edge above the top sets step 3 to 1; a drag to the middle of
    // step 1 sets it to 0.5.
    const wh_test::ProgramOutcome r =
        wh_test::runProgram(WH_HOST_EXE,
                            {"gui",
                             std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm",
                             "Tevra-Pattern Input",
                             "--size",
                             "160x100",
                             "--pin",
                             "Steps=4",
                             "--pin",
                             "StepColor=FF0000",
                             "--pin",
                             "CurrentStepColor=00FF00",
                             "--pin",
                             "CurrentStep=1",
                             "--down",
                             "159,-20",
                             "--move",
                             "60,50",
                             "--up",
                             "60,50",
                             "--png",
                             png,
                             "--json"},
                            dir);
    ASSERT_EQ(r.code, 0) << r.err;

    std::vector<std::string> mouseDown;
    std::vector<float> pattern, patch;
    std::istringstream lines(r.out);
    for (std::string text; std::getline(lines, text);) {
        const json line = json::parse(text);
        if (!line.contains("pin")) continue;
        const std::string pin = line["pin"];
        if (pin == "MouseDown") mouseDown.push_back(line["value"].dump());
        if (pin != "Pattern" && pin != "PatchPattern") continue;
        const auto bytes = wh_host::pinBytesFromJson(wh_host::PinType::Blob, line["value"]);
        ASSERT_TRUE(bytes) << text;
        std::vector<float>& to = pin == "Pattern" ? pattern : patch;
        to.assign(bytes->size() / 4, 0.0f);
        std::memcpy(to.data(), bytes->data(), to.size() * 4);
    }
    std::vector<float> want(18, 0.0f); // 16 steps' values kept, 4 in use
    want[0] = 4;
    want[2 + 1] = 0.5f;
    want[2 + 3] = 1.0f;
    EXPECT_EQ(pattern, want) << r.out;
    EXPECT_EQ(patch, want);
    EXPECT_EQ(mouseDown, (std::vector<std::string>{"true", "false"}));

    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    // r, g, b, a as stored (premultiplied).
    auto at = [s](int x, int y) {
        const unsigned char* p =
            cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
        return std::array<int, 4>{p[2], p[1], p[0], p[3]};
    };
    using Px = std::array<int, 4>;
    EXPECT_EQ(at(140, 1), (Px{255, 0, 0, 255})) << "step 3's marker at the top";
    EXPECT_EQ(at(60, 50), (Px{0, 255, 0, 255})) << "the current step's marker halfway";
    EXPECT_EQ(at(20, 99), (Px{255, 0, 0, 255})) << "step 0's marker at the bottom";
    EXPECT_EQ(at(120, 50)[3], 0) << "the gap between two columns";
    const int bar = at(60, 80)[3], column = at(60, 20)[3];
    EXPECT_GT(column, 0) << "the column shows faintly";
    EXPECT_GT(bar, column) << "the bar over it more";
    EXPECT_LT(bar, 255);
    cairo_surface_destroy(s);
}

} // namespace
