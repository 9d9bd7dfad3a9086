/*
 * Dispatches host pin calls to GUI pins and implements the first GUI interface. Pins register with
 * an owner under an id; setPin, notifyPin and setPin2 look the pin up, answer -1 for an unknown
 * id, and run its set and callback inside guardedSlot so no throw reaches the host. Assigning a
 * typed pin sends the value out through the owner's pinTransmit only when it changed.
 * MpGuiBase_base keeps its own reference count and holds the UI host obtained in setHost until it
 * is destroyed.
 */
#include "mp_sdk_gui.h"

#include "mp_text_convert.h"

// ---- pin owner

GuiPinOwner::~GuiPinOwner() { pins_.clear(); }

MpGuiPinBase* GuiPinOwner::getPin(std::int32_t pinId) {
    const auto it = pins_.find(pinId);
    return it == pins_.end() ? nullptr : it->second;
}

// Only the pin's address is stored, so the pin must outlive its registration; a second pin under
// an existing id is ignored.
void GuiPinOwner::addPin(std::int32_t pinId, MpGuiPinBase& pin) { pins_.emplace(pinId, &pin); }

std::int32_t GuiPinOwner::nextFreePinId() const {
    // One past the highest id, 0 when empty: ids 0, 1 and 5 give 6.
    return pins_.empty() ? 0 : pins_.rbegin()->first + 1;
}

void GuiPinOwner::registerPin(std::int32_t pinId, MpGuiPinBase& pin,
                              IGuiPinCallbackImpl* callback) {
    pin.id_ = pinId;
    pin.owner_ = this;
    // The pin owns its callback: any earlier one is deleted before the new one, possibly null, is
    // stored.
    delete pin.callback_;
    pin.callback_ = callback;
    addPin(pinId, pin);
}

std::int32_t GuiPinOwner::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                 const void* data) {
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin) return -1;
    return wh::guardedSlot([&] {
        pin->set(voice, size, data);
        return 0;
    });
}

std::int32_t GuiPinOwner::notifyPin(std::int32_t pinId, std::int32_t voice) {
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin) return -1;
    // Runs the callback without setting the value.
    return wh::guardedSlot([&] {
        if (pin->callback_) (*pin->callback_)(voice);
        return 0;
    });
}

std::int32_t GuiPinOwner::setPin2(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                  const void* data) {
    MpGuiPinBase* pin = getPin(pinId);
    if (!pin) return -1;
    return wh::guardedSlot([&] {
        // The callback runs only when set reports a change.
        if (pin->set(voice, size, data) && pin->callback_) (*pin->callback_)(voice);
        return 0;
    });
}

// ---- pins

MpGuiPinBase::~MpGuiPinBase() { delete callback_; }

std::int32_t MpGuiPinBase::transmit(std::int32_t size, const void* data) {
    // An unregistered pin answers -1; the voice sent is always 0.
    return owner_ ? owner_->pinTransmit(id_, size, data, 0) : -1;
}

bool MpGuiPin<bool>::set(std::int32_t, std::int32_t size, const void* data) {
    size = wh_gui_pins::usableSize(size, data);
    if (size == 0) return false; // nothing to read
    // A 4-byte value is read as int32, any non-zero being true, and always reports a change, even
    // when the value is the same.
    if (size == 4) {
        std::int32_t v;
        std::memcpy(&v, data, 4);
        value = v != 0;
        return true;
    }
    // Other sizes carry the value in their first byte; a bool holds only 0 or 1.
    const bool v = *static_cast<const unsigned char*>(data) != 0;
    // Only a one-byte value equal to the current one reports no change; sizes 2, 3, 5 and up
    // always report one.
    if (size == 1 && v == value) return false;
    value = v;
    return true;
}

MpGuiPin<bool>& MpGuiPin<bool>::operator=(bool v) {
    // Assigning the current value sends nothing.
    if (v != value) {
        value = v;
        transmit(rawSize(), rawData());
    }
    return *this;
}

