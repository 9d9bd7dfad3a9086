// "Tevra-Listbox": the items of an enum-list text as rows, the rows whose
// value is Choice highlighted, a pick by pointer release, a thumb in a
// 10-pixel column at the right edge, the wheel, context items and a tooltip.
//
// Rows count items only (special entries get no row), while entryCount
// counts every entry and Choice scrolls by entry index; with special
// entries the two differ, and the list scrolls that far on purpose.
//
// A RowHeight that is not above 0 (0, negative, NaN) means no rows: nothing
// is drawn, picked or scrolled. Every float-to-int conversion saturates and
// every sum of counts is made in 64 bits, so no pitch or list size can
// overflow them.
#include <cstdint>
#include <string>

#include "ControlSupport.h"
#include "font_cache.h"
#include "it_enum_list.h"
#include "mp_sdk_gui_gfx.h"

using namespace WhDrawing;

namespace {

constexpr float kScrollWidth = 10.0f;
// Most rows one drawing pass draws (more than a screen has pixel rows): a
// pitch of a tiny fraction of a pixel would otherwise draw every item of a
// huge list into the same few pixels.
constexpr std::int32_t kMaxRowsPerPass = 4096;

class ListboxGui : public tevra::ListControlBase, public FontCacheClient {
public:
    ListboxGui() {
        initializePin(choice_, &ListboxGui::onSetChoice);
        initializePin(itemList_, &ListboxGui::onSetItemList);
        initializePin(style_, &ListboxGui::onSetStyle);
        initializePin(flag3_);
        initializePin(flag4_, &ListboxGui::redraw);
        initializePin(tooltip_);
        initializePin(contextItems_);
        initializePin(contextPick_);
        initializePin(textColor_, &ListboxGui::redraw);
        initializePin(selectedTextColor_, &ListboxGui::redraw);
        initializePin(thumbColor_, &ListboxGui::redraw);
        initializePin(selectedRowColor_, &ListboxGui::redraw);
        initializePin(backgroundColor_, &ListboxGui::redraw);
        initializePin(fontSize_, &ListboxGui::redraw);
        initializePin(rowHeight_, &ListboxGui::redraw);
        initializePin(textInset_, &ListboxGui::redraw);
    }

    std::int32_t arrange(MP1_RECT rect) override {
        const std::int32_t result = ListControlBase::arrange(rect);
        calcScrollBars();
        return result;
    }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override;
    std::int32_t onPointerDown(std::int32_t flags, MP1_POINT point) override;
    std::int32_t onPointerMove(std::int32_t flags, MP1_POINT point) override;
    std::int32_t onPointerUp(std::int32_t flags, MP1_POINT point) override;

    std::int32_t onMouseWheel(std::int32_t flags, std::int32_t delta, MP1_POINT) override {
        if (flags & 0x10000) return -1; // left to the host
        if (!hasRows()) return 0;
        const std::int32_t k = tevra::saturatingInt(double(float(delta) / rowHeight));
        setFirstRow(std::int64_t{firstRow} - k);
        invalidateRect();
        return 0;
    }

private:
    float width() const { return getRect().getWidth(); }
    float height() const { return getRect().getHeight(); }
    // 0, negative and NaN pitches give no rows.
    bool hasRows() const { return rowHeight > 0.0f; }
    // The furthest the list scrolls: entryCount - visibleRows, at least 0.
    std::int64_t lastFirstRow() const {
        const std::int64_t last = std::int64_t{entryCount} - visibleRows;
        return last > 0 ? last : 0;
    }
    void setFirstRow(std::int64_t row) { firstRow = tevra::clampedInt(row, 0, lastFirstRow()); }
    // The thumb's top and bottom as drawn; only for a list with entries.
    float thumbTop() const { return float(firstRow) * height() / float(entryCount); }
    float thumbBottom() const {
        return thumbTop() + float(visibleRows) * height() / float(entryCount);
    }

    void calcScrollBars() {
        entryCount = it_enum_list(itemList_).size();
        rowHeight = rowHeight_;
        visibleRows = hasRows() ? tevra::saturatingInt(double(height() / rowHeight)) : 0;
        if (visibleRows < 0) visibleRows = 0; // a layout turned inside out
        firstRow = tevra::clampedInt(firstRow, 0, lastFirstRow());
    }

    void onSetItemList() {
        calcScrollBars();
        firstRow = 0;
        dragAnchor = 0;
        invalidateRect();
    }

    void onSetChoice() {
        it_enum_list list(itemList_);
        if (list.FindValue(choice_)) {
            const std::int64_t i = list.CurrentItem().index;
            if (i < firstRow)
                firstRow = static_cast<std::int32_t>(i);
            else if (i > std::int64_t{firstRow} + visibleRows - 2)
                firstRow = tevra::clampedInt(i - visibleRows + 1);
            setFirstRow(firstRow);
        }
        invalidateRect();
    }

    void onSetStyle() { invalidateMeasure(); }
    void redraw() { invalidateRect(); }

    bool holdsCapture() const {
        wh_gui::IMpGraphicsHost* host = getGraphicsHost();
        std::int32_t captured = 0;
        return host && host->queryPointerCapture(&captured) == 0 && captured != 0;
    }

