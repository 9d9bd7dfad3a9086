/*
 * Shares one drawing factory, a log of redraw and remeasure requests, the pointer-capture owner
 * and a menu provider among per-module seats. GraphicsHost owns a Shared block through a
 * shared_ptr, and each seat holds another, so the block outlives the host for as long as any seat
 * is alive. Seats write requests into the block. The host only reads and clears them. Interface
 * ids a seat does not answer itself are forwarded to the partner, which each seat holds a
 * reference to.
 */
#include "graphics_host.h"

#include <new>

namespace wh_host {

// The factory reference is taken here and released when the last owner of the block (the host or
// any seat) goes. Copying is deleted so that the reference cannot be released twice.
struct GraphicsHost::Shared {
    WhDrawing_API::IMpFactory* factory; // one reference held
    wh::IMpUnknown* partner;            // not held; each seat holds one
    MenuProvider menuProvider;
    std::vector<std::optional<WhDrawing_API::MP1_RECT>> redraws;
    int remeasures = 0;
    const GraphicsSeat* captor = nullptr;

    Shared(WhDrawing_API::IMpFactory* f, wh::IMpUnknown* p) : factory(f), partner(p) {
        if (factory) factory->addRef();
    }
    ~Shared() {
        if (factory) factory->release();
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
};

GraphicsHost::GraphicsHost(WhDrawing_API::IMpFactory* factory, wh::IMpUnknown* partner)
    : shared_(std::make_shared<Shared>(factory, partner)) {}

void GraphicsHost::setMenuProvider(MenuProvider provider) {
    shared_->menuProvider = std::move(provider);
}

Ref<GraphicsSeat> GraphicsHost::seat() {
    return Ref<GraphicsSeat>::adopt(new GraphicsSeat(shared_, shared_->partner));
}

wh::int32 GraphicsHost::openSeat(void** object) {
    if (!object) return wh::MP_FAIL;
    // nothrow turns an allocation failure into MP_FAIL with *object set to null, instead of an
    // exception escaping the call.
    auto* seat = new (std::nothrow) GraphicsSeat(shared_, shared_->partner);
    *object = static_cast<wh_gui::IMpGraphicsHost*>(seat);
    return seat ? wh::MP_OK : wh::MP_FAIL;
}

const std::vector<std::optional<WhDrawing_API::MP1_RECT>>& GraphicsHost::redraws() const {
    return shared_->redraws;
}

int GraphicsHost::remeasures() const { return shared_->remeasures; }

void GraphicsHost::clearRequests() {
    shared_->redraws.clear();
    shared_->remeasures = 0;
}

const GraphicsSeat* GraphicsHost::captor() const { return shared_->captor; }

GraphicsSeat::GraphicsSeat(std::shared_ptr<GraphicsHost::Shared> shared, wh::IMpUnknown* partner)
    : shared_(std::move(shared)), partner_(partner) {
    if (partner_) partner_->addRef();
}

GraphicsSeat::~GraphicsSeat() {
    // Clearing the capture here means captor() never points at a seat that has been freed.
    if (shared_->captor == this) shared_->captor = nullptr;
    if (partner_) partner_->release();
}

wh::int32 GraphicsSeat::queryInterface(const wh::MpGuid& iid, void** object) {
    // The unknown id, the seat's own id and the two guard cases are left to the base class. Only
    // other ids go to the partner.
    if (iid == wh::MP_IID_UNKNOWN || answers(iid) || !object || !partner_)
        return CountedAs::queryInterface(iid, object);
    return partner_->queryInterface(iid, object);
}

wh::int32 GraphicsSeat::queryDrawingFactory(WhDrawing_API::IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    *factory = shared_->factory;
    // With no factory the caller gets MP_NOSUPPORT and a null pointer. On success it gets a
    // reference of its own (the addRef below) and must release it.
    if (!*factory) return wh::MP_NOSUPPORT;
    (*factory)->addRef();
    return wh::MP_OK;
}

wh::int32 GraphicsSeat::requestRedraw(const WhDrawing_API::MP1_RECT* rect) {
    try {
        // A null rectangle is logged as nullopt, meaning the whole object. push_back may throw
        // bad_alloc, which is why it sits in the try.
        shared_->redraws.push_back(rect ? std::optional<WhDrawing_API::MP1_RECT>(*rect)
                                        : std::nullopt);
    } catch (...) { // no exception crosses a slot
        return wh::MP_FAIL;
    }
    return wh::MP_OK;
}

wh::int32 GraphicsSeat::requestRemeasure() {
    ++shared_->remeasures;
    return wh::MP_OK;
}

wh::int32 GraphicsSeat::capturePointer() {
    // Capture is taken over from whichever seat held it, and that seat is not told.
    shared_->captor = this;
    return wh::MP_OK;
}

wh::int32 GraphicsSeat::queryPointerCapture(wh::int32* captured) {
    if (!captured) return wh::MP_FAIL;
    *captured = shared_->captor == this ? 1 : 0;
    return wh::MP_OK;
}

wh::int32 GraphicsSeat::releasePointer() {
    if (shared_->captor == this) shared_->captor = nullptr;
    return wh::MP_OK;
}

wh::int32 GraphicsSeat::openPlatformMenu(const WhDrawing_API::MP1_RECT* rect,
                                         wh_gui::IMpPlatformMenu** menu) {
    if (!menu) return wh::MP_FAIL;
    *menu = nullptr;
    if (!shared_->menuProvider) return wh::MP_NOSUPPORT;
    try {
        return shared_->menuProvider(rect, menu);
    } catch (...) { // no exception crosses a slot
        return wh::MP_FAIL;
    }
}

} // namespace wh_host
