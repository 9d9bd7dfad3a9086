// The MIDI monitor's display through the module file: exact call lists of
// its rows, colours and header, hostile row pitches, font sizes and logs,
// and Cairo renders checked by pixel probes (row colours, the header's half
// opacity, and columns that line up under the header).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui_control.h"
#include "mp_limits.h"

namespace {

using namespace tevra_test;

const std::wstring kId = L"Tevra-Midi Monitor";
const std::string kHeader = "  Ch   Msg Type      N/#   Val   Details";

// Log lines as the audio half writes them.
const std::string kNoteOn = "  01   Note ON      C# 3   100   (61)";
const std::string kClock = " Sys   Clock          F8";

// An opaque colour as recorded, at half its opacity.
std::string halved(const std::string& opaque) {
    const std::string end = ",1)";
    EXPECT_EQ(opaque.substr(opaque.size() - end.size()), end);
    return opaque.substr(0, opaque.size() - end.size()) + ",0.5)";
}

// The colours every case sets.
struct Palette {
    const char* pin;
    const char* hex;
    std::string recorded;
};
const Palette kPalette[] = {
    {"BackgroundColor", "102030", colour(0x10, 0x20, 0x30)},
    {"NoteColor", "00FF00", colour(0, 0xFF, 0)},
    {"AftertouchColor", "FF8000", colour(0xFF, 0x80, 0)},
    {"BenderColor", "0080FF", colour(0, 0x80, 0xFF)},
    {"ControlColor", "FF00FF", colour(0xFF, 0, 0xFF)},
    {"OtherColor", "C0C0C0", colour(0xC0, 0xC0, 0xC0)},
};
const std::string &kBackground = kPalette[0].recorded, &kNote = kPalette[1].recorded,
                  &kAftertouch = kPalette[2].recorded, &kBender = kPalette[3].recorded,
                  &kControl = kPalette[4].recorded, &kOther = kPalette[5].recorded;

std::string rect(float l, float t, float r, float b) { return wh_host::formatRect({l, t, r, b}); }

struct Layout {
    float w = 320, h = 100;
    std::vector<std::pair<std::string, std::string>> pins;
};

std::unique_ptr<Control> monitor(const Layout& s) {
    auto m = std::make_unique<Control>(kId);
    m->arrange(s.w, s.h);
    for (const Palette& p : kPalette) m->set(p.pin, p.hex);
    for (const auto& [name, value] : s.pins) m->set(name, value);
    return m;
}

// The calls of a pass with text: the clip, the format, the brush and the
// ground; then `rows`; then the clip removed.
std::vector<std::string> pass(const Layout& s, float fontSize,
                              const std::vector<std::string>& rows) {
    const std::string size = wh_host::formatFloat(fontSize);
    std::vector<std::string> calls = {
        "pushClip(" + rect(0, 0, s.w, s.h) + ")",
        "createTextFormat(\"Consolas\",400,0,5," + size + ")",
        "createSolidColorBrush(" + kBackground + ")",
        "fillRectangle(" + rect(0, 0, s.w, s.h) + ",solid" + kBackground + ")",
    };
    calls.insert(calls.end(), rows.begin(), rows.end());
    calls.push_back("popClip()");
    return calls;
}

std::string format(float lineHeight = 14, float fontSize = 12) {
    return "format(\"Consolas\",400,0,5," + wh_host::formatFloat(fontSize) +
           " align 0 paragraph 0 wrap 1 spacing " + wh_host::formatFloat(lineHeight) + ")";
}

std::string text(const std::string& t, const std::string& r, const std::string& brush,
                 const std::string& f = format()) {
    return "drawTextUtf8(\"" + t + "\"," + f + "," + r + ",solid" + brush + ",0)";
}

std::string header(const Layout& s, const std::string& brush = halved(kOther)) {
    return text(kHeader, rect(0, 0, s.w, s.h), brush);
}

// Row k of a pass at the default pitch of 14.
std::string row(const Layout& s, int k, const std::string& t, const std::string& brush) {
    return text(t, rect(0, 14.0f * k, s.w, 14.0f * (k + 1)), brush);
}

struct RecordCase {
    const char* name;
    std::string lines, types;
    bool showHeader;
    std::vector<std::string> (*rows)(const Layout&);
    float h = 100;
};

TEST(MidiMonitorDrawing, RowsColoursAndHeaderAreExact) {
    const RecordCase cases[] = {
        {"empty log: the header alone", "", "", true,
         [](const Layout& s) { return std::vector<std::string>{header(s)}; }},
        {"empty log without a header: the ground alone", "", "", false,
         [](const Layout&) { return std::vector<std::string>{}; }},
        {"the log as the audio half starts it", "Sound ON,", "Other,", true,
         [](const Layout& s) {
             return std::vector<std::string>{header(s), row(s, 1, "  Sound ON", kOther)};
         }},
        // System lines get one blank back, every other line two; each type
        // its colour.
        {"every type",
         kNoteOn +
             ",  02   Aftertouch   C# 3    40   (61),  03   Pitch Bender        0   "
             "(0.0000),  04   Controller      7   100   (Volume)," +
             kClock + ",  05   Prog Change           1,",
         "Note,Aftertouch,Bender,Control,System,Other,", true,
         [](const Layout& s) {
             return std::vector<std::string>{
                 header(s),
                 row(s, 1, kNoteOn, kNote),
                 row(s, 2, "  02   Aftertouch   C# 3    40   (61)", kAftertouch),
                 row(s, 3, "  03   Pitch Bender        0   (0.0000)", kBender),
                 row(s, 4, "  04   Controller      7   100   (Volume)", kControl),
                 row(s, 5, kClock, kOther),
                 row(s, 6, "  05   Prog Change           1", kOther)};
         }},
        {"without a header the first line stands in the first row", "Sound ON,", "Other,", false,
         [](const Layout& s) { return std::vector<std::string>{row(s, 0, "  Sound ON", kOther)}; }},
        // An unlisted type keeps the colour of the row above.
        {"an unlisted type after a note", "a,b,c,", "Note,Weird,Control,", true,
         [](const Layout& s) {
             return std::vector<std::string>{header(s), row(s, 1, "  a", kNote),
                                             row(s, 2, "  b", kNote), row(s, 3, "  c", kControl)};
         }},
        {"an unlisted first type takes the header's colour", "a,b,", "note,Bender,", true,
         [](const Layout& s) {
             return std::vector<std::string>{header(s), row(s, 1, "  a", halved(kOther)),
                                             row(s, 2, "  b", kBender)};
         }},
        {"an unlisted first type without a header: the ground's colour", "a,", "Sys,", false,
         [](const Layout& s) { return std::vector<std::string>{row(s, 0, "  a", kBackground)}; }},
        // The two pins are set one after the other: the lines past the
        // types are drawn as of an unlisted type.
        {"fewer types than lines", "a,b,c,", "Control,", true,
         [](const Layout& s) {
             return std::vector<std::string>{header(s), row(s, 1, "  a", kControl),
                                             row(s, 2, "  b", kControl),
                                             row(s, 3, "  c", kControl)};
         }},
        {"no types at all", "a,", "", false,
         [](const Layout& s) { return std::vector<std::string>{row(s, 0, "  a", kBackground)}; }},
        // 50 pixels: the header and three rows start inside; the newest
        // lines are the ones cut off.
        {"more lines than fit", "1,2,3,4,5,", "Note,Note,Note,Note,Note,", true,
         [](const Layout& s) {
             return std::vector<std::string>{header(s), row(s, 1, "  1", kNote),
                                             row(s, 2, "  2", kNote), row(s, 3, "  3", kNote)};
         },
         50},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layout s;
        s.h = c.h;
        s.pins = {{"Lines", c.lines},
                  {"LineTypes", c.types},
                  {"ShowHeader", c.showHeader ? "true" : "false"}};
        auto m = monitor(s);
        EXPECT_EQ(m->record(), pass(s, 12, c.rows(s)));
    }
}

TEST(MidiMonitorDrawing, HeaderHalvesTheAlphaOfTheOtherColour) {
    Layout s;
    s.pins = {{"OtherColor", "80C0C0C0"}, {"Lines", "x,"}, {"LineTypes", "Other,"}};
    auto m = monitor(s);
    const std::string other = colour(0xC0, 0xC0, 0xC0, 0x80),
                      faint = colour(0xC0, 0xC0, 0xC0, 0x40);
    EXPECT_EQ(m->record(), pass(s, 12, {header(s, faint), row(s, 1, "  x", other)}));
}

TEST(MidiMonitorDrawing, EveryPinAsksForOneRedraw) {
    const std::pair<const char*, const char*> pins[] = {
        {"Lines", "a,"},           {"LineTypes", "Note,"},
        {"ShowHeader", "false"},   {"LineHeight", "20"},
        {"FontSize", "10"},        {"BackgroundColor", "000000"},
        {"NoteColor", "FF0000"},   {"AftertouchColor", "FF0000"},
        {"BenderColor", "FF0000"}, {"ControlColor", "FF0000"},
        {"OtherColor", "FF0000"}};
    for (const auto& [name, value] : pins) {
        Control m(kId);
        m.arrange(100, 100);
        m.host->graphics()->clearRequests();
        m.set(name, value);
        const auto& redraws = m.host->graphics()->redraws();
        ASSERT_EQ(redraws.size(), 1u) << name;
        EXPECT_FALSE(redraws[0].has_value()) << name << ": the whole object";
    }
}

struct HostileCase {
    const char* name;
    std::string lineHeight, fontSize;
    bool header;
    std::string lines;
    // The rows drawn after the ground, in the pass's own format; none when
    // the pins make no format.
    std::vector<std::string> (*rows)(const Layout&, const std::string& format);
    bool textFormat = true;
};

TEST(MidiMonitorDrawing, HostilePitchesSizesAndLogsStayBounded) {
    auto none = [](const Layout&, const std::string&) { return std::vector<std::string>{}; };
    const HostileCase cases[] = {
        // A pitch or size that makes no format: the ground alone.
        {"NaN pitch", "nan", "12", true, "a,b,", none, false},
        {"zero pitch", "0", "12", true, "a,b,", none, false},
        {"negative pitch", "-14", "12", true, "a,b,", none, false},
        {"infinite pitch", "inf", "12", true, "a,b,", none, false},
        {"NaN size", "14", "nan", true, "a,b,", none, false},
        {"zero size", "14", "0", true, "a,b,", none, false},
        {"negative size", "14", "-12", true, "a,b,", none, false},
        {"huge size", "14", "100000", true, "a,b,", none, false},
        {"infinite size", "14", "inf", true, "a,b,", none, false},
        // A huge pitch: the first row fills the object, the next starts
        // below it.
        {"huge pitch with a header", "1e30", "12", true, "a,b,",
         [](const Layout& s, const std::string& f) {
             return std::vector<std::string>{
                 text(kHeader, rect(0, 0, s.w, s.h), halved(kOther), f)};
         }},
        {"huge pitch without a header", "3e38", "12", false, "a,b,",
         [](const Layout& s, const std::string& f) {
             return std::vector<std::string>{text("  a", rect(0, 0, s.w, 3e38f), kBackground, f)};
         }},
        // A list of two billion entries: only the rows that start inside
        // the object are walked and drawn (100 / 14: rows 1 to 7).
        {"two billion lines", "14", "12", true, "range 0,2000000000",
         [](const Layout& s, const std::string& f) {
             std::vector<std::string> v{text(kHeader, rect(0, 0, s.w, s.h), halved(kOther), f)};
             for (int k = 1; k * 14 < 100; ++k)
                 v.push_back(text("  " + std::to_string(k - 1),
                                  rect(0, 14.0f * k, s.w, 14.0f * (k + 1)), halved(kOther), f));
             return v;
         }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Layout s;
        s.pins = {{"LineHeight", c.lineHeight},
                  {"FontSize", c.fontSize},
                  {"ShowHeader", c.header ? "true" : "false"},
                  {"Lines", c.lines},
                  {"LineTypes", ""}};
        auto m = monitor(s);
        const wh_host::CallList calls = m->record();
        if (!c.textFormat) {
            EXPECT_EQ(calls, (std::vector<std::string>{"pushClip(" + rect(0, 0, s.w, s.h) + ")",
                                                       "createSolidColorBrush(" + kBackground + ")",
                                                       "fillRectangle(" + rect(0, 0, s.w, s.h) +
                                                           ",solid" + kBackground + ")",
                                                       "popClip()"}));
            continue;
        }
        const std::string f = format(std::stof(c.lineHeight), std::stof(c.fontSize));
        EXPECT_EQ(calls, pass(s, std::stof(c.fontSize), c.rows(s, f)));
    }
}

// A pitch of almost nothing puts every line inside the object: the pass
// stops at as many rows as a surface has pixel rows.
TEST(MidiMonitorDrawing, TinyPitchDrawsNoMoreRowsThanASurfaceHas) {
    Layout s;
    s.pins = {{"LineHeight", "1e-30"}, {"Lines", "range 0,2000000000"}, {"LineTypes", ""}};
    auto m = monitor(s);
    const wh_host::CallList calls = m->record();
    const auto rows = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("drawTextUtf8(", 0) == 0;
    });
    EXPECT_GT(rows, 1000);
    EXPECT_LE(rows, wh::kMaxBitmapSide);
    EXPECT_EQ(calls.back(), "popClip()");
}

