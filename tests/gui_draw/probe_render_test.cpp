// The drawn probe module end to end: rendered by wh-host into a PNG that
// pixel probes check, and drawn on a recording device context whose call list
// must match exactly.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "cairo_drawing.h"
#include "gui_host.h"
#include "gui_module.h"
#include "module_file.h"
#include "mp_sdk_gui_gfx.h"
#include "recording_context.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Path to the built probe module, which holds both the "Probe Drawn" and "Probe Pair" ids that the
// tests ask for by name.
const std::string kModule = std::string(WH_TEST_MODULE_DIR) + "/gui_draw_probe.whm";
const std::string kHost = WH_HOST_COMMAND;

struct Rgb {
    int r, g, b;
};

using Scratch = wh_test::ScratchDir;

// The probe's bitmap: 3x2 opaque pixels of distinct colours.
const Rgb kBitmap[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                           {{17, 34, 51}, {200, 100, 50}, {255, 255, 255}}};

// Writes kBitmap as a 3x2 PNG in the scratch directory and returns its path, for the probe's Image
// pin to load.
std::string writeBitmap(const Scratch& s) {
    const std::string path = (s / "pixels.png").string();
    // In ARGB32 each pixel is one native 32-bit word, premultiplied by alpha; alpha is always FF
    // here, so the stored colours are exactly kBitmap's.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    // Cairo needs a flush before its pixels are written directly, and mark_dirty after, or it may
    // keep stale cached data.
    cairo_surface_flush(surface);
    for (int y = 0; y < 2; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                     y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < 3; ++x)
            row[x] = 0xFF000000u | std::uint32_t(kBitmap[y][x].r) << 16 |
                     std::uint32_t(kBitmap[y][x].g) << 8 | std::uint32_t(kBitmap[y][x].b);
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// Single quotes keep paths with spaces in one shell argument.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// Runs the host through the shell with stderr discarded; on POSIX, system returns a wait status,
// which is decoded to the exit code, and a host killed by a signal gives -1.
int runHost(const std::string& arguments) {
    const int status = std::system((quote(kHost) + " " + arguments + " 2>/dev/null").c_str());
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

class Png {
public:
    explicit Png(const std::string& path) : s_(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(s_); }
    bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s_); }
    int height() const { return cairo_image_surface_get_height(s_); }
    // Reads the ARGB32 word byte by byte in little-endian order, so blue comes first and red
    // third.
    Rgb at(int x, int y) const {
        const unsigned char* p =
            cairo_image_surface_get_data(s_) + y * cairo_image_surface_get_stride(s_) + x * 4;
        return {p[2], p[1], p[0]};
    }
    // Dark means the channel sum is below 480: grey 150 sums to 450 and counts as ink, grey 170
    // sums to 510 and does not.
    bool dark(int x, int y) const {
        const Rgb c = at(x, y);
        return c.r + c.g + c.b < 3 * 160;
    }

private:
    cairo_surface_t* s_;
};

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r << ","
           << want.g << "," << want.b << ")";
}

