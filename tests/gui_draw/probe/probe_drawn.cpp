// A drawn probe module for the drawing tests: a white ground, a line, a
// gradient band, a text and, when its Image pin names a PNG, that bitmap at
// its own size; its Fail pin makes it fail. Positions are fixed so that pixel
// probes know where to look. Beside it: a probe of pointer input, and a pair
// of an audio half and a drawn half under one id.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "mp_sdk_audio.h"
#include "mp_sdk_gui_gfx.h"

using namespace WhDrawing;

namespace {

class ProbeDrawnGui : public wh_gui::MpGuiGfxBase {
public:
    ProbeDrawnGui() {
        initializePin(text_, &ProbeDrawnGui::redraw);
        initializePin(image_, &ProbeDrawnGui::redraw);
        initializePin(lineColor_, &ProbeDrawnGui::redraw);
        initializePin(gradientStart_, &ProbeDrawnGui::redraw);
        initializePin(gradientEnd_, &ProbeDrawnGui::redraw);
        initializePin(fail_, &ProbeDrawnGui::onFail);
    }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override {
        if (fail_ == 1) throw std::bad_alloc();
        Graphics_base g(context);
        const Rect r = getRect();
        const float w = r.getWidth(), h = r.getHeight();

        auto ground = g.CreateSolidColorBrush(Color::FromHexString(L"FFFFFF"));
        g.FillRectangle(Rect(0, 0, w, h), ground);

        auto line = g.CreateSolidColorBrush(Color::FromHexString(lineColor_));
        g.DrawLine(Point(10, 10), Point(w - 10, 10), line, 2.0f);

        auto band = g.CreateLinearGradientBrush(Color::FromHexString(gradientStart_),
                                                Color::FromHexString(gradientEnd_), Point(10, 0),
                                                Point(w - 10, 0));
        g.FillRectangle(Rect(10, 20, w - 10, 40), band);

        WhDrawing::Factory factory = g.GetFactory();
        TextFormat format = factory.CreateTextFormat2(20, WhDrawing::Factory::FontStack{"Arial"});
        format.SetWordWrapping(WordWrapping::NoWrap);
        auto ink = g.CreateSolidColorBrush(Color::FromHexString(L"000000"));
        g.DrawTextW(text_, format, Rect(10, 50, 110, 90), ink);

        const std::string path = image_;
        if (!path.empty()) {
            Bitmap bitmap = factory.LoadImageU(path);
            if (bitmap) {
                const SizeU size = bitmap.GetSize();
                const float bw = float(size.width), bh = float(size.height);
                g.DrawBitmap(bitmap, Rect(w - 50, 50, w - 50 + bw, 50 + bh), Rect(0, 0, bw, bh),
                             1.0f, WhDrawing_API::INTERPOLATION_NEAREST);
            }
        }
        return 0;
    }

private:
    void redraw() { invalidateRect(); }
    // 1: drawing fails, 2: taking the pin's value fails.
    void onFail() {
        if (fail_ == 2) throw std::runtime_error("probe failure");
        redraw();
    }

    StringGuiPin text_;
    StringGuiPin image_;
    MpGuiPin<std::wstring> lineColor_;
    MpGuiPin<std::wstring> gradientStart_;
    MpGuiPin<std::wstring> gradientEnd_;
    MpGuiPin<int> fail_;
};

// Takes pointer input on its left half only and reports every event it
// receives on its Event pin, numbered so that repeats transmit too: a press
// captures the pointer, a release gives it back.
class ProbePointerGui : public wh_gui::MpGuiGfxBase {
public:
    ProbePointerGui() { initializePin(event_); }