// The columns' left edges: the x at which each run of ink starts after a
// gap of at least `gap` blank pixel columns, within rows y0 to y1.
std::vector<int> columnStarts(const Pixels& p, int y0, int y1, const Rgb& ground, int gap) {
    std::vector<int> starts;
    int blank = gap;
    for (int x = 0; x < p.width(); ++x) {
        bool inked = false;
        for (int y = y0; y < y1 && !inked; ++y) inked = !p.at(x, y).near(ground, 24);
        if (inked && blank >= gap) starts.push_back(x);
        blank = inked ? 0 : blank + 1;
    }
    return starts;
}

TEST(MidiMonitorRender, RowsShowInTheirColoursAndLineUpUnderTheHeader) {
    // Pure colours on black: every inked pixel of a row is a shade of its
    // row's colour, whatever the anti-aliasing.
    Control m(kId);
    m.arrange(480, 120);
    m.set("BackgroundColor", "000000");
    m.set("OtherColor", "FFFFFF");
    m.set("NoteColor", "00FF00");
    m.set("ControlColor", "FF0000");
    m.set("FontSize", "16");
    m.set("LineHeight", "20");
    m.set("Lines", kNoteOn + ",  04   Controller      7   100   (Volume)," + kClock + ",");
    m.set("LineTypes", "Note,Control,System,");
    const auto p = m.render();

    struct Band {
        const char* name;
        int top;
        Rgb colour;
        int brightest; // of the colour's channels: the header is half opaque
    };
    const Band bands[] = {{"header", 0, {255, 255, 255}, 128},
                          {"note", 20, {0, 255, 0}, 255},
                          {"control", 40, {255, 0, 0}, 255},
                          {"system", 60, {255, 255, 255}, 255}};
    for (const Band& b : bands) {
        SCOPED_TRACE(b.name);
        int inked = 0, brightest = 0;
        for (int y = b.top; y < b.top + 20; ++y)
            for (int x = 0; x < 480; ++x) {
                const Rgb c = p->at(x, y);
                const int most = std::max({c.r, c.g, c.b});
                if (most == 0) continue;
                ++inked;
                brightest = std::max(brightest, most);
                // A channel the colour lacks stays dark.
                const bool shade = (b.colour.r || c.r <= 2) && (b.colour.g || c.g <= 2) &&
                                   (b.colour.b || c.b <= 2);
                EXPECT_TRUE(shade) << x << "," << y << ": " << c.r << "," << c.g << "," << c.b;
            }
        EXPECT_GT(inked, 50);
        EXPECT_NEAR(brightest, b.brightest, 8);
    }
    // Nothing below the last row, nothing right of the longest text.
    for (int y = 80; y < 120; y += 5) EXPECT_TRUE(p->at(200, y).near({0, 0, 0}, 0)) << y;
    for (int y = 0; y < 80; y += 3) EXPECT_TRUE(p->at(470, y).near({0, 0, 0}, 0)) << y;

    // Fields separated by runs of blanks start where the header's do: in a
    // fixed-pitch face a column is the same x in every row. The gap
    // threshold (well over one character cell, under two) keeps the words of
    // "Msg Type" and "Note ON" together.
    const int gap = 16;
    const std::vector<int> head = columnStarts(*p, 0, 20, {0, 0, 0}, gap);
    const std::vector<int> note = columnStarts(*p, 20, 40, {0, 0, 0}, gap);
    const std::vector<int> sys = columnStarts(*p, 60, 80, {0, 0, 0}, gap);
    // Ch, Msg Type, N/#, Val, Details; 01, Note ON, C# 3, 100, (61).
    ASSERT_EQ(head.size(), 5u);
    ASSERT_EQ(note.size(), 5u);
    for (size_t k : {0u, 1u, 3u, 4u}) EXPECT_NEAR(note[k], head[k], 2) << k;
    // "C# 3" starts one character before "N/#".
    EXPECT_LT(note[2], head[2]);
    // Sys and Clock: Clock under Msg Type.
    ASSERT_EQ(sys.size(), 3u); // Sys, Clock, F8
    EXPECT_NEAR(sys[1], head[1], 2);
    EXPECT_LT(sys[0], head[0]);
}

} // namespace