TEST(ProbeRender, PixelsShowWhatWasDrawn) {
    Scratch s;
    const std::string bitmap = writeBitmap(s), out = (s / "probe.png").string();
    ASSERT_EQ(runHost("render " + quote(kModule) +
                      " 'Probe Drawn' --size 200x100 --pin Image=" + quote(bitmap) +
                      " --pin LineColor=00C000 --pin GradientEnd=E0E020 --png " + quote(out)),
              0);
    Png png(out);
    ASSERT_TRUE(png.ok());
    ASSERT_EQ(png.width(), 200);
    ASSERT_EQ(png.height(), 100);

    // The line, 2 pixels wide on y = 10 from x = 10 to 190.
    for (int x : {11, 100, 188}) {
        // A 2-pixel line centred on y = 10 covers y 9 to 11, so rows 9 and 10 are filled and rows
        // 7 and 12 stay white.
        EXPECT_TRUE(near(png.at(x, 9), {0, 0xC0, 0}, 1)) << x;
        EXPECT_TRUE(near(png.at(x, 10), {0, 0xC0, 0}, 1)) << x;
        EXPECT_TRUE(near(png.at(x, 12), {255, 255, 255}, 0)) << x;
        EXPECT_TRUE(near(png.at(x, 7), {255, 255, 255}, 0)) << x;
    }
    // x = 5 and x = 195 lie outside the span from 10 to w - 10 = 190.
    EXPECT_TRUE(near(png.at(5, 10), {255, 255, 255}, 0));
    EXPECT_TRUE(near(png.at(195, 10), {255, 255, 255}, 0));

    // The gradient band from x = 10 to 190, y 20 to 40: its ends take the two
    // colours (pixel centres lie half a pixel inside), its middle lies between.
    EXPECT_TRUE(near(png.at(10, 30), {0x20, 0x40, 0x80}, 2));
    EXPECT_TRUE(near(png.at(189, 30), {0xE0, 0xE0, 0x20}, 2));
    // x = 100 is halfway from 10 to 190, so each channel is the mean of the ends: red (0x20 +
    // 0xE0) / 2 = 128.
    EXPECT_TRUE(
        near(png.at(100, 30), {(0x20 + 0xE0) / 2, (0x40 + 0xE0) / 2, (0x80 + 0x20) / 2}, 3));
    // Rows 19 and 40 lie just outside the band's rectangle from y 20 to 40.
    EXPECT_TRUE(near(png.at(100, 19), {255, 255, 255}, 0));
    EXPECT_TRUE(near(png.at(100, 40), {255, 255, 255}, 0));

    // The text is inked inside its rectangle (10, 50, 110, 90) and nowhere near it.
    int inked = 0;
    for (int y = 50; y < 90; ++y)
        for (int x = 10; x < 110; ++x) inked += png.dark(x, y);
    EXPECT_GT(inked, 50);
    // The scan stops at x = 145, short of the bitmap at x 150, and starts at y = 42, below the
    // band.
    for (int y = 42; y < 100; ++y)
        for (int x = 0; x < 145; ++x)
            if (y < 50 || y >= 90 || x < 10 || x >= 110) {
                EXPECT_FALSE(png.dark(x, y)) << "ink outside the text at " << x << "," << y;
            }

    // The bitmap, at its own size with its top-left corner at (150, 50).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(near(png.at(150 + x, 50 + y), kBitmap[y][x], 0)) << x << "," << y;
    // Columns 150 to 152 and rows 50 to 51 hold the bitmap; (153, 50) and (150, 52) are the first
    // pixels past it. Nearest-neighbour drawing at its own size allows a tolerance of 0.
    EXPECT_TRUE(near(png.at(153, 50), {255, 255, 255}, 0));
    EXPECT_TRUE(near(png.at(150, 52), {255, 255, 255}, 0));
}

// Exit codes group the failures: 2 for bad arguments, 3 for module loading or drawing, 4 for
// writing the PNG. Fail=1 makes OnRender throw.
TEST(ProbeRender, FailuresExitWithTheirCodesAndLeaveNoFile) {
    Scratch s;
    const std::string out = (s / "never.png").string();
    struct Case {
        const char* what;
        std::string arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"no size", quote(kModule) + " 'Probe Drawn' --png " + quote(out), 2},
        {"bad size", quote(kModule) + " 'Probe Drawn' --size 20 --png " + quote(out), 2},
        {"zero size", quote(kModule) + " 'Probe Drawn' --size 0x10 --png " + quote(out), 2},
        {"huge size", quote(kModule) + " 'Probe Drawn' --size 100000x10 --png " + quote(out), 2},
        {"beyond the pixel cap",
         quote(kModule) + " 'Probe Drawn' --size 16384x16384 --png " + quote(out), 2},
        {"no png", quote(kModule) + " 'Probe Drawn' --size 20x10", 2},
        {"unknown pin",
         quote(kModule) + " 'Probe Drawn' --size 20x10 --pin Nope=1 --png " + quote(out), 2},
        {"missing module file",
         quote((s / "none.whm").string()) + " 'Probe Drawn' --size 20x10 --png " + quote(out), 3},
        {"unknown id", quote(kModule) + " 'No Such' --size 20x10 --png " + quote(out), 3},
        {"module fails to draw",
         quote(kModule) + " 'Probe Drawn' --size 20x10 --pin Fail=1 --png " + quote(out), 3},
        {"unwritable png",
         quote(kModule) + " 'Probe Drawn' --size 20x10 --png " +
             quote((s / "no/dir/x.png").string()),
         4},
    };
    // Every case targets the same out path, so a file left by any earlier case would also fail the
    // later ones.
    for (const Case& c : cases) {
        EXPECT_EQ(runHost("render " + c.arguments), c.exitCode) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // Nothing else is written in this test, so the scratch directory must be wholly empty.
    EXPECT_TRUE(fs::is_empty(s.path())); // no partial file anywhere
}

// Linear value of an sRGB code, written out here as the reference.
float linearOf(int code) {
    // Code 0 gives 0 through the linear branch; code 255 gives c close to 1 and a value close to 1
    // through the power branch.
    const double c = code * 0.003921568859368563;
    return static_cast<float>(c <= 0.0404482362771082 ? c / 12.92
                                                      : std::pow((c + 0.055) / 1.055, 2.4));
}

// Expected brush colours are linear channel values, printed by the host's own formatter so that
// they match the recording digit for digit.
std::string colour(int r, int g, int b) {
    return wh_host::formatColor(
        {linearOf(r), linearOf(g), linearOf(b), 255 * 0.003921568859368563f});
}

