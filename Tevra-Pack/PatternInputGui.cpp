// Tevra-Pattern Input, the editor: the steps of a pattern as bars that the
// pointer paints, kept in step with the step-count, bipolar and reset pins,
// and sent to the audio half (Pattern) and the patch (PatchPattern).
//
// The pattern holds values for max(StoredSteps, Steps) steps; it is complete
// (drawn as values and sent) only while it holds exactly expected_ floats,
// so a pin change that leaves it another length holds it back until a
// pattern is set up again. Step counts from pins and received patterns are
// capped at kMaxSteps, so neither the pattern nor a drawing pass can grow
// with them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ControlSupport.h"
#include "PatternBlob.h"
#include "mp_sdk_gui_gfx.h"

using namespace WhDrawing;
using namespace tevra::pattern;

namespace {

// 0 ... 1; NaN gives 0.
float unit(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

class PatternInputGui : public wh_gui::MpGuiGfxBase {
public:
    PatternInputGui() {
        initializePin(patchPattern_, &PatternInputGui::onSetPatternPm);
        initializePin(lockOut_);
        initializePin(storedSteps_, &PatternInputGui::onSetSteps);
        initializePin(pattern_, &PatternInputGui::onSetPattern);
        initializePin(steps_, &PatternInputGui::onSetSteps);
        initializePin(bipolar_, &PatternInputGui::onSetBipolar);
        initializePin(lock_, &PatternInputGui::onSetLock);
        initializePin(reset_, &PatternInputGui::onReset);
        initializePin(hover_);
        initializePin(mouseDown_);
        initializePin(barGap_, &PatternInputGui::onSetStyle);
        initializePin(markerThickness_, &PatternInputGui::onSetStyle);
        initializePin(stepColor_, &PatternInputGui::onSetStyle);
        initializePin(currentStepColor_, &PatternInputGui::onSetStyle);
        initializePin(barAlpha_, &PatternInputGui::onSetStyle);
        initializePin(columnAlpha_, &PatternInputGui::onSetStyle);
        initializePin(currentStep_, &PatternInputGui::onSetCurrentStep);
    }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override;

    std::int32_t hitTest(MP1_POINT) override { return lock_ ? -1 : 0; }

    // Any button paints; the capture keeps a drag beyond the edges painting.
    std::int32_t onPointerDown(std::int32_t, MP1_POINT point) override {
        if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) host->capturePointer();
        mouseDown_ = true;
        paint(point);
        return 0;
    }
    std::int32_t onPointerMove(std::int32_t, MP1_POINT point) override {
        if (mouseDown_) paint(point);
        return 0;
    }
    std::int32_t onPointerUp(std::int32_t, MP1_POINT) override {
        mouseDown_ = false;
        if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) host->releasePointer();
        return 0;
    }
    std::int32_t setHover(bool over) override {
        hover_ = over;
        return 0;
    }

private:
    void onSetPatternPm() {
        pattern_ = patchPattern_.getValue();
        fromPatch_ = true;
        onSetPattern();
    }

    void onSetPattern() {
        if (fromPatch_)
            fromPatch_ = false;
        else
            patchPattern_ = pattern_.getValue();
        const MpBlob& blob = pattern_.getValue();
        expected_ = floatCount(blob);
        if (blob.getSize() < kMinimumBytes) return;
        values_.resize(std::size_t(expected_));
        std::memcpy(values_.data(), blob.getData(), values_.size() * sizeof(float));
        steps_ = stepCountOf(values_[0]); // sent when it differs
        bipolar_ = bipolarOf(values_[1]);
        invalidateRect();
    }

    void onSetSteps() {
        const std::int32_t s = cappedSteps(storedSteps_), n = cappedSteps(steps_);
        if (values_.size() < std::size_t(s + kHeaderFloats)) {
            values_.resize(std::size_t(s + kHeaderFloats), neutral());
            values_[0] = float(n);
            values_[1] = bipolar_ ? 1.0f : 0.0f;
        }
        expected_ = std::max(s, n) + kHeaderFloats;
        if (n <= 0) return;
        values_[0] = float(n);
        if (s < n) values_.resize(std::size_t(n + kHeaderFloats), neutral());
        updatePattern();
    }

    void onSetBipolar() {
        if (complete()) values_[1] = bipolar_ ? 1.0f : 0.0f;
        updatePattern();
    }

    void onSetLock() { lockOut_ = lock_.getValue(); }

    // Every change of Reset, on or off, resets.
    void onReset() {
        if (complete())
            for (std::size_t i = kHeaderFloats; i < values_.size(); ++i) values_[i] = neutral();
        updatePattern();
    }

    void onSetStyle() { invalidateRect(); }

    void onSetCurrentStep() {
        if (currentStep_ >= 0 && currentStep_ < steps()) invalidateRect();
    }

