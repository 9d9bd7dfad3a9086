// The pack's drawn list controls seen from outside: `wh-host gui` sessions
// with pins, pointer steps, wheel, menu answers and pictures.
#include <gtest/gtest.h>

#include <cairo.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_dir.h"

namespace {

const std::string kPack = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";
const std::string kSkin = TEVRA_TEST_SKIN;

struct Session : wh_test::ScratchDir {
    std::string png(const char* name) const { return (*this / name).string(); }

    // The lines the session printed; the exit status in *status.
    std::vector<std::string> run(const std::string& args, int* status) const {
        const std::string out =
            wh_test::runProgram(std::string(WH_HOST_EXE) + " gui " + args, status);
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The lines that begin with the pin's name and an equals sign, in order.
std::vector<std::string> valuesOf(const std::vector<std::string>& lines, const std::string& pin) {
    std::vector<std::string> v;
    for (const std::string& line : lines)
        if (line.rfind(pin + "=", 0) == 0) v.push_back(line.substr(pin.size() + 1));
    return v;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(const std::string& png, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    Rgb c{-1, -1, -1};
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && x < cairo_image_surface_get_width(s) &&
        y < cairo_image_surface_get_height(s)) {
        const unsigned char* p =
            cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
        c = {p[2], p[1], p[0]};
    }
    cairo_surface_destroy(s);
    return c;
}

bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

TEST(GuiSession, ListboxPicksScrollsAndDraws) {
    Session s;
    int status = -1;
    // A pick of row 1, two rows down the list by the wheel, a pick of the
    // first row shown (item 2), then a page down by the scroll column.
    const auto lines = s.run(kPack + " Tevra-Listbox --size 200x400 --pin 'ItemList=range 0,99'" +
                                 " --down 10,25 --up 10,25 --wheel -40 --down 10,5 --up 10,5" +
                                 " --png " + s.png("wheel.png") + " --down 195,300 --up 195,300" +
                                 " --png " + s.png("paged.png"),
                             &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(valuesOf(lines, "Choice"), (std::vector<std::string>{"1", "2"}));
    // The thumb is 80 high and starts at firstRow * 4: 8 after the wheel,
    // 88 after the page.
    const Rgb thumb{0x80, 0x80, 0x80}, ground{255, 255, 255};
    EXPECT_EQ(pixel(s.png("wheel.png"), 195, 8), thumb);
    EXPECT_EQ(pixel(s.png("wheel.png"), 195, 87), thumb);
    EXPECT_EQ(pixel(s.png("wheel.png"), 195, 88), ground);
    EXPECT_EQ(pixel(s.png("paged.png"), 195, 87), ground);
    EXPECT_EQ(pixel(s.png("paged.png"), 195, 88), thumb);
}

TEST(GuiSession, PopupMenuAnsweredCancelledAndMomentary) {
    struct Case {
        const char* name;
        std::string pins, answer;
        std::vector<std::string> choice;
    };
    const Case cases[] = {
        {"picked", "", "2", {"2"}},
        {"cancelled", "", "cancel", {}},
        {"momentary", " --pin Momentary=true", "3", {"3", "-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        int status = -1;
        const auto lines =
            s.run(kPack + " 'Tevra-Popup Menu' --size 120x24 --skin '" + kSkin + "'" +
                      " --pin 'ItemList=A,B,----,C' --pin DisplayText=Face" + c.pins + " --menu " +
                      c.answer + " --move 10,10 --down 10,10 --up 10,10 --png " + s.png("face.png"),
                  &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(valuesOf(lines, "Choice"), c.choice);
        EXPECT_EQ(valuesOf(lines, "Hover"), (std::vector<std::string>{"true", "false"}));
        // The skin's face colour inside the 3-pixel inset, nothing outside it.
        EXPECT_EQ(pixel(s.png("face.png"), 4, 4), (Rgb{0x20, 0x40, 0x80}));
        EXPECT_EQ(pixel(s.png("face.png"), 1, 1), (Rgb{0, 0, 0}));
    }
}

} // namespace
