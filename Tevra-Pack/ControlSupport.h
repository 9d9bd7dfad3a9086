// What the pack's drawn controls share: int conversions that cannot
// overflow, the context-menu items and tooltip that several of them offer,
// and the base of the list box and the popup menu. [ui] throughout.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "mp_sdk_gui_gfx.h"

namespace tevra {

// Most entries one menu walk hands to the host (context items, popup menu
// items): each entry costs a host call, and a range list may hold four
// billion of them. A menu that long cannot be read anyway.
inline constexpr std::int32_t kMaxMenuEntries = 4096;

// v truncated toward zero, saturated at the int32 limits; NaN gives 0.
inline std::int32_t saturatingInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// A 64-bit result clamped into [lo, hi] (lo <= hi; the int32 range unless
// given), so sums of int32 values never wrap.
inline std::int32_t clampedInt(std::int64_t v,
                               std::int64_t lo = std::numeric_limits<std::int32_t>::min(),
                               std::int64_t hi = std::numeric_limits<std::int32_t>::max()) {
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Offers the entries of an enum-list text to a context-item sink, in order,
// special entries included, as UTF-8 with the entry's value and flags 0; at
// most kMaxMenuEntries. A sink object without the interface gets nothing.
void offerContextItems(wh::IMpUnknown* sink, const std::wstring& items);

// The picked context item on its pin, then -1 (the host sees both).
void pickContextItem(MpGuiPin<std::int32_t>& pick, std::int32_t selection);

// The tooltip text as UTF-8 into the returned string (none given: nothing).
void answerToolTip(const std::wstring& text, wh::IString* answer);

// What the list box and the popup menu share: a desired size of at least
// 8 x 8, context items from an enum-list pin with the pick written back,
// and a tooltip pin. The derived class registers the three pins in its own
// pin order.
class ListControlBase : public wh_gui::MpGuiGfxBase {
public:
    std::int32_t measure(MP1_SIZE available, MP1_SIZE* desired) override;
    std::int32_t populateContextMenu(float, float, wh::IMpUnknown* sink) override;
    std::int32_t onContextMenu(std::int32_t selection) override;
    using MpGuiGfxBase::getToolTip;
    std::int32_t getToolTip(MP1_POINT, wh::IString* text) override;

protected:
    MpGuiPin<std::wstring> tooltip_;
    MpGuiPin<std::wstring> contextItems_;
    MpGuiPin<std::int32_t> contextPick_; // written: the picked item, then -1
};

} // namespace tevra
