// The graphics host that a drawn module receives: the drawing factory,
// redraw and remeasure requests, pointer capture, and the platform menu and
// file dialog (made by providers that the user-interface host plugs in).
// Ids it does not answer itself go to a partner object (the user-interface
// host), so that one object handed to setHost answers every host interface.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "cairo_drawing.h"
#include "mp_sdk_gui_host.h"

namespace wh_host {

class GraphicsHost final : public wh_gui::IMpGraphicsHost, public wh_gui::IMpGraphicsHostBase {
public:
    using MenuProvider = std::function<int32(const MP1_RECT* rect, wh_gui::IMpPlatformMenu** menu)>;
    using DialogProvider = std::function<int32(int32 dialogType, wh_gui::IMpFileDialog** dialog)>;

    // factory: the drawing factory handed out (a reference is held).
    explicit GraphicsHost(IMpFactory* factory);
    ~GraphicsHost();
    GraphicsHost(const GraphicsHost&) = delete;
    GraphicsHost& operator=(const GraphicsHost&) = delete;

    // The object asked for every id that this one does not answer; not held.
    void setPartner(wh::IMpUnknown* partner) { partner_ = partner; }
    void setMenuProvider(MenuProvider provider) { menuProvider_ = std::move(provider); }
    void setDialogProvider(DialogProvider provider) { dialogProvider_ = std::move(provider); }

    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override;
    // The host owns this object: counts are kept for checks, never freeing.
    wh::int32 addRef() override { return ++refs_; }
    wh::int32 release() override { return --refs_; }

    int32 queryDrawingFactory(IMpFactory** factory) override;
    int32 requestRedraw(const MP1_RECT* rect) override;
    int32 requestRemeasure() override;
    int32 capturePointer() override;
    int32 queryPointerCapture(int32* captured) override;
    int32 releasePointer() override;
    int32 openPlatformMenu(const MP1_RECT* rect, wh_gui::IMpPlatformMenu** menu) override;
    int32 openFileDialog(int32 dialogType, wh_gui::IMpFileDialog** dialog) override;

    // What the module asked for: each redraw (no rectangle: the whole object).
    const std::vector<std::optional<MP1_RECT>>& redraws() const { return redraws_; }
    int remeasures() const { return remeasures_; }
    bool pointerCaptured() const { return captured_; }
    void clearRequests() {
        redraws_.clear();
        remeasures_ = 0;
    }
    // References held by others (1: only the host's own).
    wh::int32 referenceCount() const { return refs_; }

private:
    IMpFactory* factory_;
    wh::IMpUnknown* partner_ = nullptr;
    MenuProvider menuProvider_;
    DialogProvider dialogProvider_;
    std::vector<std::optional<MP1_RECT>> redraws_;
    int remeasures_ = 0;
    bool captured_ = false;
    wh::int32 refs_ = 1;
};

} // namespace wh_host
