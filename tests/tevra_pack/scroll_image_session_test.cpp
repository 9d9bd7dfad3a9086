// The scroll bar and the hi-res image seen from outside: wh-host gui
// sessions of pins, pointer steps, timer waits, context items and PNG
// passes, checked by what the command prints and by pixel probes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <string>

#include "program_run.h"
#include "scratch_dir.h"

namespace {

const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";

std::string gui(const std::string& args, int* status) {
    return wh_test::runProgram(std::string(WH_HOST_EXE) + " gui '" + kPack + "' " + args, status);
}

// Where the session's printed lines hold each wanted line, in this order.
::testing::AssertionResult printsInOrder(const std::string& out,
                                         const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t at = out.find(line + "\n", from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << line << "\" in order in:\n" << out;
        from = at + line.size() + 1;
    }
    return ::testing::AssertionSuccess();
}

struct Png {
    explicit Png(const std::string& path) : s(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(s); }
    bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    // r, g, b, a of a pixel, as stored (premultiplied; opaque pixels as they are).
    std::array<int, 4> at(int x, int y) const {
        const unsigned char* p =
            cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
        return {p[2], p[1], p[0], p[3]};
    }
    cairo_surface_t* s;
};

using Scratch = tevra_test::ScratchDir;

TEST(GuiSession, ScrollBarPagesDragsAndHolds) {
    Scratch s;
    int status = -1;
    const std::string out = gui(
        "'Tevra-Scroll Bar' --size 200x20 --pin ThumbColor=00FF00 --png '" + s / "bar.png" +
            "' --down 100,10 --up 100,10 --pin Position=0 --down 30,10 --move 100,10 --up 100,10"
            " --pin Position=0 --pin HoldForward=true --wait 51"
            " --pin HoldForward=false --wait 34",
        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(printsInOrder(
        out, {"MouseDown=true", "Position=100", "MouseDown=false", "MouseDown=true", "Position=500",
              "MouseDown=false", "Position=6", "Position=12", "Position=18"}));
    EXPECT_EQ(out.find("Position=24"), std::string::npos) << "the holds ended";
    Png png(s / "bar.png");
    ASSERT_TRUE(png.ok());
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
                s / "frame.png" +
                "' --pin AnimationPosition=0 --pin DragRange=100"
                " --down 10,90,16 --move 10,40,16 --up 10,40,16"
                " --pin ContextItems=Reset,Open=7 --context 5,5 --context-pick 7",
            &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(printsInOrder(out, {"FrameCount=4", "MouseDown=true", "AnimationPosition=0.5",
                                    "MouseDown=false", "ContextPick=7", "ContextPick=-1"}));
    Png png(s / "frame.png");
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.at(50, 50), (std::array<int, 4>{0, 0, 255, 255})) << "frame 2 is blue";
    EXPECT_EQ(png.at(36, 12), (std::array<int, 4>{0, 0, 0, 255})) << "its third square";
}

} // namespace
