// The host's Cairo device context, checked by reading back the pixels it
// draws, and its refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cairo_drawing.h"
#include "mp_drawing.h"
#include "mp_string.h"
#include "scratch_dir.h"

namespace {

using namespace WhDrawing_API;
using wh_host::CairoDeviceContext;
using wh_host::CairoFactory;

// Canvas::at fills this from one ARGB32 pixel, so a half-covered white reads about 128 in r, g, b
// and a alike, which is what the alpha test below expects.
struct Pixel {
    int r, g, b, a; // premultiplied codes as stored
};

// A device context over a fresh transparent surface, read back by pixel.
class Canvas {
public:
    // Members are initialised in declaration order. factory_ and surface_ are therefore ready
    // before context_, which is built from both, and g_ wraps context_ last.
    Canvas(int w, int h)
        : factory_(new CairoFactory),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
          context_(new CairoDeviceContext(factory_, surface_, false)),
          g_(context_) {}
    // g_ is replaced by an empty Graphics_base before context_->release(), so the wrapper no
    // longer refers to the context when it is released. The surface the context drew on is
    // destroyed after that, and the factory last of all.
    ~Canvas() {
        g_ = WhDrawing::Graphics_base();
        context_->release();
        cairo_surface_destroy(surface_);
        factory_->release();
    }
    WhDrawing::Graphics_base& g() { return g_; }
    CairoDeviceContext* context() { return context_; }
    CairoFactory* factory() { return factory_; }
    // The surface is flushed first so that pending drawing has reached the bytes. Row y starts at
    // y times the stride, which may exceed 4 * w, and column x is 4 bytes further per pixel.
    // ARGB32 keeps one native 32-bit word per pixel, whose bytes lie in memory as blue, green,
    // red, alpha on a little-endian machine, hence the reversed indices. x and y must lie inside
    // the surface.
    Pixel at(int x, int y) {
        cairo_surface_flush(surface_);
        const unsigned char* p = cairo_image_surface_get_data(surface_) +
                                 y * cairo_image_surface_get_stride(surface_) + x * 4;
        return {p[2], p[1], p[0], p[3]};
    }
    // Any alpha above zero counts, so faint antialiased edge pixels count as ink too.
    // cairo_image_surface_create clears a new surface to fully transparent, so only drawing can
    // ink a pixel.
    bool inked(int x, int y) { return at(x, y).a > 0; }

private:
    CairoFactory* factory_;
    cairo_surface_t* surface_;
    CairoDeviceContext* context_;
    WhDrawing::Graphics_base g_;
};

// Packs four 0 to 255 codes as 0xAARRGGBB for FromArgb; srgb(255, 0, 0) gives 0xFFFF0000. A code
// outside 0 to 255 would spill into the neighbouring channel.
WhDrawing::Color srgb(int r, int g, int b, int a = 255) {
    return WhDrawing::Color::FromArgb(std::uint32_t(a) << 24 | std::uint32_t(r) << 16 |
                                      std::uint32_t(g) << 8 | std::uint32_t(b));
}

// In a folder of this run's own, removed when the program ends.
std::string tempPath(const char* name) {
    // A function-local static is made on the first call and shared by every later one, so all
    // files of a run land in the same folder.
    static const wh_test::ScratchDir dir("gui-draw");
    return (dir / name).string();
}

// A 2x2 PNG: red, green / blue, half-transparent white.
std::string writeTestPng() {
    const std::string path = tempPath("quad.png");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    cairo_surface_flush(s);
    // The data is row-major 32-bit words holding premultiplied 0xAARRGGBB. Because the stride is
    // in bytes, dividing it by 4 gives words per row, and d[stride] is the first pixel of row 1.
    auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    d[0] = 0xFFFF0000u;
    d[1] = 0xFF00FF00u;
    d[stride] = 0xFF0000FFu;
    d[stride + 1] = 0x80808080u;
    // The pixels were written behind Cairo's back after the flush, so mark_dirty must come before
    // the PNG writer reads the surface.
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
}

// Each code goes in as sRGB through srgb() and must read back within 1 of itself. Colours hold
// linear values, as the hex tests check, so this proves the conversion is undone on output. A
// fresh Canvas per code keeps one fill from mixing into the next.
TEST(CairoColour, LinearColoursComeBackAsTheirSrgbCodes) {
    const int codes[] = {0, 1, 10, 64, 128, 200, 254, 255};
    for (int code : codes) {
        Canvas c(4, 4);
        // The three channels get different codes for most inputs (for 128 they are 128, 127 and
        // 64), so two swapped channels would fail the checks.
        auto brush = c.g().CreateSolidColorBrush(srgb(code, 255 - code, code / 2));
        c.g().FillRectangle({0, 0, 4, 4}, brush);
        const Pixel p = c.at(1, 1);
        EXPECT_NEAR(p.r, code, 1) << code;
        EXPECT_NEAR(p.g, 255 - code, 1) << code;
        EXPECT_NEAR(p.b, code / 2, 1) << code;
        EXPECT_EQ(p.a, 255);
    }
}

TEST(CairoColour, AlphaIsCoverageAndSolidBrushesChangeColour) {
    Canvas c(4, 4);
    auto brush = c.g().CreateSolidColorBrush(srgb(255, 255, 255, 128));
    c.g().FillRectangle({0, 0, 2, 4}, brush);
    // SetColor changes the brush already made, so the second fill proves a brush picks up its new
    // colour rather than keeping the one it was created with.
    brush.SetColor(srgb(0, 0, 255));
    c.g().FillRectangle({2, 0, 4, 4}, brush);
    EXPECT_NEAR(c.at(0, 0).a, 128, 1);
    // White at alpha 128 over transparent stores alpha 128 and, premultiplied, red 255 * 128 / 255
    // = 128.
    EXPECT_NEAR(c.at(0, 0).r, 128, 1); // premultiplied
    const Pixel blue = c.at(3, 3);
    EXPECT_EQ(blue.b, 255);
    EXPECT_EQ(blue.r, 0);
}

// Each shape is drawn alone; points inside must be covered, points outside not.
struct ShapeCase {
    const char* what;
    // The cases below are captureless lambdas, which convert to this plain function pointer.
    void (*draw)(WhDrawing::Graphics_base&, const WhDrawing::Brush&);
    std::vector<std::pair<int, int>> inside, outside;
};

// Rectangles here are left, top, right, bottom with the far edges excluded. {4, 4, 12, 8} covers
// pixels x 4 to 11 and y 4 to 7, which is why (11, 7) is inside while (12, 7) and (4, 8) are not.
const ShapeCase kShapes[] = {
    {"horizontal line 2 wide on y = 10",
     [](WhDrawing::Graphics_base& g, const WhDrawing::Brush& b) {
         // A 2-wide line centred on y = 10 spans y 9 to 11, so pixel rows 9 and 10 take ink while
         // rows 7 and 12 stay clear.
         g.DrawLine({2, 10}, {30, 10}, b, 2);
     },
     {{5, 9}, {5, 10}, {29, 10}},
     {{5, 7}, {5, 12}, {0, 10}, {31, 10}}},
    {"rectangle",
     [](WhDrawing::Graphics_base& g, const WhDrawing::Brush& b) {
         g.FillRectangle({4, 4, 12, 8}, b);
     },
     {{4, 4}, {11, 7}},
     {{3, 4}, {12, 7}, {4, 8}}},
    {"rounded rectangle leaves its corners",
     [](WhDrawing::Graphics_base& g, const WhDrawing::Brush& b) {
         // With radius 8 the corner arc is centred at (8, 8). The centre of pixel (0, 0), at (0.5,
         // 0.5), lies about 10.6 from it, so that corner stays unpainted.
         g.FillRoundedRectangle({0, 0, 20, 20}, 8, 8, b);
     },
     {{10, 10}, {10, 0}, {0, 10}},
     {{0, 0}, {19, 19}, {0, 19}}},
    {"ellipse",
     [](WhDrawing::Graphics_base& g, const WhDrawing::Brush& b) {
         // The ellipse spans x 6 to 26 and y 11 to 21. Pixel (7, 12) lies outside it because ((7.5
         // - 16) / 10)^2 + ((12.5 - 16) / 5)^2 = 0.7225 + 0.49 = 1.21, which is above 1.
         g.FillEllipse({16, 16}, 10, 5, b);
     },
     {{16, 16}, {7, 16}, {16, 12}},
     {{16, 9}, {4, 16}, {7, 12}}},
    {"transform moves later drawing",
     [](WhDrawing::Graphics_base& g, const WhDrawing::Brush& b) {
         // The 2 by 2 square drawn at the origin lands on x 10 to 11 and y 5 to 6.
         g.SetTransform(WhDrawing::Matrix3x2::Translation(10, 5));
         g.FillRectangle({0, 0, 2, 2}, b);
     },
     {{10, 5}, {11, 6}},
     {{0, 0}, {1, 1}, {12, 5}}},
    {"clip limits drawing until popped",
     [](WhDrawing::Graphics_base& g, const WhDrawing::Brush& b) {
         // The first fill is cut at x 8, so (7, 2) is inked and (8, 2) is not. After the pop, the
         // second fill runs the full 16 pixels, out to (15, 11).
         g.PushAxisAlignedClip({0, 0, 8, 8});
         g.FillRectangle({0, 0, 16, 4}, b);
         g.PopAxisAlignedClip();
         g.FillRectangle({0, 10, 16, 12}, b);
     },
     {{7, 2}, {15, 11}},
     {{8, 2}, {15, 2}}},
    {"clip stays where it was pushed when the transform changes",
     [](WhDrawing::Graphics_base& g, const WhDrawing::Brush& b) {
         g.PushAxisAlignedClip({0, 0, 8, 32});
         g.SetTransform(WhDrawing::Matrix3x2::Translation(4, 0));
         g.FillRectangle({0, 0, 16, 4}, b); // covers x 4..20, clipped to x < 8
         g.PopAxisAlignedClip();
         g.FillRectangle({0, 10, 2, 12}, b); // the transform outlives the clip: x 4..6
     },
     {{5, 2}, {7, 2}, {4, 11}, {5, 11}},
     {{9, 2}, {3, 2}, {1, 11}, {7, 11}}},
};

// gtest finds this PrintTo by argument-dependent lookup and prints the case's label in test names
// and failures.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.what; }

class CairoShapes : public ::testing::TestWithParam<ShapeCase> {};

// Each case gets a fresh canvas and an opaque black brush, so only that case's drawing can ink a
// pixel.
TEST_P(CairoShapes, CoverWhatTheyShould) {
    const ShapeCase& s = GetParam();
    Canvas c(32, 32);
    auto brush = c.g().CreateSolidColorBrush(srgb(0, 0, 0));
    s.draw(c.g(), brush);
    for (auto [x, y] : s.inside) EXPECT_TRUE(c.inked(x, y)) << s.what << " at " << x << "," << y;
    for (auto [x, y] : s.outside) EXPECT_FALSE(c.inked(x, y)) << s.what << " at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Shapes, CairoShapes, ::testing::ValuesIn(kShapes));

// The first figure is the filled triangle (0,0), (16,0), (0,16). Pixel (12, 12) lies past its
// hypotenuse x + y = 16. The second triangle encloses (23, 3), yet it is hollow.
TEST(CairoGeometry, FillsFilledFiguresAndStrokesAll) {
    Canvas c(40, 20);
    auto factory = c.g().GetFactory();
    auto geometry = factory.CreatePathGeometry();
    {
        auto sink = geometry.Open();
        sink.BeginFigure({0, 0}, WhDrawing::FigureBegin::Filled);
        sink.AddLine({16, 0});
        sink.AddLine({0, 16});
        sink.EndFigure(WhDrawing::FigureEnd::Closed);
        sink.BeginFigure({20, 0}, WhDrawing::FigureBegin::Hollow);
        sink.AddLine({36, 0});
        sink.AddLine({20, 16});
        sink.EndFigure(WhDrawing::FigureEnd::Open);
        sink.Close();
    }
    auto brush = c.g().CreateSolidColorBrush(srgb(0, 0, 0));
    c.g().FillGeometry(geometry, brush);
    EXPECT_TRUE(c.inked(3, 3));
    EXPECT_FALSE(c.inked(12, 12));
    EXPECT_FALSE(c.inked(23, 3)); // hollow: not filled

    Canvas d(40, 20);
    auto brush2 = d.g().CreateSolidColorBrush(srgb(0, 0, 0));
    // The same geometry is stroked 2 wide on a second canvas so the fill's ink cannot mask the
    // stroke checks.
    d.g().DrawGeometry(geometry, brush2, 2);
    EXPECT_TRUE(d.inked(28, 0));  // top edge of the hollow figure
    // Closing the second figure would draw a side from (20, 16) back to (20, 0) through x 20, y 8.
    EXPECT_FALSE(d.inked(20, 8)); // its open end is not closed back to the start
    EXPECT_TRUE(d.inked(0, 8));   // the closed figure's closing edge
    // A geometry is filled once.
    EXPECT_TRUE(geometry.Open().isNull());
}

TEST(CairoGradient, EndsTakeTheStopColours) {
    Canvas c(100, 4);
    auto brush = c.g().CreateLinearGradientBrush(srgb(0x20, 0x40, 0x80), srgb(0xC0, 0x80, 0x40),
                                                 {0, 0}, {100, 0});
    c.g().FillRectangle({0, 0, 100, 4}, brush);
    // Pixels are read on row 1, inside the 4-pixel-tall fill.
    const Pixel left = c.at(0, 1), right = c.at(99, 1), middle = c.at(50, 1);
    EXPECT_NEAR(left.r, 0x20, 2);
    EXPECT_NEAR(left.g, 0x40, 2);
    EXPECT_NEAR(left.b, 0x80, 2);
    EXPECT_NEAR(right.r, 0xC0, 2);
    EXPECT_NEAR(right.g, 0x80, 2);
    EXPECT_NEAR(right.b, 0x40, 2);
    // The middle must be within 3 of the plain average of the stop codes, 0x70 = 112, so the blend
    // lands on the halfway code rather than a halfway level of light.
    EXPECT_NEAR(middle.r, (0x20 + 0xC0) / 2, 3);
}

TEST(CairoBitmap, LoadsPngLocksPixelsAndDrawsThem) {
    const std::string path = writeTestPng();
    Canvas c(8, 8);
    auto factory = c.g().GetFactory();
    auto bitmap = factory.LoadImageU(path);
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.GetSize().width, 2u);
    EXPECT_EQ(bitmap.GetSize().height, 2u);
    {
        auto pixels = bitmap.lockPixels(LOCK_READ);
        ASSERT_NE(pixels.getAddress(), nullptr);
        const std::uint8_t* p = pixels.getAddress();
        // Blue, green, red, then alpha.
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ(pixels.getPixelFormat(), PIXEL_FORMAT_PREMULTIPLIED);
        // The next row is found with getBytesPerRow rather than 2 * 4, since rows may be padded.
        const std::uint8_t* row1 = p + pixels.getBytesPerRow();
        // Bytes 4 to 7 of row 1 are pixel (1, 1), and byte 7 is its alpha.
        EXPECT_EQ(row1[7], 0x80);
    }
    // The destination {4, 4, 6, 6} is the same 2 by 2 size as the source, and nearest sampling
    // maps each source pixel to exactly one canvas pixel.
    c.g().DrawBitmap(bitmap, {4, 4, 6, 6}, {0, 0, 2, 2}, 1.0f, INTERPOLATION_NEAREST);
    EXPECT_EQ(c.at(4, 4).r, 255);
    EXPECT_EQ(c.at(5, 4).g, 255);
    EXPECT_EQ(c.at(4, 5).b, 255);
    EXPECT_EQ(c.at(5, 5).a, 0x80);
    EXPECT_FALSE(c.inked(3, 4));

    { // writes through the lock change the bitmap
        // Pixel (0, 0) had red and alpha at 255 already; setting blue and green too makes it
        // white. The block ends the lock before the bitmap is drawn again.
        auto pixels = bitmap.lockPixels(LOCK_READ_WRITE);
        std::uint8_t* p = pixels.getAddress();
        p[0] = 255, p[1] = 255, p[2] = 255;
    }
    c.g().DrawBitmap(bitmap, {0, 0, 2, 2}, {0, 0, 2, 2}, 1.0f, INTERPOLATION_NEAREST);
    EXPECT_EQ(c.at(0, 0).b, 255);
    EXPECT_EQ(c.at(0, 0).g, 255);
    std::filesystem::remove(path);
}

TEST(CairoOffscreen, TargetBitmapDrawsBack) {
    Canvas c(16, 16);
    // The 8 by 8 target is painted green on x 0 to 3 and then drawn into the canvas at 8 to 16.
    // Canvas (9, 9) maps back to source x 1 and is green, while (13, 9) maps to source x 5 and
    // stays clear.
    auto target = c.g().CreateCompatibleRenderTarget({8, 8});
    ASSERT_FALSE(target.isNull());
    target.BeginDraw();
    auto brush = target.CreateSolidColorBrush(srgb(0, 255, 0));
    target.FillRectangle({0, 0, 4, 8}, brush);
    target.EndDraw();
    auto bitmap = target.GetBitmap();
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.GetSize().width, 8u);
    c.g().DrawBitmap(bitmap, {8, 8, 16, 16}, {0, 0, 8, 8}, 1.0f, INTERPOLATION_NEAREST);
    EXPECT_EQ(c.at(9, 9).g, 255);
    EXPECT_FALSE(c.inked(13, 9));
    // The window context is no offscreen target.
    IMpBitmap* none = nullptr;
    // The window context answers nonzero and leaves the out pointer at null.
    EXPECT_NE(c.context()->getOffscreenBitmap(&none), 0);
    EXPECT_EQ(none, nullptr);
}

