// "Tevra-FreqAnalyser", the display: the spectrum blob of the audio half
// (power values, then the sample rate) drawn as a filled, outlined curve over
// a logarithmic frequency axis and a decibel axis. The background with its
// grid and labels is drawn once into an offscreen bitmap and reused until a
// pin it shows, the layout or the blob's sample rate changes; the curve's two
// geometries are built once per new spectrum. [ui] throughout.
//
// Pins and blobs come from outside unchecked: a blob whose last value is not
// a usable sample rate draws only the background (as an empty blob does),
// every integer product is made in 64 bits, and the level grid has a bound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mp_sdk_gui_gfx.h"

using namespace WhDrawing;

namespace {

// The plot area's margins, in pixels: labels stand in them.
constexpr float kSide = 24;
constexpr float kEdge = 16;
// The rate of a blob too short to carry one.
constexpr float kDefaultRate = 44100;
// The rates a blob may carry and still be drawn. From 4 Hz the top frequency
// (at most half the rate, floored) is 2 Hz and the bottom one at least 1 Hz;
// up to 2^24 Hz the frequency grid has at most about 900 lines.
constexpr float kMinRate = 4;
constexpr float kMaxRate = 16777216;
// Most level lines of one background (more than a screen has pixel rows): a
// step that is tiny against the range would otherwise draw billions of them.
constexpr std::int64_t kMaxLevelLines = 4096;
// Curve points above the plot stop this far above it, which keeps their
// coordinates well inside what the host draws.
constexpr float kFarAbove = 100000;

// A grid line position on a quarter pixel, so that 0.5-wide lines stay sharp.
double snapped(double p) { return std::floor(p + 0.25) + 0.25; }

// The blob's values: whole 4-byte floats only, read without alignment.
class SpectrumView {
public:
    explicit SpectrumView(const MpBlob& blob)
        : data_(blob.getData()), count_(std::max<std::int64_t>(blob.getSize(), 0) / 4) {}
    std::int64_t count() const { return count_; }
    float at(std::int64_t i) const {
        float v;
        std::memcpy(&v, data_ + i * 4, 4);
        return v;
    }

private:
    const char* data_;
    std::int64_t count_;
};

// The quantities of one drawing pass.
struct Scale {
    float rate = kDefaultRate; // S
    bool drawsCurve = false;   // the blob carries a usable rate and power values
    std::int64_t bins = -1;    // B
    std::int64_t fMax = 0, fMin = 0;
    double octaves = 0; // O
    std::int64_t binMax = 0;
    double pixelsPerDb = 0; // P
    double offsetDb = 0;    // g: a full-scale sine on one bin reads 0 dB
    double width = 0, height = 0;
    std::int64_t topDb = 0;

