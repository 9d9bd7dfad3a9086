#include "graphics_host.h"

namespace wh_host {

GraphicsHost::GraphicsHost(IMpFactory* factory) : factory_(factory) {
    if (factory_) factory_->addRef();
}

GraphicsHost::~GraphicsHost() {
    if (factory_) factory_->release();
}

wh::int32 GraphicsHost::queryInterface(const wh::MpGuid& iid, void** object) {
    if (!object) return wh::MP_NOSUPPORT;
    *object = nullptr;
    if (iid == wh_gui::WH_IID_GRAPHICS_HOST || iid == wh::MP_IID_UNKNOWN) {
        *object = static_cast<wh_gui::IMpGraphicsHost*>(this);
    } else if (iid == wh_gui::WH_IID_GRAPHICS_HOST_BASE) {
        *object = static_cast<wh_gui::IMpGraphicsHostBase*>(this);
    } else {
        return partner_ ? partner_->queryInterface(iid, object) : wh::MP_NOSUPPORT;
    }
    addRef();
    return wh::MP_OK;
}

int32 GraphicsHost::queryDrawingFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    *factory = factory_;
    if (!factory_) return wh::MP_NOSUPPORT;
    factory_->addRef();
    return wh::MP_OK;
}

int32 GraphicsHost::requestRedraw(const MP1_RECT* rect) {
    redraws_.push_back(rect ? std::optional<MP1_RECT>(*rect) : std::nullopt);
    return wh::MP_OK;
}

int32 GraphicsHost::requestRemeasure() {
    ++remeasures_;
    return wh::MP_OK;
}

int32 GraphicsHost::capturePointer() {
    captured_ = true;
    return wh::MP_OK;
}

int32 GraphicsHost::queryPointerCapture(int32* captured) {
    if (!captured) return wh::MP_FAIL;
    *captured = captured_ ? 1 : 0;
    return wh::MP_OK;
}

int32 GraphicsHost::releasePointer() {
    captured_ = false;
    return wh::MP_OK;
}

int32 GraphicsHost::openPlatformMenu(const MP1_RECT* rect, wh_gui::IMpPlatformMenu** menu) {
    if (!menu) return wh::MP_FAIL;
    *menu = nullptr;
    return menuProvider_ ? menuProvider_(rect, menu) : wh::MP_NOSUPPORT;
}

int32 GraphicsHost::openFileDialog(int32 dialogType, wh_gui::IMpFileDialog** dialog) {
    if (!dialog) return wh::MP_FAIL;
    *dialog = nullptr;
    return dialogProvider_ ? dialogProvider_(dialogType, dialog) : wh::MP_NOSUPPORT;
}

} // namespace wh_host
