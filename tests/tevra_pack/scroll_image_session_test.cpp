// The scroll bar and the hi-res image seen from outside: wh-host gui
// sessions of pins, pointer steps, timer waits, context items and PNG
// passes, checked by what the command prints and by pixel probes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "png_files.h"
#include "program_run.h"
#include "scratch_dir.h"

namespace {

// Runs the wh-host command's gui mode against the built pack file, one session per test, with
// pins, pointer presses and moves, waits, context picks and PNG output given as command-line
// steps. Each test checks the printed pin lines in order with printsInOrder and probes pixels of
// the written PNG through Png, which loads it with cairo. The long film strip cases first write
// their own strip PNG into a scratch directory passed as the skin, so the image module finds it by
// name. The last case writes only a header claiming a huge image and expects the session to stop
// with status 3.
const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";

std::string gui(const std::string& args, int* status) {
    // The single quotes around the pack path, and around ids and paths in args, keep names with
    // spaces such as 'Tevra-Scroll Bar' as one argument.
    return wh_test::runProgram(std::string(WH_HOST_EXE) + " gui '" + kPack + "' " + args, status);
}

// Where the session's printed lines hold each wanted line, in this order.
::testing::AssertionResult printsInOrder(const std::string& out,
                                         const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& line : lines) {
        // The trailing newline makes a wanted line match only at the end of a printed line, so
        // "Position=1" is not found inside "Position=100".
        const size_t at = out.find(line + "\n", from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << line << "\" in order in:\n" << out;
        // The next search starts past this match, so each wanted line must come after the one
        // before it, and a line wanted twice must be printed twice.
        from = at + line.size() + 1;
    }
    return ::testing::AssertionSuccess();
}

struct Png {
    // On a failed load cairo hands back an error surface rather than null, so ok() must pass
    // before at() reads pixels.
    explicit Png(const std::string& path) : s(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(s); }
    bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    // r, g, b, a of a pixel, as stored (premultiplied; opaque pixels as they are).
    std::array<int, 4> at(int x, int y) const {
        // The stride can exceed width times 4, so rows are stepped by it rather than by the width.
        const unsigned char* p =
            cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
        // The 32-bit pixel is read as bytes blue, green, red, alpha, the little-endian layout of
        // cairo's format, and reordered here to r, g, b, a.
        return {p[2], p[1], p[0], p[3]};
    }
    cairo_surface_t* s;
};

using Scratch = wh_test::ScratchDir;

TEST(GuiSession, ScrollBarPagesDragsAndHolds) {
    Scratch s;
    int status = -1;
    const std::string out = gui(
        "'Tevra-Scroll Bar' --size 200x20 --pin ThumbColor=00FF00 --png '" +
            (s / "bar.png").string() +
            "' --down 100,10 --up 100,10 --pin Position=0 --down 30,10 --move 100,10 --up 100,10"
            " --pin Position=0 --pin HoldForward=true --wait 51"
            " --pin HoldForward=false --wait 34",
        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(printsInOrder(
        out, {"MouseDown=true", "Position=100", "MouseDown=false", "MouseDown=true", "Position=500",
              "MouseDown=false", "Position=6", "Position=12", "Position=18"}));
    // After HoldForward goes false, the 34 ms wait must bring no fourth step.
    EXPECT_EQ(out.find("Position=24"), std::string::npos) << "the holds ended";
    Png png((s / "bar.png").string());
    ASSERT_TRUE(png.ok());
    // At Position=0 on a 200-wide bar the thumb covers x 0 to 74, so x 37 lies inside it and x 100
    // lies past it.
    EXPECT_EQ(png.at(37, 3), (std::array<int, 4>{0, 255, 0, 255})) << "the thumb, 0 to 74";
    EXPECT_NE(png.at(100, 3), (std::array<int, 4>{0, 255, 0, 255})) << "the track after it";
}

TEST(GuiSession, HiresImageShowsAFrameAndTakesADrag) {
    Scratch s;
    int status = -1;
    const std::string out =
        gui("'Tevra-Hi-Res Image' --skin '" WH_SKIN_DIR
            "' --size 100x100"
            " --pin ImageFile=strip4.png --pin FramesAcross=4 --pin FramesDown=1 --pin Scale=1"
            " --pin AnimationPosition=0.5 --png '" +
                (s / "frame.png").string() +
                "' --pin AnimationPosition=0 --pin DragRange=100"
                " --down 10,90,16 --move 10,40,16 --up 10,40,16"
                " --pin ContextItems=Reset,Open=7 --context 5,5 --context-pick 7",
            &status);
    ASSERT_EQ(status, 0) << out;
    // The drag from y 90 up to y 40 is 50 of DragRange 100, hence AnimationPosition 0.5.
    EXPECT_TRUE(printsInOrder(out, {"FrameCount=4", "MouseDown=true", "AnimationPosition=0.5",
                                    "MouseDown=false", "ContextPick=7", "ContextPick=-1"}));
    Png png((s / "frame.png").string());
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.at(50, 50), (std::array<int, 4>{0, 0, 255, 255})) << "frame 2 is blue";
    EXPECT_EQ(png.at(36, 12), (std::array<int, 4>{0, 0, 0, 255})) << "its third square";
}

// Film strips as long as real ones: frames of 100 rows, frame k white on its
// left half down to row k % 100, on its right half down to row k / 100 * 10,
// black below (every frame picked has white on both halves).
struct StripCase {
    const char* name;
    std::uint32_t width, frames;
    int frame;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class LongFilmStrip : public ::testing::TestWithParam<StripCase> {};

TEST_P(LongFilmStrip, ShowsTheFrameItsPositionPicks) {
    const StripCase& c = GetParam();
    Scratch s;
    const std::uint32_t w = c.width;
    std::ofstream((s / "strip.png").string(), std::ios::binary)
        << wh_test::greyPng(w, c.frames * 100, [w](std::uint32_t x, std::uint32_t y) {
               // Frame k starts at row k*100; for frame 157 the left half is white on rows 0 to 56
               // and the right half on rows 0 to 9.
               const std::uint32_t k = y / 100, row = y % 100;
               return row < (x < w / 2 ? k % 100 : k / 100 * 10);
           });
    char position[32];
    // The position is frame / (frames - 1), for example 157 / 201 printed as 0.781094527; nine
    // decimals keep the rounding on the wanted frame even for 400 frames.
    std::snprintf(position, sizeof position, "%.9f", double(c.frame) / double(c.frames - 1));
    int status = -1;
    const std::string out =
        gui("'Tevra-Hi-Res Image' --skin '" + s.path().string() + "' --size " + std::to_string(w) +
                "x100 --pin ImageFile=strip.png" +
                " --pin FramesAcross=1 --pin FramesDown=" + std::to_string(c.frames) +
                " --pin Scale=1" + " --pin AnimationPosition=" + position + " --png '" +
                (s / "frame.png").string() + "'",
            &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("wh-host:"), std::string::npos) << out;
    Png png((s / "frame.png").string());
    ASSERT_TRUE(png.ok());
    const std::array<int, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255};
    // Column 5 lies in the left half and w - 5 in the right; for frame 350, left is 50 and right
    // is 30, so rows 49/50 and 29/30 are probed.
    const int left = c.frame % 100, right = c.frame / 100 * 10, x = int(w) - 5;
    EXPECT_EQ(png.at(5, left - 1), white) << "left, last white row";
    EXPECT_EQ(png.at(5, left), black) << "left, first black row";
    EXPECT_EQ(png.at(x, right - 1), white) << "right, last white row";
    EXPECT_EQ(png.at(x, right), black) << "right, first black row";
}

INSTANTIATE_TEST_SUITE_P(Skins, LongFilmStrip,
                         ::testing::Values(StripCase{"TwentyThousandRows", 200, 202, 157},
                                           StripCase{"FortyThousandRows", 64, 400, 350},
                                           StripCase{"LastOfFortyThousandRows", 64, 400, 399}),
                         [](const ::testing::TestParamInfo<StripCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(GuiSession, HiresImageBeyondThePixelCapWarnsAndDrawsNothing) {
    Scratch s;
    std::ofstream((s / "huge.png").string(), std::ios::binary)
        << wh_test::pngHeaderOnly(12000, 12000);
    int status = -1;
    const std::string out = gui("'Tevra-Hi-Res Image' --skin '" + s.path().string() +
                                    "' --size 100x100 --pin ImageFile=huge.png --pin FramesAcross=1"
                                    " --pin FramesDown=1 --png '" +
                                    (s / "frame.png").string() + "'",
                                &status);
    // The module reports the image it could not read, which ends the session.
    EXPECT_EQ(WEXITSTATUS(status), 3) << out;
    // 12000 x 12000 is 144000000 pixels, above the 67108864 the module prints as its limit.
    EXPECT_NE(out.find("huge.png is 12000 x 12000 pixels"), std::string::npos) << out;
    EXPECT_NE(out.find("67108864 pixels"), std::string::npos) << out;
    EXPECT_NE(out.find("cannot read image \"huge.png\""), std::string::npos) << out;
    // No PNG file shows the session ended before its --png step ran.
    EXPECT_FALSE(std::filesystem::exists(s / "frame.png")) << "nothing drawn";
}

} // namespace
