// GUI module bases of the first GUI interface, the pin owner and the GUI pins.
// Everything here runs on the host's user-interface thread [ui]; nothing locks.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "mp_sdk_audio_interfaces.h"
#include "mp_sdk_base.h"
#include "mp_sdk_common.h"
#include "mp_sdk_gui_host.h"
#include "mp_sdk_gui_interfaces.h"

class MpGuiPinBase;

// Runs a module's change handler; owned by its pin.
class IGuiPinCallbackImpl {
public:
    virtual ~IGuiPinCallbackImpl() = default;
    virtual void operator()(std::int32_t voice) = 0;
};

// A handler taking no argument; I is the GUI interface the module derives from.
template <class I>
class IGuiPinCallback final : public IGuiPinCallbackImpl {
public:
    using Handler = void (I::*)();
    IGuiPinCallback(I* module, Handler handler) : module_(module), handler_(handler) {}
    void operator()(std::int32_t) override { (module_->*handler_)(); }

private:
    I* module_;
    Handler handler_;
};

// A handler that receives the voice.
template <class I>
class IGuiPinCallbackIndexed final : public IGuiPinCallbackImpl {
public:
    using Handler = void (I::*)(std::int32_t);
    IGuiPinCallbackIndexed(I* module, Handler handler) : module_(module), handler_(handler) {}
    void operator()(std::int32_t voice) override { (module_->*handler_)(voice); }

private:
    I* module_;
    Handler handler_;
};

// Maps pin ids to the pins, which are members of the module and not owned here.
// An exception that a pin or a change handler lets escape is answered -1.
class GuiPinOwner {
public:
    virtual ~GuiPinOwner();
    virtual std::int32_t pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                                     std::int32_t voice) = 0;

    // Stores a host value; the change handler waits for notifyPin.
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        const void* data);
    std::int32_t notifyPin(std::int32_t pinId, std::int32_t voice);
    // As setPin, running the change handler at once when the value changed.
    std::int32_t setPin2(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                         const void* data);
    MpGuiPinBase* getPin(std::int32_t pinId);
    // An id already in the map keeps its first pin.
    void addPin(std::int32_t pinId, MpGuiPinBase& pin);
    // 0 for an empty map, else the largest id plus one.
    std::int32_t nextFreePinId() const;

protected:
    // Pin registration of both GUI bases, one call per pin, as a rule in the
    // module's constructor in pin order. Without an id a pin takes the next
    // free one. A handler is a member function of module class M, bound
    // through the GUI interface of M's base (M::PinInterface); the indexed
    // form receives the voice.
    void initializePin(MpGuiPinBase& pin) { registerPin(nextFreePinId(), pin, nullptr); }
    void initializePin(MpGuiPinBase& pin, std::nullptr_t) { initializePin(pin); }
    template <class M>
    void initializePin(MpGuiPinBase& pin, void (M::*handler)()) {
        initializePin(nextFreePinId(), pin, handler);
    }
    void initializePin(std::int32_t pinId, MpGuiPinBase& pin) { registerPin(pinId, pin, nullptr); }
    void initializePin(std::int32_t pinId, MpGuiPinBase& pin, std::nullptr_t) {
        initializePin(pinId, pin);
    }
    template <class M>
    void initializePin(std::int32_t pinId, MpGuiPinBase& pin, void (M::*handler)()) {
        using I = typename M::PinInterface;
        registerPin(pinId, pin,
                    handler ? new IGuiPinCallback<I>(static_cast<M*>(this),
                                                     static_cast<void (I::*)()>(handler))
                            : nullptr);
    }
    template <class M>
    void initializePin(std::int32_t pinId, MpGuiPinBase& pin, void (M::*handler)(std::int32_t)) {
        using I = typename M::PinInterface;
        registerPin(
            pinId, pin,
            handler ? new IGuiPinCallbackIndexed<I>(static_cast<M*>(this),
                                                    static_cast<void (I::*)(std::int32_t)>(handler))
                    : nullptr);
    }

    // Sets the pin's fields, takes ownership of the callback, enters it into the map.
    void registerPin(std::int32_t pinId, MpGuiPinBase& pin, IGuiPinCallbackImpl* callback);

private:
    std::map<std::int32_t, MpGuiPinBase*> pins_;
};

class MpGuiPinBase {
public:
    MpGuiPinBase() = default;
    MpGuiPinBase(const MpGuiPinBase&) = delete;
    MpGuiPinBase& operator=(const MpGuiPinBase&) = delete;
    virtual ~MpGuiPinBase();
    // Stores a value from the host; true when it changed. The voice is not used.
    virtual bool set(std::int32_t voice, std::int32_t size, const void* data) = 0;
    virtual std::int32_t getDatatype() const = 0;

