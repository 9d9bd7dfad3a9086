/*
 * Wraps one GUI object made by a module factory behind whichever of two interfaces its sub-type
 * gives. create asks the factory for the object and queries the matching interface. For sub-type 2
 * it also passes the host through setHost. Every later call goes to the first interface when it is
 * present, else to the second. The typed setters all go through setAndNotify, and the destructor
 * releases both interfaces and then the object.
 */
#include "gui_module.h"

#include "mp_text_convert.h"

namespace wh_host {

std::unique_ptr<GuiModule> GuiModule::create(wh::IMpFactory* factory, const std::wstring& id,
                                             std::int32_t subType, wh::IMpUnknown* host,
                                             std::int32_t* result) {
    // result is optional; writing through a reference to a local spares the steps below any null
    // checks. The answer is -1 for a null factory or a sub-type other than 1 or 2, the factory's
    // code when it makes nothing, and -2 when the wanted interface is not found.
    std::int32_t ignored = 0;
    std::int32_t& answer = result ? *result : ignored;
    answer = -1;
    if (!factory || (subType != 1 && subType != 2)) return nullptr;
    void* created = nullptr;
    answer = factory->createInstance(id.c_str(), subType, host, &created);
    if (answer != 0 || !created) return nullptr;

    std::unique_ptr<GuiModule> module(new GuiModule());
    module->subType_ = subType;
    module->object_ = static_cast<wh::IMpUnknown*>(created);
    void* found = nullptr;
    if (subType == 1) {
        if (module->object_->queryInterface(wh::MP_IID_GUI_PLUGIN, &found) == 0)
            module->first_ = static_cast<wh::IMpUserInterface*>(found);
    } else {
        if (module->object_->queryInterface(wh::MP_IID_GUI_PLUGIN2, &found) == 0)
            module->second_ = static_cast<wh::IMpUserInterface2*>(found);
        // For sub-type 2 the answer becomes setHost's, so a module whose setHost fails is still
        // returned, with that code in *result.
        if (module->second_) answer = module->second_->setHost(host);
    }
    if (!module->first_ && !module->second_) {
        answer = -2;
        return nullptr;
    }
    return module;
}

GuiModule::~GuiModule() {
    if (first_) first_->release();
    if (second_) second_->release();
    if (object_) object_->release();
}

std::int32_t GuiModule::initialize() {
    if (first_) return first_->initialize();
    if (second_) return second_->initialize();
    return -1;
}

std::int32_t GuiModule::setPin(std::int32_t pinId, const void* data, std::int32_t size,
                               std::int32_t voice) {
    // The first interface takes mutable data; hand it a copy it may touch.
    if (first_) {
        // The copy means the callee never writes into the caller's buffer. A null pointer or a
        // size of zero or less passes nullptr, but with the size as given.
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::vector<std::uint8_t> copy;
        if (bytes && size > 0) copy.assign(bytes, bytes + size);
        return first_->setPin(pinId, voice, size, copy.empty() ? nullptr : copy.data());
    }
    if (second_) return second_->setPin(pinId, voice, size, data);
    return -1;
}

std::int32_t GuiModule::notifyPin(std::int32_t pinId, std::int32_t voice) {
    if (first_) return first_->notifyPin(pinId, voice);
    if (second_) return second_->notifyPin(pinId, voice);
    return -1;
}

std::int32_t GuiModule::setAndNotify(std::int32_t pinId, const void* data, std::int32_t size) {
    // Both calls use voice 0. The notify is skipped when the set fails, and the set's code is
    // returned instead.
    const std::int32_t set = setPin(pinId, data, size);
    if (set != 0) return set;
    return notifyPin(pinId);
}

std::int32_t GuiModule::setInt(std::int32_t pinId, std::int32_t value) {
    return setAndNotify(pinId, &value, sizeof value);
}

std::int32_t GuiModule::setFloat(std::int32_t pinId, float value) {
    return setAndNotify(pinId, &value, sizeof value);
}

std::int32_t GuiModule::setBool(std::int32_t pinId, bool value) {
    const std::uint8_t byte = value ? 1 : 0;
    return setAndNotify(pinId, &byte, 1);
}

std::int32_t GuiModule::setText(std::int32_t pinId, const std::wstring& value) {
    // The size is in bytes with no terminator: two characters make 4 bytes where wchar_t is 2
    // bytes wide, and 8 where it is 4.
    return setAndNotify(pinId, value.data(),
                        static_cast<std::int32_t>(value.size() * sizeof(wchar_t)));
}

std::int32_t GuiModule::setUtf8(std::int32_t pinId, const std::string& value) {
    return setText(pinId, wh::wideFromUtf8(value));
}

std::int32_t GuiModule::setBlob(std::int32_t pinId, const std::vector<std::uint8_t>& value) {
    return setAndNotify(pinId, value.data(), static_cast<std::int32_t>(value.size()));
}

} // namespace wh_host