    MpGuiPin<std::int32_t> choice_;
    MpGuiPin<std::wstring> itemList_;
    MpGuiPin<std::wstring> style_;
    MpGuiPin<bool> flag3_;
    MpGuiPin<bool> flag4_;
    MpGuiPin<std::wstring> textColor_;
    MpGuiPin<std::wstring> selectedTextColor_;
    MpGuiPin<std::wstring> thumbColor_;
    MpGuiPin<std::wstring> selectedRowColor_;
    MpGuiPin<std::wstring> backgroundColor_;
    MpGuiPin<float> fontSize_;
    MpGuiPin<float> rowHeight_;
    MpGuiPin<float> textInset_;

    float rowHeight = 1.0f; // the pitch in use, taken from RowHeight by calcScrollBars
    bool pageUpPressed = false;
    bool thumbDragging = false;
    bool pageDownPressed = false;
    std::int32_t firstRow = 0; // item number of the first row shown
    std::int32_t entryCount = 0;
    std::int32_t visibleRows = 0;
    float dragAnchor = 0; // pointer y at the thumb press minus the thumb's top
};

std::int32_t ListboxGui::OnRender(WhDrawing_API::IMpDeviceContext* context) {
    Graphics_base g(context);
    const float w = width(), h = height();

    WhDrawing::Factory factory;
    if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) host->queryDrawingFactory(factory.put());
    TextFormat format = factory.CreateTextFormat("Arial", fontSize_);
    format.SetTextAlignment(TextAlignment::Leading);
    format.SetParagraphAlignment(ParagraphAlignment::Center);
    format.SetWordWrapping(WordWrapping::NoWrap);
    format.SetLineSpacing(-512, 0);

    auto text = g.CreateSolidColorBrush(Color::FromHexString(textColor_));
    auto background = g.CreateSolidColorBrush(Color::FromHexString(backgroundColor_));
    auto selectedText = g.CreateSolidColorBrush(Color::FromHexString(selectedTextColor_));
    auto selectedRow = g.CreateSolidColorBrush(Color::FromHexString(selectedRowColor_));
    auto thumb = g.CreateSolidColorBrush(Color::FromHexString(thumbColor_));

    g.FillRectangle(getRect(), background);
    if (!hasRows()) return 0;

    g.PushAxisAlignedClip(Rect(0, 0, w - kScrollWidth, h));
    // Straight to the first row shown: a pass costs the rows it draws, not
    // the items above them.
    it_enum_list list(itemList_);
    float y = 0;
    std::int32_t drawn = 0;
    for (bool found = list.FindItem(firstRow); found && !list.IsDone() && drawn < kMaxRowsPerPass;
         list.Next()) {
        const enum_entry& e = list.CurrentItem();
        if (e.getType() != enum_entry::Plain) continue;
        if (y + rowHeight > h) break; // no row drawn in part
        const bool chosen = e.value == choice_;
        if (chosen) g.FillRectangle(Rect(0, y, w - kScrollWidth, y + rowHeight), selectedRow);
        const float inset = textInset_;
        if (format) // none without a drawing factory
            g.DrawTextW(e.text, format, Rect(inset, y, w - kScrollWidth - inset, y + rowHeight),
                        chosen ? selectedText : text, 2);
        y += rowHeight;
        ++drawn;
    }
    g.PopAxisAlignedClip();

    if (entryCount > 0 && float(visibleRows) / float(entryCount) < 1.0f) {
        const float t = thumbTop();
        g.FillRectangle(Rect(w - kScrollWidth, t, w, thumbBottom()), thumb);
    }
    return 0;
}

std::int32_t ListboxGui::onPointerDown(std::int32_t flags, MP1_POINT point) {
    if (!(flags & wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON)) return 0;
    wh_gui::IMpGraphicsHost* host = getGraphicsHost();
    if (host) host->capturePointer();
    const float w = width(), h = height();
    if (!(point.x >= w - kScrollWidth && point.x < w) || entryCount <= 0) return 0;
    const float t = thumbTop(), b = thumbBottom();
    const float y = point.y;
    if (y >= 0 && y < t) {
        pageUpPressed = true;
        setFirstRow(std::int64_t{firstRow} - visibleRows);
        invalidateRect();
    } else if (y >= t && y < b) {
        thumbDragging = true;
        dragAnchor = y - t;
    } else if (y >= b && y < h) {
        pageDownPressed = true;
        setFirstRow(std::int64_t{firstRow} + visibleRows);
        invalidateRect();
    }
    return 0;
}

std::int32_t ListboxGui::onPointerMove(std::int32_t, MP1_POINT point) {
    if (!thumbDragging || !holdsCapture()) return 0;
    const std::int64_t travel = std::int64_t{entryCount} - visibleRows;
    if (travel > 0) {
        float f = (point.y - dragAnchor) / (height() * float(travel) / float(entryCount));
        if (!(f > 0.0f)) f = 0.0f; // NaN too
        if (f > 1.0f) f = 1.0f;
        setFirstRow(tevra::saturatingInt(double(f * float(travel))));
    } else {
        firstRow = 0;
    }
    invalidateRect();
    return 0;
}

std::int32_t ListboxGui::onPointerUp(std::int32_t, MP1_POINT point) {
    if (!holdsCapture()) return 0; // the press flags stay as they are
    getGraphicsHost()->releasePointer();
    if (!pageUpPressed && !thumbDragging && !pageDownPressed && hasRows()) {
        const std::int64_t row =
            std::int64_t{tevra::saturatingInt(double(point.y / rowHeight))} + firstRow;
        it_enum_list list(itemList_);
        if (list.FindItem(row)) choice_ = list.CurrentItem().value;
    }
    pageUpPressed = thumbDragging = pageDownPressed = false;
    return 0;
}

const bool registered = wh::Register<ListboxGui>::withId(L"Tevra-Listbox");

} // namespace