    std::int32_t getId() const { return id_; }

protected:
    // Hands the pin's wire form to the owner; -1 when the pin has no owner.
    std::int32_t transmit(std::int32_t size, const void* data);

private:
    friend class GuiPinOwner;
    std::int32_t id_ = -1;
    GuiPinOwner* owner_ = nullptr;
    IGuiPinCallbackImpl* callback_ = nullptr;
};

namespace wh_gui_pins {

// Host data of an untrusted size: a null pointer or a negative size is no data.
inline std::int32_t usableSize(std::int32_t size, const void* data) {
    return (data == nullptr || size < 0) ? 0 : size;
}

template <class T>
struct Traits;

// 4-byte values are compared by their bits on set, by == on assignment.
template <>
struct Traits<std::int32_t> {
    static constexpr std::int32_t datatype = 8;
    static bool differs(std::int32_t a, std::int32_t b) { return a != b; }
};

template <>
struct Traits<float> {
    static constexpr std::int32_t datatype = 6;
    // Unordered (NaN) counts as different; +0 equals -0.
    static bool differs(float a, float b) { return !(a == b); }
};

} // namespace wh_gui_pins

// int and float pins share their raw form: 4 bytes, compared by bits on set.
template <class T>
class MpGuiPin4Byte : public MpGuiPinBase {
    static_assert(sizeof(T) == 4);

public:
    bool set(std::int32_t, std::int32_t size, const void* data) override {
        size = wh_gui_pins::usableSize(size, data);
        if (size == 4 && std::memcmp(&value, data, 4) == 0) return false;
        if (size > 0) std::memcpy(&value, data, size < 4 ? size : 4);
        return true;
    }
    std::int32_t getDatatype() const override { return wh_gui_pins::Traits<T>::datatype; }
    virtual std::int32_t rawSize() const { return 4; }
    virtual const void* rawData() const { return &value; }
    virtual IGuiPinCallbackImpl* getDefaultEventHandler() { return nullptr; }

    const T& getValue() const { return value; }
    operator T() const { return value; }

protected:
    void assign(T v) {
        if (!wh_gui_pins::Traits<T>::differs(v, value)) return;
        value = v;
        transmit(rawSize(), rawData());
    }
    T value{};
};

// The int and float pins; the other types have their own classes below.
template <class T>
class MpGuiPin : public MpGuiPin4Byte<T> {
public:
    MpGuiPin& operator=(T v) {
        this->assign(v);
        return *this;
    }
    MpGuiPin& operator=(const MpGuiPin& other) {
        this->assign(other.value);
        return *this;
    }
};

template <>
class MpGuiPin<bool> : public MpGuiPinBase {
public:
    bool set(std::int32_t voice, std::int32_t size, const void* data) override;
    std::int32_t getDatatype() const override { return 4; }
    virtual std::int32_t rawSize() const { return 1; }
    virtual const void* rawData() const { return &value; }
    virtual IGuiPinCallbackImpl* getDefaultEventHandler() { return nullptr; }

    const bool& getValue() const { return value; }
    operator bool() const { return value; }
    MpGuiPin& operator=(bool v);
    MpGuiPin& operator=(const MpGuiPin& other) { return *this = other.value; }

protected:
    bool value = false;
};

template <>
class MpGuiPin<std::wstring> : public MpGuiPinBase {
public:
    bool set(std::int32_t voice, std::int32_t size, const void* data) override;
    std::int32_t getDatatype() const override { return 1; }
    virtual std::int32_t rawSize() const {
        return static_cast<std::int32_t>(value.size() * sizeof(wchar_t));
    }
    virtual const void* rawData() const { return value.data(); }
    virtual IGuiPinCallbackImpl* getDefaultEventHandler() { return nullptr; }

    const std::wstring& getValue() const { return value; }
    operator const std::wstring&() const { return value; }
    MpGuiPin& operator=(const std::wstring& v);
    MpGuiPin& operator=(const wchar_t* v) { return *this = std::wstring(v ? v : L""); }
    MpGuiPin& operator=(const MpGuiPin& other) { return *this = other.value; }

protected:
    std::wstring value;
};

template <>
class MpGuiPin<MpBlob> : public MpGuiPinBase {
public:
    bool set(std::int32_t voice, std::int32_t size, const void* data) override;
    std::int32_t getDatatype() const override { return 10; }
    virtual std::int32_t rawSize() const { return value.getSize(); }
    virtual const void* rawData() const { return value.getData(); }
    virtual IGuiPinCallbackImpl* getDefaultEventHandler() { return nullptr; }