    // Sends a complete pattern on Pattern and, through onSetPattern, on
    // PatchPattern, Steps and Bipolar.
    void updatePattern() {
        if (!complete()) return;
        MpBlob blob;
        blob.setValueRaw(values_.size() * sizeof(float), values_.data());
        pattern_ = blob;
        onSetPattern();
        invalidateRect();
    }

    // The step under x takes the value at y (the top 1, the bottom 0). A
    // layout without height for the marker margin, or a point that is not a
    // number, paints nothing.
    void paint(MP1_POINT point) {
        const std::int32_t n = steps();
        if (!complete() || n < 1) return;
        const float w = getRect().getWidth(), h = getRect().getHeight(), m = marker();
        if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0f) || !(h > m)) return;
        if (std::isnan(point.x) || std::isnan(point.y)) return;
        const std::int32_t k =
            std::clamp(tevra::saturatingInt(double(float(n) * point.x / w)), 0, n - 1);
        const std::size_t at = std::size_t(k) + kHeaderFloats;
        if (at >= values_.size()) return; // a count beyond the values held
        values_[at] = 1.0f - unit((point.y - m / 2.0f) / (h - m));
        updatePattern();
    }

    bool complete() const {
        return values_.size() >= 3 && values_.size() == std::size_t(expected_);
    }
    float neutral() const { return bipolar_ ? 0.5f : 0.0f; }
    std::int32_t steps() const { return cappedSteps(steps_); }
    // The marker's thickness, also the vertical margin; NaN, infinite and
    // negative thicknesses are none.
    float marker() const {
        const float m = markerThickness_;
        return std::isfinite(m) && m > 0.0f ? m : 0.0f;
    }

    MpGuiPin<MpBlob> patchPattern_;
    MpGuiPin<bool> lockOut_;
    MpGuiPin<std::int32_t> storedSteps_;
    MpGuiPin<MpBlob> pattern_;
    MpGuiPin<std::int32_t> steps_;
    MpGuiPin<bool> bipolar_;
    MpGuiPin<bool> lock_;
    MpGuiPin<bool> reset_;
    MpGuiPin<bool> hover_;
    MpGuiPin<bool> mouseDown_;
    MpGuiPin<float> barGap_;
    MpGuiPin<float> markerThickness_;
    MpGuiPin<std::wstring> stepColor_;
    MpGuiPin<std::wstring> currentStepColor_;
    MpGuiPin<float> barAlpha_;
    MpGuiPin<float> columnAlpha_;
    MpGuiPin<std::int32_t> currentStep_;

    std::vector<float> values_; // the pattern in the blob's layout
    std::int32_t expected_ = 0; // the floats a complete pattern holds
    bool fromPatch_ = false;    // the pattern in hand came from PatchPattern
};

std::int32_t PatternInputGui::OnRender(WhDrawing_API::IMpDeviceContext* context) {
    Graphics_base g(context);
    if (!g) return wh::MP_OK;
    const Color stepColour = Color::FromHexString(stepColor_);
    const Color currentColour = Color::FromHexString(currentStepColor_);
    auto brush = g.CreateSolidColorBrush(stepColour);

    const std::int32_t n = steps();
    const float w = getRect().getWidth(), h = getRect().getHeight();
    if (n <= 0 || !std::isfinite(w) || !std::isfinite(h)) return wh::MP_OK;
    const float m = marker();
    const float c = w / float(n);
    float b = c - barGap_;
    if (!(b > 0.0f)) b = 0.0f; // a gap wider than the column, or NaN
    const float y0 = bipolar_ ? h / 2.0f : h;
    const bool whole = complete();
    const float columnAlpha = unit(columnAlpha_), barAlpha = unit(barAlpha_);

    for (std::int32_t i = 0; i < n; ++i) {
        const float x = float(i) * c + c / 2.0f;
        const Color k = i == currentStep_ ? currentColour : stepColour;
        float y = y0;
        const std::size_t at = std::size_t(i) + kHeaderFloats;
        // A value that is not a number, or lies beyond the values held,
        // stays at the baseline.
        if (whole && at < values_.size() && !std::isnan(values_[at]))
            y = std::round((1.0f - unit(values_[at])) * (h - m)) + m / 2.0f;
        if (bipolar_ && y == y0) y = y0 - 1.0f; // a neutral step still shows
        brush.SetColor(Color(k.r, k.g, k.b, columnAlpha));
        g.DrawLine(Point(x, h), Point(x, 0.0f), brush, b);
        brush.SetColor(Color(k.r, k.g, k.b, barAlpha));
        g.DrawLine(Point(x, y0), Point(x, y), brush, b);
        brush.SetColor(k);
        g.DrawLine(Point(x - b / 2.0f, y), Point(x + b / 2.0f, y), brush, m);
    }
    return wh::MP_OK;
}

const bool registered = wh::Register<PatternInputGui>::withId(L"Tevra-Pattern Input");

} // namespace
