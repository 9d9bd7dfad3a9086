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

    std::int32_t queryInterface(const wh::MpGuid& iid, void** object) override;

    // Keeps the host's MP_IID_UI_HOST2: 0, or -2 (and no host) without one.
    std::int32_t setHost(wh::IMpUnknown* host) override;
    std::int32_t initialize() override { return 0; }
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        const void* data) override;
    std::int32_t receiveMessageFromAudio(std::int32_t, std::int32_t, const void*) override {
        return -1;
    }
    std::int32_t populateContextMenu(float, float, wh::IMpUnknown*) override { return -1; }
    std::int32_t onContextMenu(std::int32_t) override { return -1; }
    std::int32_t getToolTip(float, float, wh::IMpUnknown*) override { return -1; }
    std::int32_t notifyPin(std::int32_t pinId, std::int32_t voice) override;

    ~MpGuiBase2() override;
    // -1 while there is no host.
    std::int32_t pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                             std::int32_t voice) override;

protected:
    // The user-interface host, or null before setHost or on a host without one.
    wh::IMpUserInterfaceHost2* getHost() const { return host_; }
    // Tells the host of a fault the user should know of (one line of UTF-8,
    // without the module's name); -2 when the host takes no such report.
    std::int32_t reportFault(const char* utf8Text) const;

private:
    wh::IMpUserInterfaceHost2* host_ = nullptr;
};

// Base of the second-interface modules that draw nothing.
class WhGuiInvisibleBase : public MpGuiBase2 {
public:
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override {
        const std::int32_t count = --refCount_;
        if (count == 0) delete this;
        return count;
    }

private:
    std::int32_t refCount_ = 1;
};

namespace wh_gui {

// The object the factory makes of a second-interface module class M: every
// slot that runs module code answers -1 when an exception escapes it.
template <class M>
class SecondInterfaceGuard : public M {
public:
    using M::getToolTip;
    std::int32_t setHost(wh::IMpUnknown* host) final {
        return wh::guardedSlot([&] { return M::setHost(host); });
    }
    std::int32_t initialize() final {
        return wh::guardedSlot([&] { return M::initialize(); });
    }
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        const void* data) final {
        return wh::guardedSlot([&] { return M::setPin(pinId, voice, size, data); });
    }
    std::int32_t receiveMessageFromAudio(std::int32_t id, std::int32_t size,
                                         const void* data) final {
        return wh::guardedSlot([&] { return M::receiveMessageFromAudio(id, size, data); });
    }
    std::int32_t populateContextMenu(float x, float y, wh::IMpUnknown* itemSink) final {
        return wh::guardedSlot([&] { return M::populateContextMenu(x, y, itemSink); });
    }
    std::int32_t onContextMenu(std::int32_t selection) final {
        return wh::guardedSlot([&] { return M::onContextMenu(selection); });
    }
    std::int32_t getToolTip(float x, float y, wh::IMpUnknown* returnString) final {
        return wh::guardedSlot([&] { return M::getToolTip(x, y, returnString); });
    }
    std::int32_t notifyPin(std::int32_t pinId, std::int32_t voice) final {
        return wh::guardedSlot([&] { return M::notifyPin(pinId, voice); });
    }
};

} // namespace wh_gui
