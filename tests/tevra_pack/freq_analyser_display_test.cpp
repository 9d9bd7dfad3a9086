// The spectrum analyser's display through the built module file: its grids
// and labels from the recorded calls, the curve's levels and hold, when the
// background is drawn again, spectra and pins that cannot be drawn, and a
// Cairo render of a 1 kHz sine checked by pixel probes; then the same sine
// from a file through wh-host render, its audio half and the display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gui_control.h"
#include "program_run.h"
#include "scratch_dir.h"
#include "wav_files.h"

namespace {

using namespace tevra_test;
namespace fs = std::filesystem;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A spectrum blob: the power values, then the rate.
std::vector<std::uint8_t> blobOf(const std::vector<float>& powers, float rate) {
    std::vector<std::uint8_t> bytes((powers.size() + 1) * 4);
    if (!powers.empty()) std::memcpy(bytes.data(), powers.data(), powers.size() * 4);
    std::memcpy(bytes.data() + powers.size() * 4, &rate, 4);
    return bytes;
}

// The blob of a block of n samples of a full-scale sine at `hz`, windowed with
// the periodic Hann window and transformed by a plain double DFT: power of
// bins 1 to n/2 - 1, the DC term halved and squared, then the rate.
std::vector<std::uint8_t> sineBlob(double hz, float rate, int n) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double w = std::sin(i * M_PI / n);
        x[size_t(i)] = w * w * std::sin(2 * M_PI * hz * i / rate);
    }
    std::vector<float> power(static_cast<size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            re += x[size_t(i)] * std::cos(2 * M_PI * k * i / n);
            im -= x[size_t(i)] * std::sin(2 * M_PI * k * i / n);
        }
        power[size_t(k)] = float(k == 0 ? 0.25 * re * re : re * re + im * im);
    }
    return blobOf(power, rate);
}

struct Line {
    float x1, y1, x2, y2;
    bool labelColoured;
};
struct Label {
    std::string text;
    float left, top, right, bottom;
};
struct Point {
    float x, y;
};

// The display with its pins set as a test states them: 20 Hz to 20 kHz,
// 0 to -60 dB in steps of 10, labels on every side, known colours.
struct Display : Control {
    explicit Display(float w = 600, float h = 300) : Control(L"Tevra-FreqAnalyser") {
        set("TopFrequency", "20000");
        set("BottomFrequency", "20");
        levels("0", "-60", "10");
        set("Slope", "0");
        set("Decay", "-1");
        set("GridColor", "404040");
        set("LabelColor", "C0C0C0");
        for (const char* p : {"FrequencyLabelsTop", "FrequencyLabelsBottom", "DbLabelsLeft",
                              "DbLabelsRight", "HighlightMajorLines"})
            set(p, "true");
        arrange(w, h);
    }
    void levels(const char* topDb, const char* bottomDb, const char* step) {
        set("TopDb", topDb);
        set("BottomDb", bottomDb);
        set("DbStep", step);
    }
    void spectrum(const std::vector<std::uint8_t>& blob) { module->setBlob(pin("Spectrum"), blob); }
};

const std::string kLabelBrush = "solid" + colour(192, 192, 192);

// The grid lines and labels that a pass drew into its background.
struct Background {
    std::vector<Line> levels, frequencies;
    std::vector<Label> labels;
    explicit Background(const wh_host::CallList& calls) {
        for (const std::string& c : calls) {
            Line l{};
            int brushAt = 0;
            if (std::sscanf(c.c_str(), "offscreen%*d: drawLine((%f,%f),(%f,%f),%n", &l.x1, &l.y1,
                            &l.x2, &l.y2, &brushAt) == 4 &&
                brushAt > 0) {
                const size_t close = c.find(')', size_t(brushAt));
                l.labelColoured =
                    c.substr(size_t(brushAt), close + 1 - size_t(brushAt)) == kLabelBrush;
                (l.x1 == l.x2 ? frequencies : levels).push_back(l);
                continue;
            }
            const size_t text = c.find(": drawTextUtf8(\"");
            if (text == std::string::npos) continue;
            Label t;
            const size_t from = text + 16, to = c.find('"', from);
            t.text = c.substr(from, to - from);
            const size_t rect = c.find("),(", to);
            std::sscanf(c.c_str() + rect + 3, "%f,%f,%f,%f", &t.left, &t.top, &t.right, &t.bottom);
            labels.push_back(t);
        }
    }
    // The labels standing in a band of the picture, in drawing order.
    std::vector<Label> labelsWhere(bool (*in)(const Label&)) const {
        std::vector<Label> v;
        for (const Label& l : labels)
            if (in(l)) v.push_back(l);
        return v;
    }
};