TEST(ProbeRecording, CallListMatchesExactly) {
    Scratch s;
    const std::string bitmap = writeBitmap(s);
    wh_host::ModuleFile file(kModule);

    auto* factory = new wh_host::CairoFactory;
    wh_host::GuiHostOptions options;
    options.drawingFactory = factory;
    auto host = wh_host::GuiHost::create(options);
    factory->release();
    const wh_host::GraphicsHost& graphics = *host->graphics();

    // The size the wrapper picks for "Arial" of body height 20, from the host's metrics.
    WhDrawing_API::IMpTextFormat* measuring = nullptr;
    // Measures at size 32 with the same arguments the probe's CreateTextFormat2 uses first; the
    // expected list shows that format created before the scaled one.
    ASSERT_EQ(factory->createTextFormat("Arial", nullptr, 400, 0, 5, 32, nullptr, &measuring), 0);
    WhDrawing_API::MP1_FONT_METRICS m{};
    measuring->getFontMetrics(&m);
    measuring->release();
    // Scales the body height 20 by 32 over the font's full height: if ascent + descent were 40,
    // the size would be 16.
    const float size = 20.0f * (32.0f / (m.ascent + m.descent));

    auto calls = std::make_shared<wh_host::CallList>();
    {
        auto module =
            wh_host::GuiModule::create(file.factory(), L"Probe Drawn", 2, host->unknown());
        ASSERT_TRUE(module);
        // Pin indices follow the probe's initializePin order: text, image, line colour, gradient
        // start, gradient end, fail. Fail stays unset.
        ASSERT_EQ(module->setText(0, L"Pr\u00f6be"), 0);
        ASSERT_EQ(module->setUtf8(1, bitmap), 0);
        ASSERT_EQ(module->setText(2, L"FF0000"), 0);
        ASSERT_EQ(module->setText(3, L"204080"), 0);
        ASSERT_EQ(module->setText(4, L"C08040"), 0);
        // Five pins were set, and each handler calls invalidateRect once.
        EXPECT_EQ(graphics.redraws().size(), 5u); // each pin handler asks for one

        void* answer = nullptr;
        ASSERT_EQ(module->object()->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI, &answer), 0);
        auto* gfx = static_cast<wh_gui_api::IMpGraphics*>(answer);
        WhDrawing_API::MP1_SIZE desired{};
        // Measure and arrange give the module its 200x100 rect, so w - 10 = 190 and w - 50 = 150
        // in the drawn positions.
        gfx->measure({200, 100}, &desired);
        gfx->arrange({0, 0, 200, 100});

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
        auto* cairo = new wh_host::CairoDeviceContext(factory, surface, false);
        // The recorder passes each call on to the cairo context and logs it into calls, which
        // outlives this block.
        auto* recorder = new wh_host::RecordingDeviceContext(cairo, calls);
        cairo->release();
        EXPECT_EQ(gfx->OnRender(recorder), 0);
        recorder->release();
        cairo_surface_destroy(surface);
        // Leaving the block destroys the module before the comparison, so the list is complete.
        gfx->release();
    }

    const std::string red = colour(255, 0, 0), start = colour(0x20, 0x40, 0x80),
                      end = colour(0xC0, 0x80, 0x40), white = colour(255, 255, 255),
                      black = colour(0, 0, 0);
    // The gradient ends (10,0) and (190,0) come from Point(10, 0) and Point(w - 10, 0).
    const std::string gradient =
        "linear((10,0)-(190,0) opacity 1 matrix (1,0,0,1,0,0) 0:" + start + " 1:" + end + ")";
    // The literal is split after "\xc3\xb6" because b and e are hex digits and would otherwise
    // extend the escape. The bitmap rectangle (150,50,153,52) is (w - 50, 50) plus the bitmap's
    // 3x2 size.
    const std::vector<std::string> expected{
        "createSolidColorBrush(" + white + ")",
        "fillRectangle((0,0,200,100),solid" + white + ")",
        "createSolidColorBrush(" + red + ")",
        "drawLine((10,10),(190,10),solid" + red + ",2,null)",
        "createGradientStops(0:" + start + " 1:" + end + ")",
        "createLinearGradientBrush(" + gradient + ")",
        "fillRectangle((10,20,190,40)," + gradient + ")",
        "getFactory()",
        "createTextFormat(\"Arial\",400,0,5,32)",
        "createTextFormat(\"Arial\",400,0,5," + wh_host::formatFloat(size) + ")",
        "createSolidColorBrush(" + black + ")",
        "drawTextUtf8(\"Pr\xc3\xb6"
        "be\",format(\"Arial\",400,0,5," +
            wh_host::formatFloat(size) +
            " align 0 paragraph 0 wrap 1 spacing -512),(10,50,110,90),solid" + black + ",0)",
        "loadImage(\"" + bitmap + "\")",
        "drawBitmap(bitmap(3x2),(150,50,153,52),1,0,(0,0,3,2))",
    };
    EXPECT_EQ(*calls, expected);
}

} // namespace
