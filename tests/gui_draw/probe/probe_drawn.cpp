// A drawn probe module for the drawing tests: a white ground, a line, a
// gradient band, a text and, when its Image pin names a PNG, that bitmap at
// its own size; its Fail pin makes it fail. Positions are fixed so that pixel
// probes know where to look.
#include <new>
#include <stdexcept>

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

    int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override {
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

const bool registered = wh::Register<ProbeDrawnGui>::withId(L"Probe Drawn");

} // namespace
