/*
 * Implements the drawn-module base: it keeps a graphics host next to the user-interface host and
 * gives default layout. arrange stores the rectangle, and redraw and remeasure requests go through
 * the graphics host, so they do nothing when the host has none.
 */
#include "mp_sdk_gui_gfx.h"

namespace wh_gui {

namespace {

// For example, 0.5 gives 1, 200 gives 200, and NaN gives 1.
float atLeastOne(float v) { return v >= 1.0f ? v : 1.0f; } // NaN fails the comparison

} // namespace

MpGuiGfxBase::~MpGuiGfxBase() {
    if (graphicsHost_) graphicsHost_->release();
}

std::int32_t MpGuiGfxBase::queryInterface(const wh::MpGuid& iid, void** object) {
    // The three graphics ids share one IMpGraphics3 pointer; other ids fall to MpGuiBase2, which
    // answers the user-interface ids.
    if (iid == wh_gui_api::WH_IID_GRAPHICS_MPGUI || iid == wh_gui_api::WH_IID_GRAPHICS_MPGUI2 ||
        iid == wh_gui_api::WH_IID_GRAPHICS_MPGUI3) {
        if (!object) return wh::MP_NOSUPPORT;
        *object = static_cast<wh_gui_api::IMpGraphics3*>(this);
        addRef();
        return wh::MP_OK;
    }
    return MpGuiBase2::queryInterface(iid, object);
}

std::int32_t MpGuiGfxBase::setHost(wh::IMpUnknown* host) {
    // A second setHost replaces the graphics host instead of leaking it.
    if (graphicsHost_) std::exchange(graphicsHost_, nullptr)->release();
    if (host) {
        void* answer = nullptr;
        // Without a graphics host the pointer stays null, and invalidateRect and invalidateMeasure
        // then do nothing.
        if (host->queryInterface(WH_IID_GRAPHICS_HOST, &answer) == wh::MP_OK)
            graphicsHost_ = static_cast<IMpGraphicsHost*>(answer);
    }
    // Only this result is returned, so a missing graphics host does not make setHost fail.
    return MpGuiBase2::setHost(host);
}

std::int32_t MpGuiGfxBase::measure(MP1_SIZE availableSize, MP1_SIZE* desiredSize) {
    if (!desiredSize) return wh::MP_FAIL;
    // For example, an available 0 by 300 gives 1 by 300.
    desiredSize->width = atLeastOne(availableSize.width);
    desiredSize->height = atLeastOne(availableSize.height);
    return wh::MP_OK;
}

std::int32_t MpGuiGfxBase::arrange(MP1_RECT r) {
    // Exact comparison: an unchanged rectangle asks for no redraw.
    if (r.left == rect_.left && r.top == rect_.top && r.right == rect_.right &&
        r.bottom == rect_.bottom)
        return wh::MP_OK;
    rect_ = r;
    invalidateRect();
    return wh::MP_OK;
}

void MpGuiGfxBase::invalidateRect() const {
    // A null rectangle asks the host to redraw the whole object.
    if (graphicsHost_) graphicsHost_->requestRedraw(nullptr);
}

void MpGuiGfxBase::invalidateMeasure() const {
    if (graphicsHost_) graphicsHost_->requestRemeasure();
}

} // namespace wh_gui
