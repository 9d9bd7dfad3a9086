// "Tevra-Popup Menu": a face in a skin font style that opens the host's
// platform menu, built from an enum-list text, when it is clicked; the
// picked id goes to Choice (and back to -1 in momentary mode).
//
// Menu ids are entry values minus the special entries met so far, so items
// of a list without explicit values get 0, 1, 2, ... whatever separators lie
// between them. A menu walk hands at most tevra::kMaxMenuEntries entries to
// the host. A click while a menu is open drops the older menu, whose
// completion then does nothing; so does one that arrives after the module
// is gone (the menu wrapper detaches its completion when it is dropped).
#include <algorithm>
#include <cstdint>
#include <string>

#include "ControlSupport.h"
#include "font_cache.h"
#include "it_enum_list.h"
#include "mp_gui_services.h"
#include "mp_sdk_gui_gfx.h"
#include "mp_text_convert.h"

using namespace WhDrawing;

namespace {

// Item flags of addMenuItem, combined by addition.
enum MenuFlags : std::int32_t {
    NewColumn = 2,
    Ticked = 4,
    SeparatorItem = 8,
    SubMenuStart = 16,
    SubMenuEnd = 32,
};
constexpr std::int32_t kEntriesPerColumn = 32;

class PopupMenuGui : public tevra::ListControlBase, public FontCacheClient {
public:
    PopupMenuGui() {
        initializePin(choice_, &PopupMenuGui::redraw);
        initializePin(itemList_, &PopupMenuGui::redraw);
        initializePin(style_, &PopupMenuGui::restyle);
        initializePin(latchPress_);
        initializePin(greyed_, &PopupMenuGui::redraw);
        initializePin(tooltip_);
        initializePin(contextItems_);
        initializePin(contextPick_);
        initializePin(displayText_, &PopupMenuGui::redraw);
        initializePin(momentary_);
        initializePin(hover_);
    }

    std::int32_t initialize() override {
        if (momentary_) choice_ = -1;
        return ListControlBase::initialize();
    }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override;

    std::int32_t onPointerDown(std::int32_t flags, MP1_POINT) override {
        if ((flags & wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON) && latchPress_) pressLatched = true;
        return 0;
    }

    std::int32_t onPointerMove(std::int32_t, MP1_POINT point) override {
        hover_ = inside(point) || pressLatched;
        if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) {
            // The capture keeps the moves coming once the pointer leaves.
            if (hover_)
                host->capturePointer();
            else
                host->releasePointer();
        }
        return 0;
    }

    std::int32_t onPointerUp(std::int32_t, MP1_POINT) override {
        pressLatched = false;
        if (!hover_) return 0;
        hover_ = false;
        wh_gui::IMpGraphicsHost* host = getGraphicsHost();
        if (!host) return 0;
        host->releasePointer();
        openMenu(host);
        return 0;
    }

    virtual std::string getDisplayText() { return wh::utf8FromWide(displayText_.getValue()); }

private:
    bool inside(MP1_POINT p) const {
        const Rect r = getRect();
        return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
    }

    void openMenu(wh_gui::IMpGraphicsHost* host);
    void addItems(WhGui::PopupMenu& into) const;

    void OnPopupComplete(std::int32_t result) {
        if (result == 0) {
            choice_ = menu.GetSelectedId();
            if (momentary_) choice_ = -1;
        }
        menu = WhGui::PopupMenu();
    }

    void redraw() { invalidateRect(); }
    void restyle() { invalidateMeasure(); }

    MpGuiPin<std::int32_t> choice_;
    MpGuiPin<std::wstring> itemList_;
    StringGuiPin style_;
    MpGuiPin<bool> latchPress_;
    MpGuiPin<bool> greyed_;
    MpGuiPin<std::wstring> displayText_;
    MpGuiPin<bool> momentary_;
    MpGuiPin<bool> hover_;

    WhGui::PopupMenu menu;
    bool pressLatched = false;
};

std::int32_t PopupMenuGui::OnRender(WhDrawing_API::IMpDeviceContext* context) {
    Graphics_base g(context);
    const std::string style = style_;
    const TextFormat_readonly format = GetTextFormat(style);
    static const FontMetadata kNoStyle; // without a host there is no skin to ask
    const FontMetadata* found = GetFontMetatdata(style);
    const FontMetadata& font = found ? *found : kNoStyle;

    const Rect r = getRect();
    const float dx = std::min(3.0f, r.getWidth() / 2), dy = std::min(3.0f, r.getHeight() / 2);
    const Rect face(r.left + dx, r.top + dy, r.right - dx, r.bottom - dy);

    auto brush = g.CreateSolidColorBrush(Color::FromArgb(font.backgroundColor));
    g.FillRectangle(face, brush);
    brush.SetColor(greyed_ ? Color::FromArgb(0xFF808080) : Color::FromArgb(font.color));

    Rect text = face;
    if (font.legacy) {
        const auto offset = float(font.getLegacyVerticalOffset());
        text.top += offset;
        text.bottom += offset;
    }
    if (format) g.DrawTextU(getDisplayText(), format, text, brush, 2); // none without a factory
    return 0;
}

void PopupMenuGui::openMenu(wh_gui::IMpGraphicsHost* host) {
    WhGui::GraphicsHost graphics(host);
    // The new menu replaces (and so drops) one still open.
    menu = graphics.createPlatformMenu({0, 0});
    menu.SetAlignment(0);
    addItems(menu);
    menu.ShowAsync([this](std::int32_t result) { OnPopupComplete(result); });
}

void PopupMenuGui::addItems(WhGui::PopupMenu& into) const {
    it_enum_list list(itemList_);
    std::int64_t specials = 0;
    std::int32_t column = 0, added = 0;
    for (list.First(); !list.IsDone() && added < tevra::kMaxMenuEntries; list.Next(), ++added) {
        const enum_entry& e = list.CurrentItem();
        const bool ticked = std::int64_t{e.value} - specials == std::int64_t{choice_};
        std::int32_t flags = ticked ? Ticked : 0;
        if (column == kEntriesPerColumn) {
            flags += NewColumn;
            column = 1;
        } else {
            ++column;
        }
        const std::int32_t type = e.getType();
        std::wstring text = e.text;
        switch (type) {
        case enum_entry::Separator: flags += SeparatorItem; break;
        case enum_entry::ColumnBreak:
            flags = NewColumn + (ticked ? Ticked : 0);
            column = 1;
            break;
        case enum_entry::SubMenu:
            text = e.text.substr(4);
            flags = SubMenuStart;
            column = 0;
            break;
        case enum_entry::SubMenuEnd: flags += SubMenuEnd; break;
        default: break;
        }
        if (type != enum_entry::Plain) ++specials;
        // The id counts this entry among the specials; clamped, since a
        // value near the int32 minimum minus many specials leaves the range.
        into.AddItem(text, tevra::clampedInt(std::int64_t{e.value} - specials), flags);
    }
}

const bool registered = wh::Register<PopupMenuGui>::withId(L"Tevra-Popup Menu");

} // namespace
