// A drawn scroll bar: a rounded bar with a rounded thumb showing the span
// (Position, PageSize) of a range (TotalSize). Track clicks page, the thumb's
// body moves the span, its two ends resize it, and two hold inputs step it on
// a timer. Pin values arrive from the host unchecked, so every sum of them is
// taken in 64 bits and clamped back into the int range.
#include <algorithm>
#include <cstdint>
#include <string>

#include "ControlSupport.h"
#include "TimerManager.h"
#include "mp_sdk_gui_gfx.h"

using namespace WhDrawing;

namespace {

using tevra::clampedInt;
using tevra::saturatingInt;

// Keeps no position of its own: page clicks, drags and timer steps write the pins, and each redraw
// reads them back through geometry().
class ScrollBarGui : public wh_gui::MpGuiGfxBase, public TimerClient {
public:
    ScrollBarGui() {
        // A pin change only repaints; the two hold pins start the stepping timer instead.
        initializePin(position_, &ScrollBarGui::refresh);
        initializePin(pageSize_, &ScrollBarGui::refresh);
        initializePin(totalSize_, &ScrollBarGui::refresh);
        initializePin(mouseDown_, &ScrollBarGui::refresh);
        initializePin(holdBack_, &ScrollBarGui::startAnimation);
        initializePin(holdForward_, &ScrollBarGui::startAnimation);
        initializePin(backgroundColor_, &ScrollBarGui::refresh);
        initializePin(thumbColor_, &ScrollBarGui::refresh);
        initializePin(gripColor_, &ScrollBarGui::refresh);
    }

    // Takes all the space offered, but never less than 4 in either direction.
    std::int32_t measure(MP1_SIZE available, MP1_SIZE* desired) override {
        if (!desired) return wh::MP_FAIL;
        desired->width = available.width >= 4.0f ? available.width : 4.0f; // NaN gives 4
        desired->height = available.height >= 4.0f ? available.height : 4.0f;
        return wh::MP_OK;
    }

    // Draws three layers inside the control's clip: the rounded bar, the thumb from s to e across
    // the full thickness, and a grip dot of radius d/4 half a thickness inside each thumb end.
    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override {
        Graphics_base g(context);
        if (!g) return wh::MP_OK;
        const Geometry m = geometry();
        auto background = g.CreateSolidColorBrush(Color::FromHexString(backgroundColor_));
        auto thumb = g.CreateSolidColorBrush(Color::FromHexString(thumbColor_));
        auto grip = g.CreateSolidColorBrush(Color::FromHexString(gripColor_));

        const Rect layout = getRect();
        g.PushAxisAlignedClip(layout);
        const float d = float(m.d), s = float(m.s), e = float(m.e);
        const float radius = d / 2.0f;
        g.FillRoundedRectangle(layout, radius, radius, background);
        const bool horizontal = m.width > m.height;
        g.FillRoundedRectangle(horizontal ? Rect(s, 0, e, d) : Rect(0, s, d, e), radius, radius,
                               thumb);
        for (const float along : {s + d / 2.0f, e - d / 2.0f}) {
            const Point centre = horizontal ? Point(along, d / 2.0f) : Point(d / 2.0f, along);
            g.FillEllipse(centre, d / 4.0f, d / 4.0f, grip);
        }
        g.PopAxisAlignedClip();
        return wh::MP_OK;
    }

    // A press off the bar's thickness does nothing; otherwise its place along the bar picks a page
    // step before or after the thumb, or one of three thumb zones, each end zone one thickness
    // long.
    std::int32_t onPointerDown(std::int32_t, MP1_POINT point) override {
        mouseDown_ = true;
        const Geometry m = geometry();
        const bool vertical = m.height > m.width;
        const double along = vertical ? point.y : point.x;
        const double across = vertical ? point.x : point.y;
        if (!(across >= 0 && across < m.d)) return wh::MP_OK;

        // Read into 64 bits so position plus page, or total minus page, cannot overflow before
        // clampedInt. Paging uses the raw pins, not geometry's floor of 64.
        const std::int64_t position = position_, pageSize = pageSize_, totalSize = totalSize_;
        if (along >= 0 && along < m.s) {
            // Position 100, page 250 gives 0.
            position_ = clampedInt(std::max<std::int64_t>(position - pageSize, 0));
        } else if (along >= m.e && along < m.length) {
            // Position 600, page 250, total 1000 gives 750, where the span's end meets TotalSize.
            position_ = clampedInt(std::min(position + pageSize, totalSize - pageSize));
        } else if (m.travel > 0 && along >= m.s && along < m.e) {
            // Which part of the thumb: its start end, its body or its far end.
            if (along < m.s + m.d) {
                // The anchor is the press point less the start reference s + D, so a - anchor in
                // onPointerMove is the new start reference; the far reference e - D stays fixed.
                startDrag(0, float(point.x - (m.s + m.D)), float(point.y - (m.s + m.D)));
                fixedEnd_ = float(m.e - m.D);
            } else if (along < m.e - m.d) {
                startDrag(1, float(point.x - (m.s + m.D)), float(point.y - (m.s + m.D)));
            } else {
                // Measured the other way, from the press to the far reference e - D, so a + anchor
                // is the new far reference.
                startDrag(2, float((m.e - m.D) - point.x), float((m.e - m.D) - point.y));
            }
        }
        return wh::MP_OK;
    }