    // x of a frequency t octaves from fMax (t <= 0): fMin on the left edge.
    double xAtOctave(double t) const {
        return (t + octaves) * (width - 2 * kSide) / octaves + kSide;
    }
    double xOf(double f) const { return xAtOctave(std::log2(f / double(fMax))); }
    double yOf(double level) const { return (double(topDb) - level) * pixelsPerDb + kEdge; }
};

Scale scaleOf(const SpectrumView& blob, std::int32_t topFrequency, std::int32_t bottomFrequency,
              std::int32_t topDb, std::int32_t bottomDb, const Rect& layout) {
    Scale s;
    if (blob.count() >= 2) {
        const float last = blob.at(blob.count() - 1);
        if (last >= kMinRate && last <= kMaxRate) { // NaN fails both
            s.rate = last;
            s.drawsCurve = true;
        }
    }
    s.bins = blob.count() - 1;
    const std::int64_t rate = std::int64_t(std::floor(s.rate));
    s.fMax = std::min<std::int64_t>(std::max(topFrequency, 47), rate / 2);
    s.fMin = std::max(bottomFrequency, 1);
    if (s.fMin >= s.fMax) s.fMin = s.fMax - 1;
    s.octaves = (std::log(double(s.fMax) / 13.75) - std::log(double(s.fMin) / 13.75)) * 1.442695;
    s.binMax = s.drawsCurve ? s.bins * s.fMax * 2 / rate : 0;
    s.width = layout.getWidth();
    s.height = layout.getHeight();
    s.topDb = topDb;
    s.pixelsPerDb =
        (s.height - 2 * kEdge) / double(std::max<std::int64_t>(std::int64_t(topDb) - bottomDb, 6));
    if (s.drawsCurve) s.offsetDb = 20 * std::log10(2.0 / double(s.bins));
    return s;
}

// The colour of a pin that may be left empty for another's.
Color colourOr(const std::wstring& colour, const std::wstring& otherwise) {
    return Color::FromHexString(colour.empty() ? otherwise : colour);
}

// A frequency label: the whole hertz up to 999, then whole kilohertz and k.
std::string frequencyLabel(double f) {
    if (f <= 999) return std::to_string(std::int64_t(f));
    return std::to_string(std::int64_t(f * 0.001)) + "k";
}

class FreqAnalyserGui : public wh_gui::MpGuiGfxBase {
public:
    FreqAnalyserGui() {
        initializePin(spectrum_, &FreqAnalyserGui::onSetSpectrum);
        initializePin(slope_, &FreqAnalyserGui::onSetSpectrum);
        initializePin(decay_, &FreqAnalyserGui::onSetSpectrum);
        initializePin(topFrequency_, &FreqAnalyserGui::onSetBackground);
        initializePin(bottomFrequency_, &FreqAnalyserGui::onSetBackground);
        initializePin(topDb_, &FreqAnalyserGui::onSetBackground);
        initializePin(bottomDb_, &FreqAnalyserGui::onSetBackground);
        initializePin(dbStep_, &FreqAnalyserGui::onSetBackground);
        initializePin(lineColor_);
        initializePin(fillColorTop_);
        initializePin(fillColorBottom_);
        initializePin(labelColor_, &FreqAnalyserGui::onSetBackground);
        initializePin(gridColor_, &FreqAnalyserGui::onSetBackground);
        initializePin(backgroundColorTop_, &FreqAnalyserGui::onSetBackground);
        initializePin(backgroundColorBottom_, &FreqAnalyserGui::onSetBackground);
        initializePin(frequencyLabelsTop_, &FreqAnalyserGui::onSetBackground);
        initializePin(frequencyLabelsBottom_, &FreqAnalyserGui::onSetBackground);
        initializePin(dbLabelsLeft_, &FreqAnalyserGui::onSetBackground);
        initializePin(dbLabelsRight_, &FreqAnalyserGui::onSetBackground);
        initializePin(highlightMajorLines_, &FreqAnalyserGui::onSetBackground);
    }

    std::int32_t measure(MP1_SIZE available, MP1_SIZE* desired) override {
        if (!desired) return wh::MP_FAIL;
        desired->width = available.width >= 56.0f ? available.width : 56.0f; // NaN gives 56
        desired->height = available.height >= 40.0f ? available.height : 40.0f;
        background_.reset();
        dropCurve();
        return wh::MP_OK;
    }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override;

private:
    void onSetSpectrum() {
        dropCurve();
        invalidateRect();
    }
    void onSetBackground() {
        background_.reset();
        dropCurve();
        invalidateRect();
    }
    void dropCurve() {
        fill_.reset();
        outline_.reset();
    }

    void drawBackground(const Graphics_base& g, const Scale& s);
    void drawLevelGrid(const Graphics_base& target, const Scale& s, const TextFormat& format,
                       float labelHeight, const Brush& grid, const Brush& label);
    void drawFrequencyGrid(const Graphics_base& target, const Scale& s, const TextFormat& format,
                           const Brush& grid, const Brush& label);
    void buildCurve(const WhDrawing::Factory& factory, const SpectrumView& blob, const Scale& s);

    MpGuiPin<MpBlob> spectrum_;
    MpGuiPin<float> slope_;
    MpGuiPin<float> decay_;
    MpGuiPin<std::int32_t> topFrequency_;
    MpGuiPin<std::int32_t> bottomFrequency_;
    MpGuiPin<std::int32_t> topDb_;
    MpGuiPin<std::int32_t> bottomDb_;
    MpGuiPin<std::int32_t> dbStep_;
    MpGuiPin<std::wstring> lineColor_;
    MpGuiPin<std::wstring> fillColorTop_;
    MpGuiPin<std::wstring> fillColorBottom_;
    MpGuiPin<std::wstring> labelColor_;
    MpGuiPin<std::wstring> gridColor_;
    MpGuiPin<std::wstring> backgroundColorTop_;
    MpGuiPin<std::wstring> backgroundColorBottom_;
    MpGuiPin<bool> frequencyLabelsTop_;
    MpGuiPin<bool> frequencyLabelsBottom_;
    MpGuiPin<bool> dbLabelsLeft_;
    MpGuiPin<bool> dbLabelsRight_;
    MpGuiPin<bool> highlightMajorLines_;