// The points of the outline: the hollow figure of the second geometry drawn.
std::vector<Point> outlineOf(const wh_host::CallList& calls) {
    for (const std::string& c : calls) {
        const std::string start = "drawGeometry(geometry(hollow";
        if (c.rfind(start, 0) != 0) continue;
        std::vector<Point> points;
        const char* at = c.c_str() + start.size();
        while (*at == '(') {
            char* end = nullptr;
            Point p{};
            p.x = std::strtof(at + 1, &end);
            p.y = std::strtof(end + 1, &end);
            points.push_back(p);
            at = end + 1; // past ')'
        }
        return points;
    }
    return {};
}

bool has(const wh_host::CallList& calls, const std::string& prefix) {
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) return true;
    return false;
}

double snapped(double p) { return std::floor(p + 0.25) + 0.25; }

// Where the display puts a frequency, for fMax and fMin on a width.
double xOf(double f, double fMax, double fMin, double w) {
    const double o = std::log2(fMax / fMin);
    return (std::log2(f / fMax) + o) * (w - 48) / o + 24;
}

TEST(FreqAnalyserDisplay, FrequencyGridFrom20kDownTo20Hz) {
    Display d;
    const Background b(d.record());
    std::vector<double> want;
    for (double f : {20000.0, 10000.0}) want.push_back(f);
    for (double decade : {1000.0, 100.0, 10.0})
        for (int m = 9; m >= 1; --m)
            if (m * decade >= 20) want.push_back(m * decade);
    ASSERT_EQ(b.frequencies.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i]);
        const Line& l = b.frequencies[i];
        EXPECT_FLOAT_EQ(l.x1, float(snapped(xOf(want[i], 20000, 20, 600))));
        EXPECT_EQ(l.x1, l.x2);
        EXPECT_EQ(l.y1, 16);
        EXPECT_EQ(l.y2, 284);
        const bool major = want[i] == 10000 || want[i] == 1000 || want[i] == 100;
        EXPECT_EQ(l.labelColoured, major);
    }
    EXPECT_FLOAT_EQ(b.frequencies.front().x1, 576.25f) << "20 kHz on the plot's right edge";
    EXPECT_FLOAT_EQ(b.frequencies.back().x1, 24.25f) << "20 Hz on its left edge";

    // Labels in pairs, top then bottom, from the right; each keeps clear of
    // the last one placed and every line whose label would not is bare.
    const auto top = b.labelsWhere([](const Label& l) { return l.top == 0; });
    const auto bottom = b.labelsWhere([](const Label& l) { return l.bottom == 300; });
    ASSERT_EQ(top.size(), bottom.size());
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(top.front().text, "20k");
    EXPECT_EQ(top.back().text, "20");
    std::vector<std::string> texts;
    for (size_t i = 0; i < top.size(); ++i) {
        texts.push_back(top[i].text);
        EXPECT_EQ(top[i].text, bottom[i].text);
        EXPECT_EQ(top[i].bottom, 16);
        EXPECT_EQ(bottom[i].top, 284);
        if (i > 0) {
            const float previousWidth = top[i - 1].right - top[i - 1].left;
            const float previousX = (top[i - 1].left + top[i - 1].right) / 2;
            EXPECT_LT(top[i].right, previousX - 2 * previousWidth / 3) << top[i].text;
        }
    }
    for (const char* shown : {"10k", "1k", "100"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << shown;
    for (const char* crowded : {"9k", "900", "90"})
        EXPECT_EQ(std::find(texts.begin(), texts.end(), crowded), texts.end()) << crowded;
}

TEST(FreqAnalyserDisplay, LevelGridAndItsLabels) {
    struct Case {
        const char* what;
        const char *topDb, *bottomDb, *step;
        float h;
        std::vector<std::string> lines; // the level of each line, from the top
    };
    const Case cases[] = {
        {"0 to -60 in tens",
         "0",
         "-60",
         "10",
         300,
         {"0", "-10", "-20", "-30", "-40", "-50", "-60"}},
        {"a step beyond the range", "5", "-60", "40", 300, {"5", "-35"}},
        {"equal levels scale as 6 dB apart",
         "0",
         "0",
         "1",
         92,
         {"0", "-1", "-2", "-3", "-4", "-5", "-6"}},
        {"tight lines: labels left out", "0", "-60", "2", 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display d(600, c.h);
        d.levels(c.topDb, c.bottomDb, c.step);
        const Background b(d.record());
        const double top = std::stod(c.topDb), step = std::stod(c.step);
        const double p = (c.h - 32) / std::max(top - std::stod(c.bottomDb), 6.0);
        const float labelHeight =
            b.labels.empty() ? 0 : b.labels.front().bottom - b.labels.front().top;
        ASSERT_GT(labelHeight, 5);
        if (!c.lines.empty()) {
            ASSERT_EQ(b.levels.size(), c.lines.size());
        }
        double yLabel = -12;
        size_t labelAt = 0;
        for (size_t k = 0; k < b.levels.size(); ++k) {
            const Line& l = b.levels[k];
            const double y = snapped(k * step * p + 16);
            EXPECT_FLOAT_EQ(l.y1, float(y)) << k;
            EXPECT_EQ(l.x1, 24);
            EXPECT_EQ(l.x2, 576);
            EXPECT_LT(y, c.h - labelHeight);
            EXPECT_EQ(l.labelColoured, top - k * step == 0) << "the 0 dB line is highlighted";
            if (y <= yLabel + 1.2 * labelHeight) continue; // too close: a bare line
            yLabel = y;
            // The left label, then the right one, centred on the line.
            ASSERT_LT(labelAt + 1, b.labels.size());
            const Label& left = b.labels[labelAt];
            const Label& right = b.labels[labelAt + 1];
            const std::string level = std::to_string(std::int64_t(top - k * step));
            if (!c.lines.empty()) {
                EXPECT_EQ(level, c.lines[k]);
            }
            EXPECT_EQ(left.text, level);
            EXPECT_EQ(right.text, level);
            EXPECT_EQ(left.left, 0);
            EXPECT_EQ(left.right, 18);
            EXPECT_EQ(right.left, 576);
            EXPECT_EQ(right.right, 594);
            EXPECT_FLOAT_EQ((left.top + left.bottom) / 2, float(y));
            labelAt += 2;
        }
        // Past the level labels come only frequency labels.
        for (size_t i = labelAt; i < b.labels.size(); ++i)
            EXPECT_TRUE(b.labels[i].top == 0 || b.labels[i].bottom == c.h) << b.labels[i].text;
        if (c.lines.empty()) {
            EXPECT_GT(b.levels.size(), labelAt / 2 + 1) << "some lines without labels";
        }
    }
}

TEST(FreqAnalyserDisplay, TopFrequencyIsKeptBetween47HzAndHalfTheRate) {
    struct Case {
        const char* what;
        const char *top, *bottom;
        float rate;
        double fMax, fMin, firstLine;
    };
    const Case cases[] = {
        {"0 shows up to 47 Hz", "0", "20", 48000, 47, 20, 40},
        {"above half the rate: cut to it", "30000", "20", 48000, 24000, 20, 20000},
        {"bottom 0 is 1 Hz", "20000", "0", 48000, 20000, 1, 20000},
        {"bottom not below top: top - 1", "1000", "5000", 48000, 1000, 999, 1000},
        {"a low rate", "20000", "20", 8000, 4000, 20, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        d.set("TopFrequency", c.top);
        d.set("BottomFrequency", c.bottom);
        d.spectrum(blobOf(std::vector<float>(1024, 1.0f), c.rate));
        const Background b(d.record());
        ASSERT_FALSE(b.frequencies.empty());
        EXPECT_FLOAT_EQ(b.frequencies.front().x1,
                        float(snapped(xOf(c.firstLine, c.fMax, c.fMin, 600))));
        EXPECT_GT(b.frequencies.back().x1, 24);
        EXPECT_LT(snapped(xOf(c.fMin, c.fMax, c.fMin, 600)) - 1, b.frequencies.back().x1);
    }
}

TEST(FreqAnalyserDisplay, BackgroundIsDrawnAgainOnlyWhenWhatItShowsChanges) {
    Display d;
    std::vector<float> flat(1024, 1.0f);
    auto calls = d.record();
    EXPECT_TRUE(has(calls, "createOffscreenTarget(600,300)"));
    EXPECT_TRUE(has(calls, "drawBitmap(bitmap(600x300),(0,0,600,300),1,1,(0,0,600,300))"));
    EXPECT_FALSE(has(calls, "pushClip")) << "an empty blob: the background alone";

    struct Step {
        const char* what;
        std::vector<std::uint8_t> blob; // empty: a pin instead
        const char *pin, *value;
        bool background;
    };
    const Step steps[] = {
        {"a spectrum at 44100 Hz: the empty blob's background", blobOf(flat, 44100), "", "", false},
        {"a new spectrum at the same rate", blobOf(std::vector<float>(1024, 2.0f), 44100), "", "",
         false},
        {"another rate", blobOf(flat, 48000), "", "", true},
        {"no change", {}, "", "", false},
        {"a grid pin", {}, "DbStep", "6", true},
        {"a curve colour", {}, "LineColor", "00FF00", false},
        {"the rate again", blobOf(flat, 96000), "", "", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.blob.empty()) d.spectrum(s.blob);
        if (*s.pin) d.set(s.pin, s.value);
        calls = d.record();
        EXPECT_EQ(has(calls, "createOffscreenTarget"), s.background);
        EXPECT_TRUE(has(calls, "drawBitmap(bitmap(600x300)"));
        EXPECT_TRUE(has(calls, "pushClip((24,16,576,284))"));
    }
    // A new layout drops the background and the curve.
    WhDrawing_API::MP1_SIZE desired{};
    d.gfx->measure({10, 10}, &desired);
    EXPECT_EQ(desired.width, 56);
    EXPECT_EQ(desired.height, 40);
    calls = d.record();
    EXPECT_TRUE(has(calls, "createOffscreenTarget"));
    EXPECT_TRUE(has(calls, "createPathGeometry"));
    calls = d.record();
    EXPECT_FALSE(has(calls, "createPathGeometry")) << "a redraw keeps the curve";
}

// The y at which the display draws a level on a plot of height h over
// 0 to -60 dB.
float yAt(double level, float h) { return float((0 - level) * (h - 32) / 60 + 16 + 0.5); }

TEST(FreqAnalyserDisplay, CurveLevelsAndTilt) {
    const int n = 2048;                          // 1024 power values
    const double fullScale = double(n) * n / 16; // a full-scale sine on one bin
    const double g = 20 * std::log10(4.0 / n);
    struct Case {
        const char* what;
        float power;
        const char* slope;
    };
    const Case cases[] = {
        {"a full-scale sine's power reads 0 dB", float(fullScale), "0"},
        {"a thousandth of it -30 dB", float(fullScale / 1000), "0"},
        {"no power lies on the bottom", 0, "0"},
        {"a tilt turns about the middle", float(fullScale / 1000), "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        d.set("Slope", c.slope);
        d.spectrum(blobOf(std::vector<float>(n / 2, c.power), 48000));
        const auto points = outlineOf(d.record());
        // fMax 20000 of 24000: binMax = 1024 * 20000 * 2 / 48000 = 853.
        // The figure begins on the left edge at bin 1's level, then has
        // bins 1 to 852 and the right edge.
        ASSERT_EQ(points.size(), 854u);
        EXPECT_EQ(points[0].x, 24);
        EXPECT_EQ(points[0].y, points[1].y);
        const double o = std::log2(20000.0 / 20);
        const double slope = std::stod(c.slope);
        for (size_t i = 1; i < points.size() - 1; ++i) {
            const double k = double(i), t = std::log2(k / 853);
            const double level =
                c.power > 0 ? 10 * std::log10(double(c.power)) + g + slope * (t + o / 2) : -1e9;
            const float want = std::min(yAt(level, 300), 284.5f);
            EXPECT_NEAR(points[i].y, want, 1e-3) << "bin " << k;
            EXPECT_NEAR(points[i].x, std::max(24.0, (o + t) * 552 / o + 24), 1e-3);
        }
        EXPECT_EQ(points.back().x, 576);
        EXPECT_EQ(points.back().y, points[points.size() - 2].y);
    }
}

TEST(FreqAnalyserDisplay, HoldKeepsOrLetsFallThePeaks) {
    const float h = 300;
    const double pixelsPerDb = (h - 32) / 60;
    const float full = 2048.0f * 2048 / 16;
    auto level = [](const std::vector<Point>& p) { return p[100].y; }; // bin 100
    struct Case {
        const char* decay;
        // The y of bin 101 after a 0 dB spectrum, then each -40 dB one.
        double fallPerSpectrum; // pixels; < 0: no hold
    };
    const Case cases[] = {{"0", 0}, {"1", pixelsPerDb}, {"-1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Decay ") + c.decay);
        Display d(600, h);
        d.set("Decay", c.decay);
        d.spectrum(blobOf(std::vector<float>(1024, full), 48000));
        const float peak = level(outlineOf(d.record()));
        EXPECT_NEAR(peak, yAt(0, h), 1e-3);
        const float low = yAt(-40, h);
        for (int spectrum = 1; spectrum <= 3; ++spectrum) {
            d.spectrum(blobOf(std::vector<float>(1024, full / 10000), 48000));
            const float y = level(outlineOf(d.record()));
            if (c.fallPerSpectrum < 0)
                EXPECT_NEAR(y, low, 1e-3) << "no hold: the spectrum as it comes";
            else
                EXPECT_NEAR(y, std::min<double>(peak + spectrum * c.fallPerSpectrum, low), 1e-3)
                    << spectrum;
        }
        // A redraw without a new spectrum does not move the hold.
        EXPECT_EQ(level(outlineOf(d.record())), level(outlineOf(d.record())));
    }
}

TEST(FreqAnalyserDisplay, SpectraThatCannotBeDrawnShowTheBackground) {
    const std::vector<float> flat(1024, 1.0f);
    auto sized = [](size_t bytes) {
        std::vector<std::uint8_t> b(bytes, 0);
        const float rate = 48000;
        if (bytes >= 4) std::memcpy(b.data() + (bytes / 4 - 1) * 4, &rate, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> blob;
        bool curve;
    };
    const Case cases[] = {
        {"1 byte", sized(1), false},
        {"4 bytes: a rate alone", sized(4), false},
        {"7 bytes", sized(7), false},
        {"8 bytes: one bin below no top", sized(8), true},
        {"a size that is no multiple of 4", sized(4098), true},
        {"rate 0", blobOf(flat, 0), false},
        {"rate -1", blobOf(flat, -1), false},
        {"rate 3.9: half of it floored is 1 Hz", blobOf(flat, 3.9f), false},
        {"rate NaN", blobOf(flat, kNaN), false},
        {"rate infinite", blobOf(flat, kInf), false},
        {"rate 1e30", blobOf(flat, 1e30f), false},
        {"rate 4: the lowest drawn", blobOf(flat, 4), true},
        {"rate 2^24: the highest drawn", blobOf(flat, 16777216), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        d.spectrum(blobOf(flat, 96000));
        d.record();
        d.spectrum(c.blob);
        const auto calls = d.record();
        EXPECT_TRUE(has(calls, "drawBitmap(bitmap(600x300)"));
        EXPECT_EQ(has(calls, "pushClip"), c.curve);
        if (!c.curve) {
            // The background of the empty blob: 20 kHz at 44100 Hz.
            EXPECT_TRUE(has(calls, "createOffscreenTarget"));
            const Background b(calls);
            ASSERT_FALSE(b.frequencies.empty());
            EXPECT_FLOAT_EQ(b.frequencies.front().x1, 576.25f);
        }
    }
}

TEST(FreqAnalyserDisplay, ValuesThatAreNoPowerDrawOnTheBottom) {
    std::vector<float> powers(1024, 2048.0f * 2048 / 16);
    powers[9] = kNaN;
    powers[19] = -1;
    powers[29] = kInf;
    powers[39] = 0;
    powers[49] = 1e38f;
    for (const char* decay : {"-1", "0", "nan"}) {
        SCOPED_TRACE(std::string("Decay ") + decay);
        Display d;
        d.set("Decay", decay);
        d.set("Slope", "1e38");
        d.spectrum(blobOf(powers, 48000));
        const auto points = outlineOf(d.record());
        ASSERT_EQ(points.size(), 854u) << "every point finite";
        for (const Point& p : points) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_LE(p.y, 284.5f);
            EXPECT_GE(p.y, 16 - 100000);
        }
        d.set("Slope", "0");
        const auto flat = outlineOf(d.record());
        for (int bin : {10, 20, 40}) EXPECT_EQ(flat[size_t(bin)].y, 284.5f) << bin;
    }
}

TEST(FreqAnalyserDisplay, PinsThatWouldNeverEndTheLevelGrid) {
    struct Case {
        const char* what;
        const char *topDb, *bottomDb, *step;
        float h;
        std::vector<std::string> labels; // the left level labels; empty: no lines at all
        bool capped;
    };
    const Case cases[] = {
        {"step 0", "0", "-60", "0", 300, {}, false},
        {"a negative step", "0", "-60", "-10", 300, {}, false},
        {"the most negative step", "0", "-60", "-2147483648", 300, {}, false},
        {"no plot height", "0", "-60", "10", 32, {}, false},
        {"a plot turned inside out", "0", "-60", "10", 20, {}, false},
        {"levels past the int range, the last one below it",
         "2147483647",
         "-2147483648",
         "1431655766",
         300,
         {"2147483647", "715827881", "-715827885", "-2147483651"},
         false},
        {"a step tiny against the range", "2147483647", "-2147483648", "1", 1000, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display d(600, c.h);
        d.levels(c.topDb, c.bottomDb, c.step);
        d.spectrum(blobOf(std::vector<float>(1024, 1.0f), 48000));
        const Background b(d.record());
        const auto left =
            b.labelsWhere([](const Label& l) { return l.left == 0 && l.right == 18; });
        std::vector<std::string> texts;
        for (const Label& l : left) texts.push_back(l.text);
        if (c.capped) {
            ASSERT_FALSE(b.levels.empty());
            EXPECT_LE(b.levels.size(), 4096u);
            for (const Line& l : b.levels) EXPECT_EQ(l.y1, 16.25f);
            EXPECT_EQ(texts, std::vector<std::string>{"2147483647"});
        } else {
            EXPECT_EQ(texts, c.labels);
            EXPECT_EQ(b.levels.size(), c.labels.size());
        }
    }
}

TEST(FreqAnalyserDisplay, BinCountsBeyondTheIntRange) {
    // 131072 power values at 48 kHz: B * fMax * 2 = 5.2e9 overflows 32 bits;
    // binMax = 131072 * 20000 * 2 / 48000 = 109226.
    Display d;
    d.spectrum(blobOf(std::vector<float>(131072, 1.0f), 48000));
    const auto points = outlineOf(d.record());
    ASSERT_EQ(points.size(), 109227u);
    EXPECT_NEAR(points[points.size() - 2].x, 576, 0.01);
}

TEST(FreqAnalyserDisplay, LayoutsThatCannotBeDrawnStillAnswer) {
    for (const auto& size : std::vector<std::pair<float, float>>{
             {0, 0}, {10, 10}, {kNaN, 300}, {600, kInf}, {1e9f, 300}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        Display d;
        d.spectrum(blobOf(std::vector<float>(1024, 1.0f), 48000));
        d.gfx->arrange({0, 0, size.first, size.second});
        EXPECT_NO_THROW(d.record()) << "OnRender answers 0";
    }
}

// Pins that leave only the curve on a black ground: green fill, red line.
const std::pair<const char*, const char*> kCurveOnly[] = {
    {"BackgroundColorTop", "000000"},
    {"BackgroundColorBottom", "000000"},
    {"GridColor", "000000"},
    {"LabelColor", "000000"},
    {"FillColorTop", "00FF00"},
    {"FillColorBottom", ""},
    {"LineColor", "FF0000"},
    {"TopDb", "10"},
    {"BottomDb", "-110"},
};

// A picture of a full-scale 1 kHz sine at 48 kHz (blocks of 2048), drawn at
// 1000 x 300 with kCurveOnly over 20 Hz to 20 kHz; `at` reads its pixels.
void expectPeakOver1kHz(const std::function<Rgb(int, int)>& at) {
    const int w = 1000, h = 300;
    auto ground = [&](int x, int y) { return at(x, y).near({0, 0, 0}, 8); };
    // The curve's top row in each column of the plot.
    int peakRow = h, peakFirst = -1, peakLast = -1;
    for (int x = 25; x < w - 25; ++x) {
        int row = 16;
        while (row < h - 16 && ground(x, row)) ++row;
        if (row < peakRow) {
            peakRow = row;
            peakFirst = peakLast = x;
        } else if (row == peakRow) {
            peakLast = x;
        }
    }
    // A full-scale sine reads 0 dB: 10 dB below the top.
    EXPECT_NEAR(peakRow, 16 + 10 * (h - 32) / 120.0, 3);
    // The point of bin k shows the value of bin k - 1: the peak lies from
    // 1 kHz to two bins (of 23.4 Hz) above it.
    const double peakX = (peakFirst + peakLast) / 2.0;
    EXPECT_GE(peakX, xOf(1000, 20000, 20, w) - 1);
    EXPECT_LE(peakX, xOf(1000 + 2 * 48000.0 / 2048, 20000, 20, w) + 1);
    EXPECT_TRUE(at(int(peakX), peakRow + 20).near({0, 255, 0}, 8)) << "filled below it";
    EXPECT_TRUE(ground(int(peakX), peakRow - 3)) << "nothing above it";
    // Far from the tone the curve lies low: at 100 Hz and 10 kHz.
    for (double f : {100.0, 10000.0})
        EXPECT_TRUE(ground(int(xOf(f, 20000, 20, w)), peakRow + 40)) << f;
}

TEST(FreqAnalyserDisplay, RenderOfA1kHzSinePeaksOver1kHz) {
    Display d(1000, 300);
    for (const auto& [name, value] : kCurveOnly) d.set(name, value);
    d.spectrum(sineBlob(1000, 48000, 2048));
    const auto pixels = d.render();
    expectPeakOver1kHz([&](int x, int y) { return pixels->at(x, y); });
}

// The same through wh-host: the audio half runs over a sine file and its
// last spectrum goes to the display, which is written as a PNG.
TEST(FreqAnalyserDisplay, HostRendersTheSpectrumOfASineFile) {
    const wh_test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    std::vector<float> sine(24000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(std::sin(2 * M_PI * 1000 * double(i) / 48000));
    const std::string wav = (dir / "sine.wav").string(), png = (dir / "spectrum.png").string();
    ASSERT_TRUE(wh_test::writeFloatWav(wav, 48000, 1, sine));
    std::vector<std::string> args{"render",
                                  std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm",
                                  "Tevra-FreqAnalyser",
                                  "--in",
                                  wav,
                                  "--size",
                                  "1000x300"};
    const std::pair<const char*, const char*> range[] = {
        {"TopFrequency", "20000"}, {"BottomFrequency", "20"}, {"Slope", "0"}, {"Decay", "-1"}};
    auto addPins = [&args](const auto& pins) {
        for (const auto& [name, value] : pins)
            args.insert(args.end(), {"--pin", std::string(name) + "=" + value});
    };
    addPins(range);
    addPins(kCurveOnly);
    args.insert(args.end(), {"--png", png});
    const wh_test::ProgramOutcome run = wh_test::runProgram(WH_HOST_EXE, args, dir);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> picture(
        cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(picture.get()), 1000);
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    expectPeakOver1kHz([&](int x, int y) {
        const unsigned char* p = data + y * stride + x * 4; // opaque: as stored
        return Rgb{p[2], p[1], p[0]};
    });
}

} // namespace
