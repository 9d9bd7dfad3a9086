/*
 * Backs the list view with a Qt table view whose model reads the items directly and whose delegate
 * runs the custom-draw handlers right before each cell is painted. Items and columns call back
 * into the view on every change, and the view then either resets the model or only repaints.
 * TUpDown is two auto-repeating arrow buttons. Their steps, like setPosition, pass through
 * OnChangingEx before the clamped position is stored.
 */
#include "vcl_comctrls.h"

#include "vcl_internal.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vcl {

// ---- items and columns ----

TListItem::TListItem(TListView& owner, int index) : owner_(owner), index_(index) {
    // A change to a row's cells repaints the list like a caption change.
    subItems_.OnChange = [this](TObject*) { owner_.itemsChanged(); };
}
void TListItem::setCaption(const String& c) {
    caption_ = c;
    owner_.itemsChanged();
}

TListItem* TListItems::Item(int index) const {
    if (index < 0 || index >= Count())
        throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
    return items_[static_cast<size_t>(index)].get();
}
TListItem* TListItems::Add() {
    // The new item's index is Count() before the push, which is its own position.
    items_.push_back(std::make_unique<TListItem>(owner_, Count()));
    owner_.itemsChanged();
    return items_.back().get();
}
void TListItems::Clear() {
    // Items are owned through unique_ptr, so Clear destroys every TListItem.
    items_.clear();
    owner_.itemsChanged();
}
void TListItems::BeginUpdate() { ++updates_; }
// Updates nest: only the outermost EndUpdate refreshes, and an EndUpdate at 0 does nothing.
void TListItems::EndUpdate() {
    if (updates_ > 0 && --updates_ == 0) owner_.itemsChanged();
}

TListColumn& TListColumns::Item(int index) {
    if (index < 0 || index >= Count())
        throw Exception(L"List index out of bounds (" + std::to_wstring(index) + L")");
    return columns_[static_cast<size_t>(index)];
}
TListColumn& TListColumns::Add() {
    columns_.emplace_back();
    owner_.columnsChanged();
    return columns_.back();
}
void TListColumns::Changed() { owner_.columnsChanged(); }

// ---- the view ----

// Reads the rows straight from the items, so cells are never stale; only a
// change in the number of rows or columns needs a reset.
struct TListView::Model : QAbstractTableModel {
    explicit Model(TListView& owner) : owner(owner) {}
    // rows and columns are the counts of the last reset, so the view sees counts that stay
    // consistent until the next refresh. A valid parent gets 0 because the table is flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : columns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // During BeginUpdate the items can shrink below the cached rows; this check keeps Item
        // from throwing.
        if (index.row() >= owner.items_.Count()) return {};
        const TListItem* item = owner.items_.Item(index.row());
        if (index.column() == 0) return toQ(item->Caption());
        const int sub = index.column() - 1;
        // A row with fewer sub-items than columns shows empty cells.
        if (sub < item->SubItems().Count()) return toQ(item->SubItems()[sub]);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section >= owner.columns_.Count()) return {};
        return toQ(owner.columns_.Item(section).Caption);
    }
    void refresh() {
        beginResetModel();
        rows = owner.items_.Count();
        columns = owner.columns_.Count();
        endResetModel();
    }
    TListView& owner;
    int rows = 0;
    int columns = 0;
};

namespace {

class CustomDrawDelegate : public QStyledItemDelegate {
public:
    CustomDrawDelegate(TListView& owner, QObject* parent)
        : QStyledItemDelegate(parent), owner_(owner) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The canvas is one shared object, so it is set up again right before each cell is drawn.
        owner_.prepareCell(index.row(), index.column());
        const TCustomDrawCanvas& c = owner_.Canvas();
        // With bsClear the view's colour is used; a handler must set bsSolid for its Brush.Color
        // to show.
        const QColor back = toQColor(c.Brush.Style == bsSolid ? c.Brush.Color : owner_.Color());
        p->save();
        p->fillRect(option.rect, back);
        p->setFont(toQFont(c.Font));
        p->setPen(toQColor(c.Font.Color()));
        // The same margin as the heading's, so that a cell's text stands under it.
        const int margin = owner_.widget()->style()->pixelMetric(QStyle::PM_HeaderMargin);
        const QRect text = option.rect.adjusted(margin, 0, -margin, 0);
        const QString s = index.data().toString();
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(s, Qt::ElideRight, text.width()));
        p->restore();
    }

private:
    TListView& owner_;
};

} // namespace

TListView::TListView(TWinControl* parent)
    : TWinControl(parent, new QTableView,
                  nullptr), // the pointer arrives at the viewport; see below
      items_(*this),
      columns_(*this) {
    // widget() is the QTableView passed to the base above.
    view_ = static_cast<QTableView*>(widget());
    model_ = std::make_unique<Model>(*this);
    view_->setModel(model_.get());
    // The delegate is parented to the view, so it goes with it.
    view_->setItemDelegate(new CustomDrawDelegate(*this, view_));
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(17);
    view_->horizontalHeader()->setSectionsClickable(false);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setWordWrap(false);
    // Tracking on both the viewport and the view lets pointer moves arrive without a button held.
    view_->viewport()->setMouseTracking(true);
    view_->setMouseTracking(true);
    // The pointer events come to the viewport; the control listens there.
    listenAt(view_->viewport());
    // A wheel scroll moves the rows under a pointer that stays: the control
    // hears a move there, so that what it shows under the pointer follows.
    QObject::connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, bridge(),
                     [this] { replayPointer(); });
    setGridLines(false);
    setColor(clWhite);
}

