/*
 * Implements the host-facing plumbing of MpGuiBase2: interface lookup, keeping and releasing the
 * user-interface host, sending pin values to it, fault reports and pin calls. Incoming pin calls
 * go to the pin map that GuiPinOwner holds, and outgoing values go through the host kept by
 * setHost, so pinTransmit answers -1 until setHost has succeeded.
 */
#include "mp_sdk_gui2.h"

MpGuiBase2::~MpGuiBase2() {
    if (host_) host_->release();
}

std::int32_t MpGuiBase2::queryInterface(const wh::MpGuid& iid, void** object) {
    if (!object) return -1;
    *object = nullptr;
    // All three ids give the same pointer; the addRef is counted by the derived class.
    if (iid == wh::MP_IID_UNKNOWN || iid == wh::MP_IID_GUI_PLUGIN2 ||
        iid == wh::MP_IID_GUI_PLUGIN2B) {
        *object = static_cast<wh::IMpUserInterface2B*>(this);
        addRef();
        return 0;
    }
    return -2;
}

std::int32_t MpGuiBase2::setHost(wh::IMpUnknown* host) {
    void* found = nullptr;
    // A failed query may still have written to found, so it is cleared.
    if (host && (host->queryInterface(wh::MP_IID_UI_HOST2, &found) != 0)) found = nullptr;
    // The new host is queried before the old one is released, so passing the same host again
    // works.
    if (host_) host_->release();
    host_ = static_cast<wh::IMpUserInterfaceHost2*>(found);
    return host_ ? 0 : -2;
}

std::int32_t MpGuiBase2::pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                                     std::int32_t voice) {
    return host_ ? host_->pinTransmit(pinId, size, data, voice) : -1;
}

std::int32_t MpGuiBase2::reportFault(const char* utf8Text) const {
    if (!host_ || !utf8Text) return -1;
    void* answer = nullptr;
    // The fault interface is asked for on each call and released after use.
    if (host_->queryInterface(wh::MP_IID_GUI_FAULT_REPORT, &answer) != 0 || !answer) return -2;
    auto* report = static_cast<wh::IMpGuiFaultReport*>(answer);
    const std::int32_t result = report->reportFault(utf8Text);
    report->release();
    return result;
}

std::int32_t MpGuiBase2::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                const void* data) {
    // Both host slots resolve to the one pin map of GuiPinOwner.
    return GuiPinOwner::setPin(pinId, voice, size, data);
}

std::int32_t MpGuiBase2::notifyPin(std::int32_t pinId, std::int32_t voice) {
    return GuiPinOwner::notifyPin(pinId, voice);
}
