// The base class of drawn GUI modules, wh_gui::MpGuiGfxBase: layout, drawing
// and pointer input. [ui] throughout.
#pragma once

#include "mp_drawing.h"
#include "mp_sdk_gui2.h"
#include "mp_sdk_gui_host.h"
#include "mp_sdk_gui_interfaces.h"

namespace wh_gui {

template <class M>
class DrawnGuard;

// Base of every drawn module. Coordinates have their origin at the object's
// top-left corner; the size is that of the rectangle arrange stored.
class MpGuiGfxBase : public MpGuiBase2, public wh_gui_api::IMpGraphics3 {
public:
    using MP1_POINT = WhDrawing_API::MP1_POINT;
    using MP1_SIZE = WhDrawing_API::MP1_SIZE;
    using MP1_RECT = WhDrawing_API::MP1_RECT;

    // What the factory creates of module class M (see wh::Register).
    template <class M>
    using BoundaryGuard = DrawnGuard<M>;

    MpGuiGfxBase() = default;
    ~MpGuiGfxBase() override;

    std::int32_t queryInterface(const wh::MpGuid& iid, void** object) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override {
        const std::int32_t count = --refCount_;
        if (count == 0) delete this;
        return count;
    }

    // Keeps the graphics host (none when the host has no WH_IID_GRAPHICS_HOST),
    // then answers what MpGuiBase2::setHost answers.
    std::int32_t setHost(wh::IMpUnknown* host) override;

    // Desired size: the available size, at least 1 (a NaN size gives 1).
    std::int32_t measure(MP1_SIZE availableSize, MP1_SIZE* desiredSize) override;
    // Keeps the rectangle; a changed one asks for a redraw of the whole object.
    std::int32_t arrange(MP1_RECT finalRect) override;
    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext*) override { return 0; }
    // Pointer events and hitTest2 answer hitTest: the object takes every point.
    std::int32_t onPointerDown(std::int32_t, MP1_POINT point) override { return hitTest(point); }
    std::int32_t onPointerMove(std::int32_t, MP1_POINT point) override { return hitTest(point); }
    std::int32_t onPointerUp(std::int32_t, MP1_POINT point) override { return hitTest(point); }
    std::int32_t hitTest(MP1_POINT) override { return 0; }
    using MpGuiBase2::getToolTip;
    std::int32_t getToolTip(MP1_POINT, wh::IString*) override { return -1; }
    std::int32_t hitTest2(std::int32_t, MP1_POINT point) override { return hitTest(point); }
    std::int32_t onMouseWheel(std::int32_t, std::int32_t, MP1_POINT) override { return -1; }
    std::int32_t setHover(bool) override { return -1; }

    // The hosts kept from setHost, or null; the skin cache clients of a drawn
    // module reach the skin and the drawing factory through them.
    using MpGuiBase2::getHost;
    IMpGraphicsHost* getGraphicsHost() const { return graphicsHost_; }

protected:
    // The rectangle that arrange stored.
    WhDrawing::Rect getRect() const { return rect_; }
    // Asks for a redraw of the whole object (nothing without a graphics host).
    void invalidateRect() const;
    // Asks the host to measure the object again.
    void invalidateMeasure() const;

private:
    std::int32_t refCount_ = 1;
    IMpGraphicsHost* graphicsHost_ = nullptr;
    MP1_RECT rect_{0, 0, 0, 0};
};

// The object the factory makes of a drawn module class M: the slots of both
// the second GUI interface and the graphics interfaces answer -1 when an
// exception escapes the module's code.
template <class M>
class DrawnGuard : public SecondInterfaceGuard<M> {
    using MP1_POINT = WhDrawing_API::MP1_POINT;
    using MP1_SIZE = WhDrawing_API::MP1_SIZE;
    using MP1_RECT = WhDrawing_API::MP1_RECT;

public:
    using SecondInterfaceGuard<M>::getToolTip;
    std::int32_t measure(MP1_SIZE availableSize, MP1_SIZE* desiredSize) final {
        return wh::guardedSlot([&] { return M::measure(availableSize, desiredSize); });
    }
    std::int32_t arrange(MP1_RECT finalRect) final {
        return wh::guardedSlot([&] { return M::arrange(finalRect); });
    }
    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) final {
        return wh::guardedSlot([&] { return M::OnRender(context); });
    }
    std::int32_t onPointerDown(std::int32_t flags, MP1_POINT point) final {
        return wh::guardedSlot([&] { return M::onPointerDown(flags, point); });
    }
    std::int32_t onPointerMove(std::int32_t flags, MP1_POINT point) final {
        return wh::guardedSlot([&] { return M::onPointerMove(flags, point); });
    }
    std::int32_t onPointerUp(std::int32_t flags, MP1_POINT point) final {
        return wh::guardedSlot([&] { return M::onPointerUp(flags, point); });
    }
    std::int32_t hitTest(MP1_POINT point) final {
        return wh::guardedSlot([&] { return M::hitTest(point); });
    }
    std::int32_t getToolTip(MP1_POINT point, wh::IString* text) final {
        return wh::guardedSlot([&] { return M::getToolTip(point, text); });
    }
    std::int32_t hitTest2(std::int32_t flags, MP1_POINT point) final {
        return wh::guardedSlot([&] { return M::hitTest2(flags, point); });
    }
    std::int32_t onMouseWheel(std::int32_t flags, std::int32_t delta, MP1_POINT point) final {
        return wh::guardedSlot([&] { return M::onMouseWheel(flags, delta, point); });
    }
    std::int32_t setHover(bool isMouseOverMe) final {
        return wh::guardedSlot([&] { return M::setHover(isMouseOverMe); });
    }
};

} // namespace wh_gui