// The view went with the form's widgets; the model outlives it.
TListView::~TListView() = default;

void TListView::setGridLines(bool on) { view_->setShowGrid(on); }

void TListView::ClearSelection() { view_->clearSelection(); }

bool TListView::GetItemRect(int index, TRect& bounds) const {
    if (index < 0 || index >= items_.Count() || columns_.Count() == 0) return false;
    // The whole row, its grid line included (the cells' own rects leave it out),
    // so that the rows of the list tile it without a gap.
    const int top = view_->rowViewportPosition(index);
    const int left = view_->columnViewportPosition(0);
    const int last = columns_.Count() - 1;
    const int right = view_->columnViewportPosition(last) + view_->columnWidth(last);
    // The viewport's offset inside the contents rect turns viewport positions into client ones: a
    // heading 20 pixels high makes off.y 20, so row 0 at viewport y 0 lies at client y 20.
    const QPoint off = view_->viewport()->pos() - view_->contentsRect().topLeft();
    bounds = {left + off.x(), top + off.y(), right + off.x(),
              top + view_->rowHeight(index) + off.y()};
    return true;
}

TPoint TListView::clientPointFromMouse(const QPoint& p) const {
    const QPoint off = view_->viewport()->pos() - view_->contentsRect().topLeft();
    return {p.x() + off.x(), p.y() + off.y()};
}

int TListView::ClientHeight() const { return view_->contentsRect().height(); }
void TListView::setClientHeight(int v) {
    // Adds the frame, the widget height minus the contents height: a client height of 200 inside a
    // 2-pixel frame gives 204.
    setHeight(v + (view_->height() - view_->contentsRect().height()));
}

void TListView::prepareCell(int row, int column) {
    canvas_.Brush.Color = Color();
    canvas_.Brush.Style = bsClear;
    canvas_.Font.assign(Font());
    // The canvas is reset first, so a row with no item paints with the view's colour and font.
    if (row < 0 || row >= items_.Count()) return;
    TListItem* item = items_.Item(row);
    bool defaultDraw = true;
    // The item handler runs for every cell; the sub-item handler also runs for later columns, with
    // the column number as SubItem.
    fire(OnCustomDrawItem, this, item, TCustomDrawState(0), defaultDraw);
    if (column > 0) fire(OnCustomDrawSubItem, this, item, column, TCustomDrawState(0), defaultDraw);
}

void TListView::itemsChanged() {
    if (items_.updates_ > 0) return;
    // Indexes are renumbered after each change so that Index() matches the position.
    for (int i = 0; i < items_.Count(); ++i) items_.items_[static_cast<size_t>(i)]->index_ = i;
    // A reset is needed only when the row count changes; otherwise a repaint suffices, since
    // data() reads the items live.
    if (model_->rows != items_.Count())
        model_->refresh();
    else
        view_->viewport()->update();
}

void TListView::columnsChanged() {
    model_->refresh();
    // Widths are set after the reset, once the new columns exist in the view.
    for (int i = 0; i < columns_.Count(); ++i) view_->setColumnWidth(i, columns_.Item(i).Width);
    view_->horizontalHeader()->viewport()->update();
}

// ---- TUpDown ----

TUpDown::TUpDown(TWinControl* parent) : TWinControl(parent, new QWidget) {
    auto* layout = new QVBoxLayout(widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(widget());
    down_ = new QToolButton(widget());
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        // The Ignored policy lets the layout split the height between the two arrows.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        b->setFocusPolicy(Qt::NoFocus);
        // Auto-repeat keeps firing clicked while an arrow is held, one step each time.
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    QObject::connect(up_, &QToolButton::clicked, bridge(), [this] { stepUp(); });
    QObject::connect(down_, &QToolButton::clicked, bridge(), [this] { stepDown(); });
    setTabStop(false);
}

void TUpDown::setRange(int min, int max) {
    min_ = min;
    // A max below min collapses the range: setRange(5, 3) gives 5..5. The position is clamped
    // without raising OnChangingEx.
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::setPosition(int p) {
    if (p == position_) return;
    propose(p, updNone);
}

void TUpDown::stepUp() {
    // At max nothing is proposed, so the handler does not hear a step that cannot happen.
    if (position_ < max_) propose(position_ + 1, updUp);
}
void TUpDown::stepDown() {
    if (position_ > min_) propose(position_ - 1, updDown);
}

void TUpDown::propose(int value, TUpDownDirection direction) {
    bool allow = true;
    fire(OnChangingEx, this, allow, value, direction);
    // The handler sees the unclamped value and may veto it. setPosition(150) with a range of
    // 0..100 stores 100.
    if (allow) position_ = std::clamp(value, min_, max_);
}

} // namespace vcl
