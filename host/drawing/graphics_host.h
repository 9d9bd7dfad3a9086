// The graphics host of a patch, shared by every drawn module in it: the
// drawing factory, the log of redraw and remeasure requests, and the platform
// menus (made by a provider that the user-interface host plugs in). Each
// module object reaches it through a seat of its own, so that what belongs to
// one module, pointer capture, stays apart. A seat asks the partner (the
// user-interface host) for every id that is not its own: one object handed to
// setHost answers every host interface, and file dialogs have one provider
// whichever interface a module asks through. [ui] throughout.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host_ref.h"
#include "mp_drawing_api.h"
#include "mp_sdk_gui_host.h"

namespace wh_host {

class GraphicsSeat;

class GraphicsHost {
public:
    using MenuProvider = std::function<wh::int32(const WhDrawing_API::MP1_RECT* rect,
                                                 wh_gui::IMpPlatformMenu** menu)>;

    // factory: the drawing factory handed out (a reference is held; null:
    // none). partner: asked for the ids that a seat does not answer; each
    // seat holds a reference of it, so it must outlive only this object (the
    // user-interface host owns its graphics host).
    explicit GraphicsHost(WhDrawing_API::IMpFactory* factory, wh::IMpUnknown* partner = nullptr);
    GraphicsHost(const GraphicsHost&) = delete;
    GraphicsHost& operator=(const GraphicsHost&) = delete;

    void setMenuProvider(MenuProvider provider);

    // A seat for one module object: what a module receives when it asks for
    // WH_IID_GRAPHICS_HOST. The seats keep what they share alive.
    Ref<GraphicsSeat> seat();
    // The same as queryInterface answers it: a new seat with one reference.
    wh::int32 openSeat(void** object);

    // What the modules asked for: each redraw (no rectangle: the whole object).
    const std::vector<std::optional<WhDrawing_API::MP1_RECT>>& redraws() const;
    int remeasures() const;
    void clearRequests();
    // The seat that holds the pointer; null when none does.
    const GraphicsSeat* captor() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

class GraphicsSeat final : public Counted<wh_gui::IMpGraphicsHost> {
public:
    // WH_IID_GRAPHICS_HOST gives this seat again (the same module asking).
    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override;

    wh::int32 queryDrawingFactory(WhDrawing_API::IMpFactory** factory) override;
    wh::int32 requestRedraw(const WhDrawing_API::MP1_RECT* rect) override;
    wh::int32 requestRemeasure() override;
    // One seat holds the pointer at a time: a capture takes it over, and only
    // the seat that holds it gives it back.
    wh::int32 capturePointer() override;
    wh::int32 queryPointerCapture(wh::int32* captured) override;
    wh::int32 releasePointer() override;
    wh::int32 openPlatformMenu(const WhDrawing_API::MP1_RECT* rect,
                               wh_gui::IMpPlatformMenu** menu) override;

private:
    friend class GraphicsHost;
    GraphicsSeat(std::shared_ptr<GraphicsHost::Shared> shared, wh::IMpUnknown* partner);
    ~GraphicsSeat() override;
    bool answers(const wh::MpGuid& iid) const override {
        return iid == wh_gui::WH_IID_GRAPHICS_HOST;
    }

    std::shared_ptr<GraphicsHost::Shared> shared_;
    wh::IMpUnknown* partner_; // one reference held
};

} // namespace wh_host
