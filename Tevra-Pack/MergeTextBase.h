// The join of the two merge modules: a separator and input text pins that
// the module creates as the host first sets them, ids consecutive from the
// first input id. First GUI interface. [ui]
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mp_sdk_gui.h"

class MergeTextBase : public MpGuiBase {
public:
    // No host offers this many inputs; an id beyond them creates nothing, so a
    // hostile id cannot make the module build millions of pins.
    static constexpr std::int32_t maxInputs = 1024;

    std::int32_t initialize() override {
        onSetSpare();
        return 0;
    }

    // Creates the inputs up to pinId first; an id that is still not registered
    // answers -1.
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        void* data) override {
        // 64 bits: pinId - firstInputId + 1 overflows 32 for the lowest ids.
        const std::int64_t wanted = static_cast<std::int64_t>(pinId) - firstInputId_ + 1;
        if (wanted <= maxInputs) {
            while (static_cast<std::int64_t>(inputs_.size()) < wanted) {
                const auto id = firstInputId_ + static_cast<std::int32_t>(inputs_.size());
                inputs_.push_back(std::make_unique<StringGuiPin>());
                initializePin(id, *inputs_.back(), &MergeTextBase::onSetSpare);
            }
        }
        return GuiPinOwner::setPin(pinId, voice, size, data);
    }

protected:
    MergeTextBase(wh::IMpUnknown* host, std::int32_t firstInputId)
        : MpGuiBase(host), firstInputId_(firstInputId) {}
    ~MergeTextBase() override = default;

    // Handler of the separator and of every input.
    void onSetSpare() { assignResult(joined()); }
    virtual void assignResult(const std::wstring& result) = 0;

    StringGuiPin separator;

private:
    // An empty input still adds its separator: 'a', '', 'c' give 'a,,c'.
    std::wstring joined() const {
        std::wstring result;
        for (size_t k = 0; k < inputs_.size(); ++k) {
            if (k > 0) result += separator.getValue();
            result += inputs_[k]->getValue();
        }
        return result;
    }

    const std::int32_t firstInputId_;
    std::vector<std::unique_ptr<StringGuiPin>> inputs_;
};
