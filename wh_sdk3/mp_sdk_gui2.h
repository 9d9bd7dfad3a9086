// The bases of the second GUI interface, MpGuiBase2 and WhGuiInvisibleBase. All
// calls come on the user-interface thread [ui]; nothing locks.
#pragma once

#include <cstdint>

#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"
#include "mp_sdk_gui_host.h"
#include "mp_sdk_gui_interfaces.h"

namespace wh_gui {
template <class M>
class SecondInterfaceGuard;
} // namespace wh_gui

// Base of the modules of the second GUI interface. It counts no references:
// the classes derived from it do.
class MpGuiBase2 : public wh::IMpUserInterface2B, public GuiPinOwner {
public:
    static constexpr wh::int32 registrationSubType = wh::SUB_TYPE_GUI2;
    // The interface that change handlers are bound through.
    using PinInterface = wh::IMpUserInterface2;
    // What the factory creates of module class M (see wh::Register).
    template <class M>
    using BoundaryGuard = wh_gui::SecondInterfaceGuard<M>;
    wh::IMpUnknown* mainInterface() { return static_cast<wh::IMpUserInterface2B*>(this); }

    int32_t queryInterface(const wh::MpGuid& iid, void** object) override;

    // Keeps the host's MP_IID_UI_HOST2: 0, or -2 (and no host) without one.
    int32_t setHost(wh::IMpUnknown* host) override;
    int32_t initialize() override { return 0; }
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) override;
    int32_t receiveMessageFromAudio(int32_t, int32_t, const void*) override { return -1; }
    int32_t populateContextMenu(float, float, wh::IMpUnknown*) override { return -1; }
    int32_t onContextMenu(int32_t) override { return -1; }
    int32_t getToolTip(float, float, wh::IMpUnknown*) override { return -1; }
    int32_t notifyPin(int32_t pinId, int32_t voice) override;

    ~MpGuiBase2() override;
    // -1 while there is no host.
    int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override;

protected:
    // The user-interface host, or null before setHost or on a host without one.
    wh::IMpUserInterfaceHost2* getHost() const { return host_; }

private:
    wh::IMpUserInterfaceHost2* host_ = nullptr;
};

// Base of the second-interface modules that draw nothing.
class WhGuiInvisibleBase : public MpGuiBase2 {
public:
    int32_t addRef() override { return ++refCount_; }
    int32_t release() override {
        const int32_t count = --refCount_;
        if (count == 0) delete this;
        return count;
    }

private:
    int32_t refCount_ = 1;
};

namespace wh_gui {

// The object the factory makes of a second-interface module class M: every
// slot that runs module code answers -1 when an exception escapes it.
template <class M>
class SecondInterfaceGuard : public M {
public:
    using M::getToolTip;
    int32_t setHost(wh::IMpUnknown* host) final {
        return wh::guardedSlot([&] { return M::setHost(host); });
    }
    int32_t initialize() final {
        return wh::guardedSlot([&] { return M::initialize(); });
    }
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) final {
        return wh::guardedSlot([&] { return M::setPin(pinId, voice, size, data); });
    }
    int32_t receiveMessageFromAudio(int32_t id, int32_t size, const void* data) final {
        return wh::guardedSlot([&] { return M::receiveMessageFromAudio(id, size, data); });
    }
    int32_t populateContextMenu(float x, float y, wh::IMpUnknown* itemSink) final {
        return wh::guardedSlot([&] { return M::populateContextMenu(x, y, itemSink); });
    }
    int32_t onContextMenu(int32_t selection) final {
        return wh::guardedSlot([&] { return M::onContextMenu(selection); });
    }
    int32_t getToolTip(float x, float y, wh::IMpUnknown* returnString) final {
        return wh::guardedSlot([&] { return M::getToolTip(x, y, returnString); });
    }
    int32_t notifyPin(int32_t pinId, int32_t voice) final {
        return wh::guardedSlot([&] { return M::notifyPin(pinId, voice); });
    }
};

} // namespace wh_gui
