// The list joiners: a row of item pins (1, 2, ...) kept in step with the
// List pin (0). An item value from the host rebuilds the list; a notified
// list is split into the items there are, each sent to the host, and the
// list is sent once more on the next 1 ms tick. The item pins are not
// registered pins: setPin takes their values and pinTransmit sends them.
// The item policy gives the item type and its wire and text forms. [ui]
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "NumberText.h"
#include "TimerManager.h"
#include "mp_sdk_gui2.h"

namespace tevra {

// Item pins above this id are refused, so that a hostile id cannot make the
// list grow to billions of items.
constexpr std::int32_t kMaxItemPinId = 1024;

// Wide-text items, as they are.
struct TextItems {
    using Item = std::wstring;
    // Whole characters of the data; nothing for data that is not there.
    static std::optional<Item> fromWire(std::int32_t size, const void* data) {
        if (size < 0 || (size > 0 && !data)) return std::nullopt;
        const size_t chars = static_cast<size_t>(size) / sizeof(wchar_t);
        Item item(chars, L'\0');
        if (chars) std::memcpy(item.data(), data, chars * sizeof(wchar_t));
        return item;
    }
    static const Item& toText(const Item& item) { return item; }
    static Item fromText(const std::wstring& entry) { return entry; }
    static std::int32_t wireSize(const Item& item) {
        return static_cast<std::int32_t>(item.size() * sizeof(wchar_t));
    }
    static const void* wireData(const Item& item) { return item.data(); }
};

// 32-bit float items, written with four decimals.
struct FloatItems {
    using Item = float;
    static std::optional<Item> fromWire(std::int32_t size, const void* data) {
        if (size < 4 || !data) return std::nullopt;
        Item item;
        std::memcpy(&item, data, 4);
        return item;
    }
    static std::wstring toText(Item item) { return fixed4(item); }
    static Item fromText(const std::wstring& entry) { return readFloat(entry); }
    static std::int32_t wireSize(const Item&) { return 4; }
    static const void* wireData(const Item& item) { return &item; }
};

template <class Items>
class ListJoinerGui : public WhGuiInvisibleBase, public TimerClient {
public:
    explicit ListJoinerGui(wchar_t separator) : separator_(1, separator) {
        initializePin(List, &ListJoinerGui::onSetList);
    }

    // The List pin's answer (0), or -1 for an item pin, whose value is taken
    // all the same when it is one.
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        const void* data) override {
        const std::int32_t result = GuiPinOwner::setPin(pinId, voice, size, data);
        if (pinId <= 0 || pinId > kMaxItemPinId) return result;
        std::optional<Item> value = Items::fromWire(size, data);
        if (!value) return result;
        const size_t k = static_cast<size_t>(pinId) - 1;
        if (items_.size() <= k) items_.resize(k + 1);
        items_[k] = std::move(*value);
        updateList();
        return result;
    }

    void onSetList() {
        std::wstring rest = List.getValue();
        for (size_t k = 0; k < items_.size(); ++k) {
            // Without a separator every later item takes the whole rest.
            const size_t p = rest.find(separator_);
            std::wstring entry = rest.substr(0, p);
            if (p != std::wstring::npos) rest.erase(0, p + separator_.size());
            items_[k] = Items::fromText(entry);
            pinTransmit(static_cast<std::int32_t>(k) + 1, Items::wireSize(items_[k]),
                        Items::wireData(items_[k]), 0);
        }
        updateList();
        StartTimer(1);
    }

    void updateList() {
        std::wstring text;
        for (size_t k = 0; k < items_.size(); ++k) {
            text += Items::toText(items_[k]);
            if (k + 1 < items_.size()) text += separator_ + L' ';
        }
        List = text;
    }

    // The re-send after a split, even when the list did not change.
    bool OnTimer() override {
        pinTransmit(List.getId(), List.rawSize(), List.rawData(), 0);
        return false;
    }

private:
    using Item = typename Items::Item;

    StringGuiPin List;
    const std::wstring separator_;
    std::vector<Item> items_; // item k is pin k + 1
};

} // namespace tevra
