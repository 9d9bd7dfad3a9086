/*
 * Implements the list controls' shared helpers. Context items from the enum-list pin go to the
 * host's sink, the pick is written back to its pin, and the tooltip is returned as UTF-8. The
 * ListControlBase overrides only pass their pins' values to these helpers.
 */
#include "ControlSupport.h"

#include <cmath>

#include "it_enum_list.h"
#include "mp_sdk_gui_host.h"
#include "mp_text_convert.h"

namespace tevra {

void offerContextItems(wh::IMpUnknown* sink, const std::wstring& items) {
    if (!sink) return;
    void* answer = nullptr;
    if (sink->queryInterface(wh::MP_IID_CONTEXT_ITEMS_SINK, &answer) != wh::MP_OK || !answer)
        return;
    auto* itemSink = static_cast<wh::IMpContextItemSink*>(answer);
    it_enum_list list(items);
    std::int32_t offered = 0;
    // The loop counts offers together with steps, so a list of any length stops after
    // kMaxMenuEntries host calls.
    for (list.First(); !list.IsDone() && offered < kMaxMenuEntries; list.Next(), ++offered) {
        const enum_entry& e = list.CurrentItem();
        itemSink->addContextItem(wh::utf8FromWide(e.text).c_str(), e.value, 0);
    }
    // The interface answered by queryInterface is released here, once every item has been offered.
    itemSink->release();
}

void pickContextItem(MpGuiPin<std::int32_t>& pick, std::int32_t selection) {
    pick = selection;
    pick = -1;
}

void answerToolTip(const std::wstring& text, wh::IString* answer) {
    if (!answer) return;
    const std::string utf8 = wh::utf8FromWide(text);
    // The length is in UTF-8 bytes, not characters: "é" is one wide character but two bytes.
    answer->setData(utf8.data(), static_cast<std::int32_t>(utf8.size()));
}

std::int32_t ListControlBase::measure(MP1_SIZE available, MP1_SIZE* desired) {
    if (!desired) return wh::MP_FAIL;
    // fmax gives 8 for a NaN size.
    desired->width = std::fmax(available.width, 8.0f);
    desired->height = std::fmax(available.height, 8.0f);
    return 0;
}

std::int32_t ListControlBase::populateContextMenu(float, float, wh::IMpUnknown* sink) {
    offerContextItems(sink, contextItems_.getValue());
    return 0;
}

std::int32_t ListControlBase::onContextMenu(std::int32_t selection) {
    pickContextItem(contextPick_, selection);
    return 0;
}

std::int32_t ListControlBase::getToolTip(MP1_POINT, wh::IString* text) {
    answerToolTip(tooltip_.getValue(), text);
    return 0;
}

} // namespace tevra