    std::int32_t onPointerMove(std::int32_t, MP1_POINT point) override {
        const Geometry m = geometry();
        // A bar that lost its travel since the press takes no drag: the
        // conversions below divide by the travel.
        if (dragMode_ >= 0 && m.travel > 0) {
            const bool vertical = m.height > m.width;
            const double a = vertical ? point.y : point.x;
            const double anchor = vertical ? dragAnchorY_ : dragAnchorX_;
            const double T = m.travel, D = m.D;
            const std::int64_t totalSize = totalSize_;
            if (dragMode_ == 0) {
                // v, the new start reference, stays between D (position 0) and the fixed far end
                // (no span); e.g. T 70, total 1000 and v - D of 14 give position 200.
                const double v = std::min(std::max(D, a - anchor), double(fixedEnd_));
                position_ = clampedInt(std::min<std::int64_t>(
                    saturatingInt((v - D) / T * double(totalSize)), totalSize - kMinimumPageSize));
                // The page is what lies between v and the fixed end, floored at 64 so the thumb
                // keeps a span.
                pageSize_ = std::max(saturatingInt((fixedEnd_ - v) / T * double(totalSize)),
                                     kMinimumPageSize);
            } else if (dragMode_ == 1) {
                // The span is kept and only moved; the cap on v stops e at the bar's end.
                const double v = std::min(m.length - double(m.page) / double(m.total) * T - D,
                                          std::max(D, a - anchor));
                position_ = saturatingInt((v - D) / T * double(totalSize));
            } else {
                // a0 is the current start reference; the far reference may not come before it, nor
                // carry e past the bar's end.
                const double a0 = double(position_) / double(m.total) * T + D;
                const double len = std::min(m.length - a0 - D, std::max(0.0, a + anchor - a0));
                pageSize_ = std::max(saturatingInt(len / T * double(totalSize)), kMinimumPageSize);
            }
        }
        invalidateRect();
        return wh::MP_OK;
    }

    // Ends any drag and the press; capture is given back only if the host still reports it held.
    std::int32_t onPointerUp(std::int32_t, MP1_POINT) override {
        if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) {
            std::int32_t captured = 0;
            host->queryPointerCapture(&captured);
            if (captured) host->releasePointer();
        }
        dragMode_ = -1;
        mouseDown_ = false;
        return wh::MP_OK;
    }

    bool OnTimer() override {
        // Each tick steps a sixteenth of the page, truncated: page 320 steps 20, a page under 16
        // steps 0. Back stops at 0, forward at TotalSize less PageSize.
        const std::int64_t step = pageSize_ / 16;
        const std::int64_t last = std::int64_t(totalSize_) - pageSize_;
        if (holdBack_ && position_ > 0)
            position_ = clampedInt(std::max<std::int64_t>(position_ - step, 0));
        if (holdForward_ && position_ < last)
            position_ = clampedInt(std::min(position_ + step, last));
        invalidateRect();
        // True only while a hold pin is still set.
        return holdBack_ || holdForward_;
    }

private:
    // Floor for total and page in geometry(), so a zero or negative TotalSize divides nothing by
    // zero there.
    static constexpr std::int32_t kMinimumPageSize =
        64; // the least span shown and left by end drags

    // The bar's measures along and across, and the thumb's extent [s, e)
    // along it. Without travel the thumb covers the whole bar.
    struct Geometry {
        // d is the thickness, D one and a half of it, travel the long side less three thicknesses.
        double width, height, d, length, D, travel;
        std::int64_t total, page;
        double s, e;
    };

    Geometry geometry() const {
        const Rect r = getRect();
        Geometry m{};
        m.width = r.getWidth();
        m.height = r.getHeight();
        m.d = std::min(m.width, m.height);
        m.length = std::max(m.width, m.height);
        m.D = 1.5 * m.d;
        // The thumb's least extent is 3d, so only travel maps the range: width 100, height 10,
        // total 1000, page 250, position 0 give s 0, e 47.5.
        m.travel = m.length - 3.0 * m.d;
        m.total = std::max<std::int64_t>(totalSize_, kMinimumPageSize);
        m.page = std::max<std::int64_t>(pageSize_, kMinimumPageSize);
        if (m.travel > 0) {
            m.s = double(position_) / double(m.total) * m.travel;
            m.e = double(position_ + m.page) / double(m.total) * m.travel + 3.0 * m.d;
        } else {
            m.s = 0;
            m.e = m.length;
        }
        return m;
    }

    // Asks the host, if any, to capture the pointer until onPointerUp releases it.
    void startDrag(std::int32_t mode, float anchorX, float anchorY) {
        dragMode_ = mode;
        dragAnchorX_ = anchorX;
        dragAnchorY_ = anchorY;
        if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) host->capturePointer();
    }

    void refresh() { invalidateRect(); }
    void startAnimation() {
        if (holdBack_ || holdForward_) StartTimer(17);
    }

    MpGuiPin<std::int32_t> position_;
    MpGuiPin<std::int32_t> pageSize_;
    MpGuiPin<std::int32_t> totalSize_;
    MpGuiPin<bool> mouseDown_;
    MpGuiPin<bool> holdBack_;
    MpGuiPin<bool> holdForward_;
    MpGuiPin<std::wstring> backgroundColor_;
    MpGuiPin<std::wstring> thumbColor_;
    MpGuiPin<std::wstring> gripColor_;

    std::int32_t dragMode_ = -1; // -1 none, 0 start end, 1 body, 2 far end
    // The press relative to the dragged reference, per axis; moves use only the long axis.
    float dragAnchorX_ = 0;
    float dragAnchorY_ = 0;
    float fixedEnd_ = 0; // start-end drag: the far end's reference point
};

const bool registered = wh::Register<ScrollBarGui>::withId(L"Tevra-Scroll Bar");

} // namespace
