// One GUI module object as the host drives it: created through the factory,
// given its host, then set and notified pin by pin. [ui]
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mp_sdk_common.h"
#include "mp_sdk_gui_interfaces.h"

namespace wh_host {

class GuiModule {
public:
    // Sub-type 1: the factory hands over the host. Sub-type 2: the host goes
    // to setHost after creation. Null when the factory gives no object;
    // *result (when given) receives the factory's answer, then setHost's.
    static std::unique_ptr<GuiModule> create(wh::IMpFactory* factory, const std::wstring& id,
                                             std::int32_t subType, wh::IMpUnknown* host,
                                             std::int32_t* result = nullptr);
    ~GuiModule();
    GuiModule(const GuiModule&) = delete;
    GuiModule& operator=(const GuiModule&) = delete;

    std::int32_t subType() const { return subType_; }
    wh::IMpUserInterface* first() const { return first_; }    // sub-type 1
    wh::IMpUserInterface2* second() const { return second_; } // sub-type 2
    // The object as the factory gave it (no reference of its own).
    wh::IMpUnknown* object() const { return object_; }

    std::int32_t initialize();
    std::int32_t setPin(std::int32_t pinId, const void* data, std::int32_t size,
                        std::int32_t voice = 0);
    std::int32_t notifyPin(std::int32_t pinId, std::int32_t voice = 0);

    // setPin and then notifyPin, answering the first failure.
    std::int32_t setInt(std::int32_t pinId, std::int32_t value);
    std::int32_t setFloat(std::int32_t pinId, float value);
    std::int32_t setBool(std::int32_t pinId, bool value); // one byte
    std::int32_t setText(std::int32_t pinId, const std::wstring& value);
    std::int32_t setUtf8(std::int32_t pinId, const std::string& value);
    std::int32_t setBlob(std::int32_t pinId, const std::vector<std::uint8_t>& value);

private:
    GuiModule() = default;
    std::int32_t setAndNotify(std::int32_t pinId, const void* data, std::int32_t size);

    std::int32_t subType_ = 0;
    wh::IMpUnknown* object_ = nullptr; // the factory's reference
    wh::IMpUserInterface* first_ = nullptr;
    wh::IMpUserInterface2* second_ = nullptr;
};

} // namespace wh_host