    std::int32_t hitTest(MP1_POINT point) override {
        return point.x < getRect().getWidth() / 2 ? 0 : -1;
    }
    std::int32_t onPointerDown(std::int32_t flags, MP1_POINT point) override {
        if (getGraphicsHost()) getGraphicsHost()->capturePointer();
        report("down", flags, point);
        return 0;
    }
    std::int32_t onPointerMove(std::int32_t flags, MP1_POINT point) override {
        report("move", flags, point);
        return 0;
    }
    std::int32_t onPointerUp(std::int32_t flags, MP1_POINT point) override {
        if (getGraphicsHost()) getGraphicsHost()->releasePointer();
        report("up", flags, point);
        return -1; // answered by some modules by design; the host prints it
    }
    std::int32_t onMouseWheel(std::int32_t flags, std::int32_t delta, MP1_POINT point) override {
        report("wheel " + std::to_string(delta), flags, point);
        return 0;
    }
    std::int32_t setHover(bool over) override {
        report(over ? "hover on" : "hover off", 0, {0, 0});
        return 0;
    }
    using MpGuiGfxBase::getToolTip;
    std::int32_t getToolTip(MP1_POINT point, wh::IString* text) override {
        const std::string tip =
            "tip\n" + std::to_string(int(point.x)) + "," + std::to_string(int(point.y));
        return text ? text->setData(tip.data(), std::int32_t(tip.size())) : -1;
    }
    std::int32_t populateContextMenu(float, float, wh::IMpUnknown* itemSink) override {
        void* found = nullptr;
        if (!itemSink || itemSink->queryInterface(wh::MP_IID_CONTEXT_ITEMS_SINK, &found) != 0)
            return -1;
        auto* sink = static_cast<wh::IMpContextItemSink*>(found);
        sink->addContextItem("Copy", 1, 0);
        sink->addContextItem("Paste", 2, 4);
        sink->release();
        return 0;
    }
    std::int32_t onContextMenu(std::int32_t selection) override {
        report("pick " + std::to_string(selection), 0, {0, 0});
        return 0;
    }

private:
    void report(const std::string& what, std::int32_t flags, MP1_POINT p) {
        event_ = std::to_string(++count_) + " " + what + " " + std::to_string(int(p.x)) + "," +
                 std::to_string(int(p.y)) + " " + std::to_string(flags);
    }

    StringGuiPin event_;
    int count_ = 0;
};

// The audio half of a pair: each block's peak magnitude as a blob of one
// float on Levels.
class ProbePairAudio : public MpBase2 {
public:
    ProbePairAudio() {
        initializePin(signal_);
        initializePin(levels_);
        setSubProcess(&ProbePairAudio::subProcess);
    }
    void subProcess(int32 frames) {
        const float* in = signal_.getBuffer() + getBlockPosition();
        float peak = 0;
        for (int32 k = 0; k < frames; ++k) peak = std::max(peak, std::fabs(in[k]));
        MpBlob blob;
        blob.setValueRaw(sizeof peak, &peak);
        levels_ = blob;
    }

private:
    AudioInPin signal_;
    BlobOutPin levels_;
};

// The drawn half: a blue bar from the left, as wide as the level's share of
// the width, on white.
class ProbePairGui : public wh_gui::MpGuiGfxBase {
public:
    ProbePairGui() { initializePin(levels_, &ProbePairGui::redraw); }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override {
        Graphics_base g(context);
        const Rect r = getRect();
        float level = 0;
        const MpBlob& b = levels_.getValue();
        if (b.getSize() == sizeof level) std::memcpy(&level, b.getData(), sizeof level);
        auto ground = g.CreateSolidColorBrush(Color::FromHexString(L"FFFFFF"));
        g.FillRectangle(Rect(0, 0, r.getWidth(), r.getHeight()), ground);
        auto bar = g.CreateSolidColorBrush(Color::FromHexString(L"0000FF"));
        g.FillRectangle(Rect(0, 0, std::clamp(level, 0.0f, 1.0f) * r.getWidth(), r.getHeight()),
                        bar);
        return 0;
    }

private:
    void redraw() { invalidateRect(); }
    MpGuiPin<MpBlob> levels_;
};

const bool registered = wh::Register<ProbeDrawnGui>::withId(L"Probe Drawn") &&
                        wh::Register<ProbePointerGui>::withId(L"Probe Pointer") &&
                        wh::Register<ProbePairAudio>::withId(L"Probe Pair") &&
                        wh::Register<ProbePairGui>::withId(L"Probe Pair");

} // namespace