// Bounding box of the inked pixels.
struct Ink {
    // left and top start above any real coordinate and right and bottom below any, so the first
    // inked pixel sets all four. Only ink raises right to 0 or more, which is the test any() uses.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool any() const { return right >= 0; }
};

// Visits every pixel of the given size, and each at() flushes the surface first. w and h must not
// exceed the canvas.
Ink inkOf(Canvas& c, int w, int h) {
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (c.inked(x, y)) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

struct TextCase {
    const char* what;
    WhDrawing::TextAlignment align;
    WhDrawing::ParagraphAlignment paragraph;
    bool (*check)(const Ink&);
};

// Bounds are loose pixel limits on the 200 by 100 canvas, set to survive differences between
// fonts.
const TextCase kTextCases[] = {
    {"leading, near: top left", WhDrawing::TextAlignment::Leading,
     WhDrawing::ParagraphAlignment::Near, [](const Ink& i) { return i.left < 30 && i.top < 20; }},
    {"trailing: right end", WhDrawing::TextAlignment::Trailing, WhDrawing::ParagraphAlignment::Near,
     [](const Ink& i) { return i.right > 170 && i.left > 100; }},
    {"centre: both margins alike", WhDrawing::TextAlignment::Center,
     WhDrawing::ParagraphAlignment::Center,
     [](const Ink& i) {
         // The left margin is compared with the right one, 199 - right since 199 is the last
         // column, within 8. Top and bottom margins must agree within 10.
         return std::abs(i.left - (199 - i.right)) < 8 && std::abs(i.top - (99 - i.bottom)) < 10;
     }},
    {"far: bottom", WhDrawing::TextAlignment::Leading, WhDrawing::ParagraphAlignment::Far,
     [](const Ink& i) { return i.bottom > 85 && i.top > 50; }},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class CairoText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CairoText, PlacesInkByAlignment) {
    const TextCase& t = GetParam();
    Canvas c(200, 100);
    auto factory = c.g().GetFactory();
    auto format = factory.CreateTextFormat("Arial", 20);
    ASSERT_FALSE(format.isNull());
    format.SetTextAlignment(t.align);
    format.SetParagraphAlignment(t.paragraph);
    // NoWrap keeps "Probe" on one line, so only the alignment moves the ink.
    format.SetWordWrapping(WhDrawing::WordWrapping::NoWrap);
    auto brush = c.g().CreateSolidColorBrush(srgb(0, 0, 0));
    c.g().DrawTextU("Probe", format, {0, 0, 200, 100}, brush);
    const Ink ink = inkOf(c, 200, 100);
    ASSERT_TRUE(ink.any()) << t.what;
    EXPECT_TRUE(t.check(ink)) << t.what << ": ink " << ink.left << "," << ink.top << " to "
                              << ink.right << "," << ink.bottom;
}

INSTANTIATE_TEST_SUITE_P(Alignments, CairoText, ::testing::ValuesIn(kTextCases));

TEST(CairoTextFormat, ExtentsAndMetricsAreSane) {
    CairoFactory* factory = new CairoFactory;
    factory->addRef();
    WhDrawing::Factory f(factory);
    auto format = f.CreateTextFormat("Arial", 20);
    const auto one = format.GetTextExtentU("M"), three = format.GetTextExtentU("MMM");
    EXPECT_GT(one.width, 5);
    // The same glyph three times must be three single advances within half a pixel. The extent
    // height does not depend on the text.
    EXPECT_NEAR(three.width, 3 * one.width, 0.5);
    EXPECT_EQ(one.height, three.height);
    const auto m = format.GetFontMetrics();
    EXPECT_GT(m.ascent, m.capHeight);
    EXPECT_GT(m.capHeight, m.xHeight);
    EXPECT_GT(m.xHeight, 0);
    EXPECT_GT(m.descent, 0);
    // Metric-compatible Arial: cap height about 0.716 of the size.
    EXPECT_NEAR(m.capHeight, 20 * 0.716, 0.6);
    // One line is as tall as ascent plus descent.
    EXPECT_NEAR(one.height, m.ascent + m.descent, 0.1);
    factory->release();
}

TEST(CairoTextFormat, NoWrapKeepsOneLine) {
    Canvas wrapped(60, 100), single(60, 100);
    for (auto* c : {&wrapped, &single}) {
        auto format = c->g().GetFactory().CreateTextFormat("Arial", 14);
        format.SetWordWrapping(c == &single ? WhDrawing::WordWrapping::NoWrap
                                            : WhDrawing::WordWrapping::Wrap);
        auto brush = c->g().CreateSolidColorBrush(srgb(0, 0, 0));
        // The text is far wider than 60 pixels, so wrapping breaks it into several lines while
        // NoWrap keeps one line that reaches the canvas's last column, 59.
        c->g().DrawTextU("one two three four", format, {0, 0, 60, 100}, brush);
    }
    const Ink a = inkOf(wrapped, 60, 100), b = inkOf(single, 60, 100);
    EXPECT_GT(a.bottom, b.bottom + 10); // several lines
    EXPECT_LT(b.bottom, 20);
    EXPECT_EQ(b.right, 59); // runs past the box
}

TEST(CairoTextFormat, ClipOptionKeepsTextInsideItsRectangle) {
    Canvas c(100, 40);
    auto format = c.g().GetFactory().CreateTextFormat("Arial", 20);
    format.SetWordWrapping(WhDrawing::WordWrapping::NoWrap);
    auto brush = c.g().CreateSolidColorBrush(srgb(0, 0, 0));
    // Eight W glyphs at size 20 run far past 30 pixels; the clip flag must stop the ink at the
    // box's right edge.
    c.g().DrawTextU("WWWWWWWW", format, {0, 0, 30, 40}, brush, DRAW_TEXT_OPTIONS_CLIP);
    const Ink ink = inkOf(c, 100, 40);
    ASSERT_TRUE(ink.any());
    EXPECT_LT(ink.right, 30);
}

TEST(CairoFactoryFamilies, ListsInstalledFamiliesInOrder) {
    CairoFactory* factory = new CairoFactory;
    const auto& all = wh_host::fontFamilies();
    EXPECT_NE(std::find(all.begin(), all.end(), "Liberation Sans"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "DejaVu Sans"), all.end());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    wh_sdk::MpString name;
    // A result of 0 means success; any other value is a refusal.
    EXPECT_EQ(factory->getFontFamilyName(0, &name), 0);
    EXPECT_EQ(name.str(), all.front());
    // all.size() is one past the last index, so both it and -1 lie out of range.
    EXPECT_NE(factory->getFontFamilyName(static_cast<wh::int32>(all.size()), &name), 0);
    EXPECT_NE(factory->getFontFamilyName(-1, &name), 0);
    EXPECT_NE(factory->getFontFamilyName(0, nullptr), 0);
    factory->release();
}

// Every character of a run in a fixed-pitch family that is not installed
// advances as far as every other; in a proportional one they do not.
TEST(CairoFactoryFamilies, FixedPitchFamiliesStayFixedPitch) {
    const auto& all = wh_host::fontFamilies();
    EXPECT_NE(std::find(all.begin(), all.end(), "Consolas"), all.end());
    Canvas c(10, 10);
    auto advance = [&](const char* family, const char* text) {
        auto format = c.g().GetFactory().CreateTextFormat(family, 20);
        format.SetWordWrapping(WhDrawing::WordWrapping::NoWrap);
        return format.GetTextExtentU(text).width;
    };
    for (const char* family : {"Consolas", "Courier New", "Lucida Console"}) {
        const float one = advance(family, "i");
        ASSERT_GT(one, 0) << family;
        for (const char* run : {"W", "m", ".", "0", "_"})
            EXPECT_FLOAT_EQ(advance(family, run), one) << family << " " << run;
        // Mixed glyphs in one run must also total five single advances.
        EXPECT_FLOAT_EQ(advance(family, "iW.m0"), 5 * one) << family;
    }
    // As a control, Arial must be proportional, so W is wider than 1.5 times i.
    EXPECT_GT(advance("Arial", "W"), 1.5f * advance("Arial", "i"));
}

// With a line spacing and a baseline, the first line's baseline lies that far
// below the top and each further line one spacing lower, whatever the face.
TEST(CairoTextFormat, LineSpacingAndBaselinePlaceTheRows) {
    for (const float baseline : {20.0f, 30.0f}) {
        Canvas c(100, 120);
        auto format = c.g().GetFactory().CreateTextFormat("Consolas", 16);
        format.SetLineSpacing(40, baseline);
        auto brush = c.g().CreateSolidColorBrush(srgb(0, 0, 0));
        c.g().DrawTextU("H", format, {0, 0, 100, 120}, brush);
        const Ink one = inkOf(c, 100, 120);
        ASSERT_TRUE(one.any());
        // H sits on the baseline, so its lowest inked row is baseline - 1; for a baseline of 20
        // that is row 19.
        EXPECT_NEAR(one.bottom + 1, baseline, 1) << baseline;

        Canvas two(100, 120);
        two.g().DrawTextU("H\nH", format, {0, 0, 100, 120}, brush);
        const Ink rows = inkOf(two, 100, 120);
        // The second H lies one spacing of 40 lower, so its bottom row for a baseline of 20 is 59.
        EXPECT_NEAR(rows.bottom + 1, baseline + 40, 1) << baseline;
    }
}

// A brush the host never made.
struct ForeignBrush final : IMpSolidColorBrush {
    // Every member is a stub. queryInterface and getFactory refuse, and addRef and release return
    // fixed counts without freeing, so the object can live on the stack.
    wh::int32 queryInterface(const wh::MpGuid&, void** o) override { return *o = nullptr, -2; }
    wh::int32 addRef() override { return 2; }
    wh::int32 release() override { return 1; }
    wh::int32 getFactory(IMpFactory**) override { return -2; }
    wh::int32 setColor(const MP1_COLOR*) override { return 0; }
};

// Every call in calls is made while the array is built, in order, before any check. Each must be
// answered nonzero, with its out pointer left null and the canvas left blank.
TEST(CairoRefusals, BadInputIsAnsweredNotFollowed) {
    Canvas c(16, 16);
    CairoDeviceContext* dc = c.context();
    IMpSolidColorBrush* brush = nullptr;
    const MP1_COLOR black{0, 0, 0, 1};
    ASSERT_EQ(dc->createSolidColorBrush(&black, &brush), 0);
    ForeignBrush foreign;
    const MP1_RECT r{0, 0, 4, 4};
    const float nan = std::nanf("");
    const MP1_RECT nanRect{0, 0, nan, 4};
    // The linear part is 1, 1, 1, 1, whose determinant is 1 * 1 - 1 * 1 = 0.
    const MP1_MATRIX_3X2 singular{1, 1, 1, 1, 0, 0};
    const MP1_MATRIX_3X2 infinite{1, 0, 0, 1, INFINITY, 0};
    // huge asks for a target 1e9 pixels wide, and negative for a width of -1.
    const MP1_SIZE huge{1e9f, 10}, negative{-1, 10};
    IMpBitmapRenderTarget* target = nullptr;
    IMpTextFormat* format = nullptr;
    IMpBitmap* bitmap = nullptr;
    IMpStrokeStyle* stroke = nullptr;
    // Zero-initialised properties. The call below passes 3 as the dash argument with a null list.
    const MP1_STROKE_STYLE_PROPERTIES plain{};

    struct Call {
        const char* what;
        wh::int32 result;
    };
    const Call calls[] = {
        {"foreign brush", dc->fillRectangle(&r, &foreign)},
        {"null brush", dc->fillRectangle(&r, nullptr)},
        {"null rectangle", dc->fillRectangle(nullptr, brush)},
        {"NaN rectangle", dc->fillRectangle(&nanRect, brush)},
        {"NaN line width", dc->drawLine({0, 0}, {4, 4}, brush, nan, nullptr)},
        {"negative line width", dc->drawLine({0, 0}, {4, 4}, brush, -2, nullptr)},
        {"foreign stroke style",
         dc->drawLine({0, 0}, {4, 4}, brush, 1, reinterpret_cast<IMpStrokeStyle*>(&foreign))},
        {"singular transform", dc->setTransform(&singular)},
        {"infinite transform", dc->setTransform(&infinite)},
        {"pop without push", dc->popClip()},
        {"huge offscreen target", dc->createOffscreenTarget(&huge, &target)},
        {"negative offscreen target", dc->createOffscreenTarget(&negative, &target)},
        {"text with a foreign format",
         dc->drawTextUtf8("x", 1, reinterpret_cast<IMpTextFormat*>(&foreign), &r, brush, 0)},
        {"text with a negative count", dc->drawTextUtf8("x", -1, nullptr, &r, brush, 0)},
        {"bitmap never made", dc->drawBitmap(reinterpret_cast<IMpBitmap*>(&foreign), &r, 1, 1, &r)},
        {"format without family",
         c.factory()->createTextFormat(nullptr, nullptr, 400, 0, 5, 12, nullptr, &format)},
        {"format of NaN size",
         c.factory()->createTextFormat("Arial", nullptr, 400, 0, 5, nan, nullptr, &format)},
        {"format of size 0",
         c.factory()->createTextFormat("Arial", nullptr, 400, 0, 5, 0, nullptr, &format)},
        {"missing image", c.factory()->loadImage("/nonexistent/none.png", &bitmap)},
        {"image that is no PNG", c.factory()->loadImage("/proc/self/status", &bitmap)},
        {"custom dashes without a list",
         c.factory()->createStrokeStyle(&plain, nullptr, 3, &stroke)},
    };
    for (const Call& call : calls) EXPECT_NE(call.result, 0) << call.what;
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(stroke, nullptr);
    EXPECT_FALSE(c.inked(1, 1));

    // The context still draws after all that.
    MP1_MATRIX_3X2 m{};
    // m starts all zero, so reading 1 in _11 shows getTransform filled it.
    dc->getTransform(&m);
    EXPECT_EQ(m._11, 1.0f);
    // The same rectangle with the context's own brush must now succeed and ink the pixel.
    EXPECT_EQ(dc->fillRectangle(&r, brush), 0);
    EXPECT_TRUE(c.inked(1, 1));

    // Invalid UTF-8 and embedded NULs are drawn with replacements.
    IMpTextFormat* good = nullptr;
    ASSERT_EQ(c.factory()->createTextFormat("Arial", nullptr, 400, 0, 5, 10, nullptr, &good), 0);
    const char bad[] = {'a', '\xff', '\0', '\xe2', '\x82'};
    // The explicit count of 5 means the embedded NUL does not end the text early.
    EXPECT_EQ(dc->drawTextUtf8(bad, 5, good, &r, brush, 0), 0);
    MP1_SIZE extent{};
    EXPECT_EQ(good->getTextExtent(bad, 5, &extent), 0);
    EXPECT_GT(extent.width, 0);
    good->release();

    // A released brush is no longer accepted.
    brush->release();
    EXPECT_NE(dc->fillRectangle(&r, brush), 0);
}

} // namespace