    const MpBlob& getValue() const { return value; }
    operator const MpBlob&() const { return value; }
    MpGuiPin& operator=(const MpBlob& v);
    MpGuiPin& operator=(const MpGuiPin& other) { return *this = other.value; }

protected:
    MpBlob value;
};

// A text pin that also reads and takes UTF-8 (invalid input becomes U+FFFD).
class StringGuiPin : public MpGuiPin<std::wstring> {
public:
    using MpGuiPin<std::wstring>::operator=;
    StringGuiPin& operator=(const std::string& utf8);
    StringGuiPin& operator=(const char* utf8) { return *this = std::string(utf8 ? utf8 : ""); }
    StringGuiPin& operator=(const StringGuiPin& other) {
        MpGuiPin<std::wstring>::operator=(other);
        return *this;
    }
    operator std::string() const;
    std::string getUtf8() const { return static_cast<std::string>(*this); }
};

namespace wh_gui {
template <class M>
class FirstInterfaceGuard;
} // namespace wh_gui

// Base of the modules of the first GUI interface. The host arrives through
// setHost (from the factory, as IMpLegacyInitialization).
class MpGuiBase_base : public wh::IMpUserInterface,
                       public IoldSchoolInitialisation,
                       public wh::IMpLegacyInitialization,
                       public GuiPinOwner {
public:
    static constexpr wh::int32 registrationSubType = wh::SUB_TYPE_GUI;
    // The interface that change handlers are bound through.
    using PinInterface = wh::IMpUserInterface;
    // What the factory creates of module class M (see wh::Register).
    template <class M>
    using BoundaryGuard = wh_gui::FirstInterfaceGuard<M>;

    explicit MpGuiBase_base(wh::IMpUnknown* host = nullptr);
    wh::IMpUnknown* mainInterface() { return static_cast<wh::IMpUserInterface*>(this); }

    std::int32_t queryInterface(const wh::MpGuid& iid, void** object) override;
    std::int32_t addRef() override;
    std::int32_t release() override;

    std::int32_t initialize() override { return 0; }
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        void* data) override;
    std::int32_t notifyPin(std::int32_t pinId, std::int32_t voice) override;
    std::int32_t receiveMessageFromAudio(std::int32_t, std::int32_t, void*) override { return 0; }
    std::int32_t onCreateContextMenu() override { return 0; }
    std::int32_t onContextMenu(std::int32_t) override { return 0; }

    ~MpGuiBase_base() override;
    // Keeps the host's MP_IID_UI_HOST; -1 without one, and the factory then
    // creates no object (the host interfaces are not supported).
    std::int32_t setHost(wh::IMpUnknown* host) override;
    // -1 while there is no host.
    std::int32_t pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                             std::int32_t voice) override;

protected:
    wh::IMpUserInterfaceHost* getHost() const { return host_; }

private:
    std::int32_t refCount_ = 1;
    wh::IMpUserInterfaceHost* host_ = nullptr;
};

// The class the first-interface modules derive from; counts on its own.
class MpGuiBase : public MpGuiBase_base {
public:
    explicit MpGuiBase(wh::IMpUnknown* host = nullptr) : MpGuiBase_base(host) {}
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

// The object the factory makes of a first-interface module class M: every slot
// that runs module code answers -1 when an exception escapes it.
template <class M>
class FirstInterfaceGuard : public M {
public:
    std::int32_t setHost(wh::IMpUnknown* host) final {
        return wh::guardedSlot([&] { return M::setHost(host); });
    }
    std::int32_t initialize() final {
        return wh::guardedSlot([&] { return M::initialize(); });
    }
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        void* data) final {
        return wh::guardedSlot([&] { return M::setPin(pinId, voice, size, data); });
    }
    std::int32_t notifyPin(std::int32_t pinId, std::int32_t voice) final {
        return wh::guardedSlot([&] { return M::notifyPin(pinId, voice); });
    }
    std::int32_t receiveMessageFromAudio(std::int32_t id, std::int32_t size, void* data) final {
        return wh::guardedSlot([&] { return M::receiveMessageFromAudio(id, size, data); });
    }
    std::int32_t onCreateContextMenu() final {
        return wh::guardedSlot([&] { return M::onCreateContextMenu(); });
    }
    std::int32_t onContextMenu(std::int32_t selection) final {
        return wh::guardedSlot([&] { return M::onContextMenu(selection); });
    }
};

} // namespace wh_gui