    Bitmap background_;
    float backgroundRate_ = 0; // the S that background_ shows
    PathGeometry fill_;        // made together with outline_
    PathGeometry outline_;
    // Per blob value: the held curve's y, in pixels; the largest float until
    // a curve was taken, so that the first one is taken as it comes.
    std::vector<float> hold_;
};

std::int32_t FreqAnalyserGui::OnRender(WhDrawing_API::IMpDeviceContext* context) {
    Graphics_base g(context);
    if (!g) return wh::MP_OK;
    const SpectrumView blob(spectrum_.getValue());
    if (std::int64_t(hold_.size()) != blob.count())
        hold_.resize(size_t(blob.count()), std::numeric_limits<float>::max());
    const Rect layout = getRect();
    const Scale s = scaleOf(blob, topFrequency_, bottomFrequency_, topDb_, bottomDb_, layout);

    if (s.rate != backgroundRate_) background_.reset();
    if (!background_) drawBackground(g, s);
    const float w = float(s.width), h = float(s.height);
    if (background_) g.DrawBitmap(background_, Rect(0, 0, w, h), layout, 1.0f, 1);
    if (!s.drawsCurve) return wh::MP_OK;

    g.PushAxisAlignedClip(Rect(kSide, kEdge, w - kSide, h - kEdge));
    const WhDrawing::Factory factory = g.GetFactory();
    if (!fill_) buildCurve(factory, blob, s);
    const auto fillBrush = g.CreateLinearGradientBrush(Color::FromHexString(fillColorTop_),
                                                       colourOr(fillColorBottom_, fillColorTop_),
                                                       Point(0, kEdge), Point(0, h - kEdge));
    g.FillGeometry(fill_, fillBrush);
    const auto lineBrush = g.CreateSolidColorBrush(Color::FromHexString(lineColor_));
    const StrokeStyle stroke = factory.CreateStrokeStyle(
        {WhDrawing_API::CAP_FLAT, WhDrawing_API::CAP_FLAT, WhDrawing_API::CAP_FLAT,
         WhDrawing_API::JOIN_ROUND, 10.0f, WhDrawing_API::DASH_SOLID, 0.0f, 0});
    g.DrawGeometry(outline_, lineBrush, 1.0f, stroke);
    g.PopAxisAlignedClip();
    return wh::MP_OK;
}

void FreqAnalyserGui::drawBackground(const Graphics_base& g, const Scale& s) {
    const float w = float(s.width), h = float(s.height);
    const BitmapRenderTarget target = g.CreateCompatibleRenderTarget(Size(w, h));
    if (!target) return; // a size the host cannot make: tried again next pass
    target.BeginDraw();
    target.FillRectangle(getRect(), target.CreateLinearGradientBrush(
                                        Color::FromHexString(backgroundColorTop_),
                                        colourOr(backgroundColorBottom_, backgroundColorTop_),
                                        Point(0, 0), Point(0, h)));
    const auto grid = target.CreateSolidColorBrush(Color::FromHexString(gridColor_));
    const auto label = target.CreateSolidColorBrush(Color::FromHexString(labelColor_));
    TextFormat format = target.GetFactory().CreateTextFormat(
        "Arial", 10, FontWeight::Normal, FontStyle::Normal, FontStretch::Normal);
    format.SetTextAlignment(TextAlignment::Trailing);
    format.SetParagraphAlignment(ParagraphAlignment::Center);
    format.SetWordWrapping(WordWrapping::NoWrap);
    const float labelHeight = format.GetTextExtentU("M").height;
    drawLevelGrid(target, s, format, labelHeight, grid, label);
    drawFrequencyGrid(target, s, format, grid, label);
    target.EndDraw();
    background_ = target.GetBitmap();
    backgroundRate_ = s.rate;
}

void FreqAnalyserGui::drawLevelGrid(const Graphics_base& target, const Scale& s,
                                    const TextFormat& format, float labelHeight, const Brush& grid,
                                    const Brush& label) {
    // Without a positive step or a plot height the lines would never pass
    // the bottom.
    const std::int64_t step = dbStep_;
    if (step <= 0 || !(s.pixelsPerDb > 0)) return;
    const float w = float(s.width);
    double yPrevious = -12;
    for (std::int64_t k = 0; k < kMaxLevelLines; ++k) {
        const std::int64_t v = s.topDb - k * step; // within 64 bits: k and step are bounded
        const double y = snapped(s.yOf(double(v)));
        if (!(y < s.height - labelHeight)) break;
        const float fy = float(y);
        target.DrawLine(Point(kSide, fy), Point(w - kSide, fy),
                        highlightMajorLines_ && v == 0 ? label : grid, 0.5f);
        if (!(y > yPrevious + 1.2 * labelHeight)) continue;
        if (format) {
            const std::string text = std::to_string(v);
            const float top = fy - labelHeight / 2, bottom = fy + labelHeight / 2;
            if (dbLabelsLeft_) target.DrawTextU(text, format, Rect(0, top, 18, bottom), label);
            if (dbLabelsRight_)
                target.DrawTextU(text, format, Rect(w - kSide, top, w - 6, bottom), label);
        }
        yPrevious = y;
    }
}

void FreqAnalyserGui::drawFrequencyGrid(const Graphics_base& target, const Scale& s,
                                        const TextFormat& format, const Brush& grid,
                                        const Brush& label) {
    const float h = float(s.height);
    double step = s.fMax > 9999  ? 10000
                  : s.fMax > 999 ? 1000
                  : s.fMax > 99  ? 100
                  : s.fMax >= 10 ? 10
                                 : 1;
    double f = step == 1 ? double(s.fMax) : std::floor(double(s.fMax) / step) * step;
    double limit = 2147483648.0; // right of every label
    // f falls by at least 1 Hz a line: the loop ends by f < 1 whatever x is.
    for (;;) {
        const double x = snapped(s.xOf(f));
        if (x <= kSide || f < 1) break;
        const float fx = float(x);
        if (s.rate > 0 && format) {
            const std::string text = frequencyLabel(f);
            const double textWidth = format.GetTextExtentU(text).width;
            if (x + textWidth / 2 < limit) {
                const float left = float(x - textWidth / 2), right = float(x + textWidth / 2);
                if (frequencyLabelsTop_)
                    target.DrawTextU(text, format, Rect(left, 0, right, kEdge), label);
                if (frequencyLabelsBottom_)
                    target.DrawTextU(text, format, Rect(left, h - kEdge, right, h), label);
                limit = x - 2 * textWidth / 3;
            }
        }
        const bool major = f == 1 || f == 10 || f == 100 || f == 1000 || f == 10000;
        target.DrawLine(Point(fx, kEdge), Point(fx, h - kEdge),
                        highlightMajorLines_ && major ? label : grid, 0.5f);
        if (f * 0.99 < step) step *= 0.1;
        f -= step;
    }
}

void FreqAnalyserGui::buildCurve(const WhDrawing::Factory& factory, const SpectrumView& blob,
                                 const Scale& s) {
    fill_ = factory.CreatePathGeometry();
    outline_ = factory.CreatePathGeometry();
    GeometrySink fill = fill_.Open(), outline = outline_.Open();
    const float w = float(s.width), h = float(s.height);
    const float bottom = h - kEdge;
    fill.BeginFigure(Point(kSide, bottom), FigureBegin::Filled);
    const float decay = decay_, slope = slope_;
    const bool holds = decay >= 0;
    float yLast = kEdge;
    // binMax <= B, as fMax is at most half the rate: bin k reads value
    // k - 1 and the hold entry k, both inside the blob's values.
    for (std::int64_t k = 1; k < s.binMax; ++k) {
        const double t = std::log2(double(k) / double(s.binMax));
        const double tilt = slope * (t + s.octaves / 2);
        const double level = 10 * std::log10(double(blob.at(k - 1))) + s.offsetDb + tilt;
        float y = float(std::min(s.yOf(level), double(bottom)) + 0.5); // NaN stays NaN
        if (holds) {
            y = std::min(hold_[size_t(k)], y); // the held value when y is NaN
            hold_[size_t(k)] = float(y + decay * s.pixelsPerDb);
        }
        // A value that is no power (NaN, negative) or a fresh hold with it
        // draws at the bottom; one far above the plot stops above it.
        if (!(y <= bottom + 0.5f)) y = bottom + 0.5f;
        y = std::max(y, kEdge - kFarAbove);
        const float x = float(std::max(double(kSide), s.xAtOctave(t)));
        if (k == 1) {
            fill.AddLine(Point(kSide, y));
            outline.BeginFigure(Point(kSide, y), FigureBegin::Hollow);
        }
        fill.AddLine(Point(x, y));
        outline.AddLine(Point(x, y));
        yLast = y;
    }
    fill.AddLine(Point(w - kSide, yLast));
    fill.AddLine(Point(w - kSide, bottom));
    fill.EndFigure(FigureEnd::Closed);
    fill.Close();
    // Fewer than two bins below the top frequency: no outline at all.
    if (s.binMax >= 2) {
        outline.AddLine(Point(w - kSide, yLast));
        outline.EndFigure(FigureEnd::Open);
    }
    outline.Close();
}

const bool registered = wh::Register<FreqAnalyserGui>::withId(L"Tevra-FreqAnalyser");

} // namespace