bool MpGuiPin<std::wstring>::set(std::int32_t, std::int32_t size, const void* data) {
    size = wh_gui_pins::usableSize(size, data);
    const size_t bytes = static_cast<size_t>(size);
    if (bytes == value.size() * sizeof(wchar_t) &&
        (bytes == 0 || std::memcmp(value.data(), data, bytes) == 0))
        return false;
    // Trailing bytes that fill no whole wchar_t are dropped: with a 4-byte wchar_t, 10 bytes give
    // 2 characters.
    value.resize(bytes / sizeof(wchar_t));
    if (!value.empty()) std::memcpy(value.data(), data, value.size() * sizeof(wchar_t));
    return true;
}

MpGuiPin<std::wstring>& MpGuiPin<std::wstring>::operator=(const std::wstring& v) {
    if (v != value) {
        value = v;
        transmit(rawSize(), rawData());
    }
    return *this;
}

bool MpGuiPin<MpBlob>::set(std::int32_t, std::int32_t size, const void* data) {
    size = wh_gui_pins::usableSize(size, data);
    // An equal size with equal bytes counts as no change; size 0 skips the byte comparison.
    if (size == value.getSize() && (size == 0 || std::memcmp(value.getData(), data, size) == 0))
        return false;
    value.setValueRaw(static_cast<size_t>(size), data);
    return true;
}

MpGuiPin<MpBlob>& MpGuiPin<MpBlob>::operator=(const MpBlob& v) {
    if (v != value) {
        value = v;
        transmit(rawSize(), rawData());
    }
    return *this;
}

StringGuiPin& StringGuiPin::operator=(const std::string& utf8) {
    // Goes through the wide assignment, so it transmits only when the wide value changes.
    MpGuiPin<std::wstring>::operator=(wh::wideFromUtf8(utf8));
    return *this;
}

// Converts the current value on each call.
StringGuiPin::operator std::string() const { return wh::utf8FromWide(value); }

// ---- first GUI interface

MpGuiBase_base::MpGuiBase_base(wh::IMpUnknown*) {}

MpGuiBase_base::~MpGuiBase_base() {
    if (host_) host_->release();
}

std::int32_t MpGuiBase_base::queryInterface(const wh::MpGuid& iid, void** object) {
    if (!object) return -1;
    *object = nullptr;
    // Both ids give the IMpUserInterface pointer; the legacy id gives the other base's pointer,
    // and each success adds a reference.
    if (iid == wh::MP_IID_UNKNOWN || iid == wh::MP_IID_GUI_PLUGIN) {
        *object = static_cast<wh::IMpUserInterface*>(this);
    } else if (iid == wh::MP_IID_LEGACY_INITIALIZATION) {
        *object = static_cast<wh::IMpLegacyInitialization*>(this);
    } else {
        return -2;
    }
    addRef();
    return 0;
}

std::int32_t MpGuiBase_base::addRef() { return ++refCount_; }

std::int32_t MpGuiBase_base::release() {
    const std::int32_t count = --refCount_;
    // The count is kept in a local, so the return reads no member after delete.
    if (count == 0) delete this;
    return count;
}

std::int32_t MpGuiBase_base::setHost(wh::IMpUnknown* host) {
    void* found = nullptr;
    // The host must answer MP_IID_UI_HOST; otherwise the earlier host stays and -1 is answered,
    // which create turns into MP_FAIL for SUB_TYPE_GUI.
    if (!host || host->queryInterface(wh::MP_IID_UI_HOST, &found) != 0 || !found) return -1;
    // queryInterface added a reference to found, so releasing the old host leaves exactly one
    // held.
    if (host_) host_->release();
    host_ = static_cast<wh::IMpUserInterfaceHost*>(found);
    return 0;
}

std::int32_t MpGuiBase_base::pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                                         std::int32_t voice) {
    // Without a host, nothing is sent and -1 is answered.
    return host_ ? host_->pinTransmit(pinId, size, data, voice) : -1;
}

std::int32_t MpGuiBase_base::setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                                    void* data) {
    return GuiPinOwner::setPin(pinId, voice, size, data);
}

std::int32_t MpGuiBase_base::notifyPin(std::int32_t pinId, std::int32_t voice) {
    return GuiPinOwner::notifyPin(pinId, voice);
}
