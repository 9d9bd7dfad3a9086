// The report list view with custom draw, and the up-down control.
#pragma once

#include "vcl_controls.h"

class QTableView;
class QToolButton;

namespace vcl {

class TListView;

class TListItem {
public:
    TListItem(TListView& owner, int index);
    String Caption() const { return caption_; }
    void setCaption(const String& c);
    // The cells after the first column.
    TStringList& SubItems() { return subItems_; }
    const TStringList& SubItems() const { return subItems_; }
    int Index() const { return index_; }

private:
    friend class TListView;
    TListView& owner_;
    int index_;
    String caption_;
    TStringList subItems_;
};

class TListItems {
public:
    explicit TListItems(TListView& owner) : owner_(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws Exception for an index out of range.
    TListItem* Item(int index) const;
    TListItem* Add();
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    TListView& owner_;
    std::vector<std::unique_ptr<TListItem>> items_;
    int updates_ = 0;
    friend class TListView;
};

class TListColumn {
public:
    String Caption;
    int Width = 50;
};

class TListColumns {
public:
    explicit TListColumns(TListView& owner) : owner_(owner) {}
    int Count() const { return static_cast<int>(columns_.size()); }
    TListColumn& Item(int index);
    TListColumn& Add();
    // Applies changed captions or widths to the header.
    void Changed();

private:
    TListView& owner_;
    std::vector<TListColumn> columns_;
};

enum TBrushStyle { bsSolid, bsClear };

// The drawing state a custom-draw handler changes before a row or a cell is
// painted.
struct TCustomDrawCanvas {
    struct {
        TColor Color = clWhite;
        TBrushStyle Style = bsClear;
    } Brush;
    TFont Font;
};

constexpr unsigned cdsSelected = 1, cdsHot = 2, cdsFocused = 4;
using TCustomDrawState = unsigned;
using TLVCustomDrawItemEvent = std::function<void(TListView* Sender, TListItem* Item,
                                                  TCustomDrawState State, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent = std::function<void(
    TListView* Sender, TListItem* Item, int SubItem, TCustomDrawState State, bool& DefaultDraw)>;

class TListView : public TWinControl {
public:
    explicit TListView(TWinControl* parent);
    ~TListView() override;

    TListItems& Items() { return items_; }
    TListColumns& Columns() { return columns_; }
    void setGridLines(bool on);
    // The canvas that the custom-draw handlers set up.
    TCustomDrawCanvas& Canvas() { return canvas_; }
    void ClearSelection();
    // Bounds of row index in client coordinates; false for no such row.
    bool GetItemRect(int index, TRect& bounds) const;
    int ClientHeight() const override;
    void setClientHeight(int v) override;

    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;

    // Runs the custom-draw handlers for one cell (column 0 is the caption) and
    // leaves the result in Canvas(); the painter calls this for every cell.
    void prepareCell(int row, int column);
    void itemsChanged();
    void columnsChanged();

protected:
    TPoint clientPointFromMouse(const QPoint& p) const override;

private:
    struct Model;
    QTableView* view_;
    std::unique_ptr<Model> model_;
    TListItems items_;
    TListColumns columns_;
    TCustomDrawCanvas canvas_;
};

enum TUpDownDirection { updNone, updUp, updDown };
using TUDChangingEventEx = std::function<void(TObject* Sender, bool& AllowChange, int NewValue,
                                              TUpDownDirection Direction)>;

class TUpDown : public TWinControl {
public:
    explicit TUpDown(TWinControl* parent);
    int Position() const { return position_; }
    // Raises OnChangingEx with the proposed value when it differs from the
    // position; the stored position is kept within Min and Max.
    void setPosition(int p);
    void setRange(int min, int max);
    // One step as a click on an arrow does; nothing beyond the range.
    void stepUp();
    void stepDown();

    TUDChangingEventEx OnChangingEx;

private:
    void propose(int value, TUpDownDirection direction);
    QToolButton* up_;
    QToolButton* down_;
    int position_ = 0;
    int min_ = 0;
    int max_ = 100;
};

} // namespace vcl
