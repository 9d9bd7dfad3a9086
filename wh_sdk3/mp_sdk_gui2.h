// The second GUI interface and its bases MpGuiBase2 and WhGuiInvisibleBase. All calls come on the
// user-interface thread [ui]; nothing locks.
#pragma once

#include <cstdint>

#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"
#include "mp_sdk_gui_host.h"

namespace wh {

class IMpUserInterface2 : public IMpUnknown {
public:
    virtual int32_t setHost(IMpUnknown* host) = 0; // [ui]
    virtual int32_t initialize() = 0;              // [ui]
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size,
                           const void* data) = 0;                                            // [ui]
    virtual int32_t receiveMessageFromAudio(int32_t id, int32_t size, const void* data) = 0; // [ui]
    virtual int32_t populateContextMenu(float x, float y, IMpUnknown* itemSink) = 0;         // [ui]
    virtual int32_t onContextMenu(int32_t selection) = 0;                                    // [ui]
    virtual int32_t getToolTip(float x, float y, IMpUnknown* returnString) = 0;              // [ui]
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;                             // [ui]

protected:
    ~IMpUserInterface2() = default;
};

// Same table as IMpUserInterface2, answered under its own id.
class IMpUserInterface2B : public IMpUserInterface2 {
protected:
    ~IMpUserInterface2B() = default;
};

} // namespace wh

// Base of the modules of the second GUI interface. It counts no references:
// the classes derived from it do.
class MpGuiBase2 : public wh::IMpUserInterface2B, public GuiPinOwner {
public:
    static constexpr wh::int32 registrationSubType = wh::SUB_TYPE_GUI2;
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
    using Handler = void (wh::IMpUserInterface2::*)();
    using IndexedHandler = void (wh::IMpUserInterface2::*)(int32_t);

    void initializePin(MpGuiPinBase& pin) { registerPin(nextFreePinId(), pin, nullptr); }
    template <class M>
    void initializePin(MpGuiPinBase& pin, void (M::*handler)()) {
        initializePin(nextFreePinId(), pin, handler);
    }
    void initializePin(int32_t pinId, MpGuiPinBase& pin) { registerPin(pinId, pin, nullptr); }
    void initializePin(MpGuiPinBase& pin, std::nullptr_t) { initializePin(pin); }
    void initializePin(int32_t pinId, MpGuiPinBase& pin, std::nullptr_t) {
        initializePin(pinId, pin);
    }
    template <class M>
    void initializePin(int32_t pinId, MpGuiPinBase& pin, void (M::*handler)()) {
        registerPin(pinId, pin,
                    handler ? new IGuiPinCallback<wh::IMpUserInterface2>(
                                  this, static_cast<Handler>(handler))
                            : nullptr);
    }
    template <class M>
    void initializePin(int32_t pinId, MpGuiPinBase& pin, void (M::*handler)(int32_t)) {
        registerPin(pinId, pin,
                    handler ? new IGuiPinCallbackIndexed<wh::IMpUserInterface2>(
                                  this, static_cast<IndexedHandler>(handler))
                            : nullptr);
    }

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
