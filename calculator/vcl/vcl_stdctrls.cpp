/*
 * Wraps Qt widgets as the layer's standard controls. Each constructor creates its Qt widget, hands
 * it to the TControl or TWinControl base and keeps a typed pointer taken back from widget(). Qt
 * signals reach the layer's events through lambdas connected on bridge() that call fire.
 * TMemoLines keeps the memo's text split into lines, re-splitting only after the memo's
 * textChanged clears split_, and gathers edits between BeginUpdate and EndUpdate into one write.
 * TBitmap owns a QImage behind a void pointer, and TImage shows a pixmap copy of it.
 */
#include "vcl_stdctrls.h"

#include "vcl_internal.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>

namespace vcl {

namespace {

// Refuses typed or pasted text beyond the length limit; program writes do
// not pass through a validator.
class LengthLimit : public QValidator {
public:
    // The validator is parented to the edit, so Qt deletes it with the edit.
    LengthLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int&) const override {
        // Text of exactly the limit is accepted; with a limit of 5, an edit that would leave 6
        // characters is refused whole.
        return input.size() > limit_ ? Invalid : Acceptable;
    }

private:
    int limit_;
};

// Selects the whole text when the edit gets the focus from the keyboard, the
// program or its window's activation, as the platform's edits do; a click
// places the caret instead.
class SelectOnFocus : public QObject {
public:
    // Parented to the edit, the filter lives as long as the edit and installs itself.
    explicit SelectOnFocus(QLineEdit* edit) : QObject(edit), edit_(edit) {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) {
            const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
            // Mouse and popup focus are excluded so a click's caret placement, or focus returning
            // from a popup, is not overwritten by a selection.
            if (r != Qt::MouseFocusReason && r != Qt::PopupFocusReason) edit_->selectAll();
        }
        // Returning false lets the edit still handle the focus event itself.
        return false;
    }

private:
    QLineEdit* edit_;
};

// Opens the drop-down with the item that the box shows highlighted (none for
// a typed text that is no item).
class SignatureBox : public QComboBox {
public:
    void showPopup() override {
        QComboBox::showPopup();
        // The match is exact and case-sensitive, so a typed "abc" does not highlight an item
        // "ABC". The base showPopup runs first so this choice is not overridden.
        const int shown = findText(currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (shown >= 0)
            view()->setCurrentIndex(model()->index(shown, modelColumn(), rootModelIndex()));
        else
            view()->selectionModel()->clear();
    }
};

} // namespace

// ---- TLabel ----

TLabel::TLabel(TWinControl* parent)
    : TControl(parent, new QLabel), label_(static_cast<QLabel*>(widget())) {
    // Labels start top-aligned with the inset margin, lining up with edits beside them.
    setVerticalCentre(false);
}
void TLabel::setCaption(const String& c) { label_->setText(toQ(c)); }
void TLabel::setAlignment(TAlignment a) {
    // The vertical bits are kept and only the horizontal choice is replaced; setVerticalCentre
    // does the reverse.
    const Qt::Alignment v = label_->alignment() & Qt::AlignVertical_Mask;
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight
                            : a == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
    label_->setAlignment(h | v);
}
void TLabel::setVerticalCentre(bool on) {
    const Qt::Alignment h = label_->alignment() & Qt::AlignHorizontal_Mask;
    label_->setAlignment(h | (on ? Qt::AlignVCenter : Qt::AlignTop));
    // A label placed one pixel below an edit stands on the edit's baseline: the
    // edit's text starts inside its frame, kTextInset below its top.
    label_->setContentsMargins(0, on ? 0 : TEdit::kTextInset - 1, 0, 0);
}

// ---- TEdit ----

TEdit::TEdit(TWinControl* parent)
    : TWinControl(parent, new QLineEdit), edit_(static_cast<QLineEdit*>(widget())) {
    // textChanged fires for program writes as well as typing, which is why setText returns early
    // on equal text.
    QObject::connect(edit_, &QLineEdit::textChanged, bridge(), [this] { fire(OnChange, this); });
    // The filter is parented to the edit, so this unowned-looking new needs no delete.
    new SelectOnFocus(edit_);
    // The text line at a fixed place below the top, whatever the edit's height.
    edit_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The white is applied through applyColor, which sets the Base role.
    setColor(clWhite);
}
String TEdit::Text() const { return fromQ(edit_->text()); }
void TEdit::setText(const String& t) {
    // Equal text is not written, so no OnChange fires and the caret and selection stay as they
    // are.
    if (Text() == t) return;
    edit_->setText(toQ(t));
}
void TEdit::setMaxLength(int n) {
    // The old validator is deleted before it is replaced. A limit of 0 or below leaves typing
    // unlimited.
    delete edit_->validator();
    edit_->setValidator(n > 0 ? new LengthLimit(n, edit_) : nullptr);
}
void TEdit::SelectAll() { edit_->selectAll(); }
void TEdit::applyColor() {
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, toQColor(Color()));
    edit_->setPalette(pal);
}

// ---- TButton ----

TButton::TButton(TWinControl* parent)
    : TWinControl(parent, new QPushButton), button_(static_cast<QPushButton*>(widget())) {
    // Without auto-default, a focused button in a dialog does not become the one that Enter
    // presses.
    button_->setAutoDefault(false);
    QObject::connect(button_, &QPushButton::clicked, bridge(), [this] { fire(OnClick, this); });
}
void TButton::setCaption(const String& c) { button_->setText(toQ(c)); }
void TButton::Click() {
    // A disabled button ignores Click, as it ignores the mouse.
    if (Enabled()) fire(OnClick, this);
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TWinControl* parent)
    : TWinControl(parent, new QCheckBox), box_(static_cast<QCheckBox*>(widget())) {
    // Qt emits clicked only for user clicks, not for setChecked, so setChecked raises OnClick
    // itself below.
    QObject::connect(box_, &QCheckBox::clicked, bridge(), [this] { fire(OnClick, this); });
}
void TCheckBox::setCaption(const String& c) { box_->setText(toQ(c)); }
bool TCheckBox::Checked() const { return box_->isChecked(); }
void TCheckBox::setChecked(bool c) {
    if (Checked() == c) return;
    {
        // The blocker silences the widget's own signals while the state changes; OnClick is then
        // raised once, after the block ends.
        const QSignalBlocker block(box_);
        box_->setChecked(c);
    }
    fire(OnClick, this);
}
void TCheckBox::applyColor() {
    TControl::applyColor();
    // Whatever the base colour handling set, the check box does not fill its own background.
    box_->setAutoFillBackground(false);
}

// ---- TComboBox ----

TComboBox::TComboBox(TWinControl* parent)
    : TWinControl(parent, new SignatureBox), combo_(static_cast<QComboBox*>(widget())) {
    // The box is editable so text can be typed. Without a completer, nothing is auto-completed,
    // and NoInsert keeps Enter from adding the typed text as an item.
    combo_->setEditable(true);
    combo_->setCompleter(nullptr);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // textEdited fires only for typing, not for setEditText, so program writes raise no OnChange.
    QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, bridge(),
                     [this] { fire(OnChange, this); });
    // activated fires only when the user chooses an item.
    QObject::connect(combo_, qOverload<int>(&QComboBox::activated), bridge(),
                     [this] { fire(OnChange, this); });
    // Any change to Items rebuilds the Qt item list.
    items_.OnChange = [this](TObject*) { syncItems(); };
    setColor(clWhite);
}
String TComboBox::Text() const { return fromQ(combo_->currentText()); }
void TComboBox::setText(const String& t) {
    const QSignalBlocker block(combo_);
    combo_->setEditText(toQ(t));
}
void TComboBox::setDropDownCount(int n) { combo_->setMaxVisibleItems(n); }
void TComboBox::syncItems() {
    // clear() also empties the edit text, so the text is saved and put back; reloading the items
    // while "x" is shown still shows "x".
    const QString text = combo_->currentText();
    const QSignalBlocker block(combo_);
    combo_->clear();
    for (int i = 0; i < items_.Count(); ++i) combo_->addItem(toQ(items_[i]));
    combo_->setEditText(text);
}

// ---- TMemo ----

std::vector<String>& TMemoLines::lines() const {
    // During an update, lines_ is the working copy and the memo text is stale, so the cache is
    // used even if it is marked unsplit.
    if (split_ || updates_ > 0) return lines_;
    lines_.clear();
    const String text = memo_.Text();
    // Empty text gives zero lines.
    if (!text.empty()) {
        for (size_t start = 0;;) {
            const size_t nl = text.find(L'\n', start);
            // Each piece up to a break is one line. "a\n\nb" gives "a", "", "b", and "\n" gives
            // "", "", from which the trailing empty line is dropped, leaving one empty line.
            lines_.push_back(text.substr(start, nl == String::npos ? String::npos : nl - start));
            if (nl == String::npos) break;
            start = nl + 1;
        }
        // A break after the last line starts no line of its own.
        if (lines_.back().empty()) lines_.pop_back();
    }
    // split_ stays set until the memo's textChanged handler clears it.
    split_ = true;
    return lines_;
}

// Joining puts a break after every line, and the split rule drops the last one again, so ["a","b"]
// becomes "a\nb\n" and reads back as two lines. Writing through setText raises the memo's OnChange
// and marks the lines for re-splitting.
void TMemoLines::changed() {
    if (updates_ > 0) {
        pending_ = true;
        return;
    }
    String text;
    for (const String& l : lines_) {
        text += l;
        text += L'\n';
    }
    memo_.setText(text);
}

int TMemoLines::Count() const { return static_cast<int>(lines().size()); }
String TMemoLines::Get(int index) const {
    checkIndex(index, Count());
    return lines()[static_cast<size_t>(index)];
}
void TMemoLines::Put(int index, const String& s) {
    checkIndex(index, Count());
    lines()[static_cast<size_t>(index)] = s;
    changed();
}
void TMemoLines::Insert(int index, const String& s) {
    // Insert passes Count()+1 as the bound, one more than Get and Put, so the position after the
    // last line can be named.
    checkIndex(index, Count() + 1);
    auto& l = lines();
    l.insert(l.begin() + index, s);
    changed();
}
void TMemoLines::Clear() {
    if (updates_ > 0) {
        // During an update, clearing marks a change only if there were lines to drop.
        pending_ = pending_ || !lines_.empty();
        lines_.clear();
    } else if (!memo_.Text().empty()) {
        memo_.setText(String());
    }
}
void TMemoLines::BeginUpdate() {
    if (updates_ == 0) {
        // The current text is split first so the batched edits start from the memo's lines;
        // painting is paused until the outermost EndUpdate.
        lines();
        pending_ = false;
        memo_.widget()->setUpdatesEnabled(false);
    }
    ++updates_;
}
void TMemoLines::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored, and nested pairs act only at the outermost
    // end.
    if (updates_ == 0 || --updates_ > 0) return;
    if (pending_) {
        pending_ = false;
        // updates_ is 0 by now, so changed() writes the memo, once, with one change event.
        changed();
    }
    memo_.widget()->setUpdatesEnabled(true);
}

TMemo::TMemo(TWinControl* parent)
    : TWinControl(parent, new QPlainTextEdit),
      memo_(static_cast<QPlainTextEdit*>(widget())),
      lines_(*this) {
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus on, as in any dialog; the memo types no tabs.
    memo_->setTabChangesFocus(true);
    QObject::connect(memo_, &QPlainTextEdit::textChanged, bridge(), [this] {
        // Any text change, typed or written, makes the next read re-split the text.
        lines_.split_ = false;
        fire(OnChange, this);
    });
    setColor(clWhite);
}
String TMemo::Text() const { return fromQ(memo_->toPlainText()); }
void TMemo::setText(const String& t) { memo_->setPlainText(toQ(t)); }

// ---- TPanel, TBevel, TShape ----

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new QFrame) {
    auto* frame = static_cast<QFrame*>(widget());
    // The layout has no margins, so the centred caption fills the frame; it ignores the mouse, so
    // clicks reach the panel.
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(frame);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(caption_);
    setBevel(bvNone);
    setColor(clBtnFace);
}
void TPanel::setCaption(const String& c) { caption_->setText(toQ(c)); }
void TPanel::setBevel(TBevelCut outer) {
    auto* frame = static_cast<QFrame*>(widget());
    // bvNone removes the frame; bvLowered draws a sunken panel and bvRaised a raised one.
    if (outer == bvNone)
        frame->setFrameStyle(QFrame::NoFrame);
    else
        frame->setFrameStyle(QFrame::Panel |
                             (outer == bvLowered ? QFrame::Sunken : QFrame::Raised));
}

TBevel::TBevel(TWinControl* parent) : TControl(parent, new QFrame) { setShape(bsTopLine); }
void TBevel::setShape(TBevelShape s) {
    auto* frame = static_cast<QFrame*>(widget());
    // Every shape other than bsBox draws a sunken horizontal line.
    if (s == bsBox)
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    else
        frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    frame->setLineWidth(1);
}

TShape::TShape(TWinControl* parent) : TControl(parent, new QWidget) {}

// ---- TBitmap, TImage ----

TBitmap::TBitmap(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      image_(new QImage(width_, height_, QImage::Format_RGB888)) {
    // The initialisers raised sizes below 1 to 1, so TBitmap(0, 5) is 1×5 and starts white.
    static_cast<QImage*>(image_)->fill(Qt::white);
}
// The bitmap owns the image; copying is deleted, so the image is deleted exactly once.
TBitmap::~TBitmap() { delete static_cast<QImage*>(image_); }
void TBitmap::FillRect(const TRect& r, TColor c) {
    QPainter p(static_cast<QImage*>(image_));
    p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), toQColor(c));
}
void TBitmap::BlendPixel(int x, int y, TColor c, int alpha) {
    auto* img = static_cast<QImage*>(image_);
    // Points outside the bitmap are ignored.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const QColor under = img->pixelColor(x, y);
    const QColor over = toQColor(c);
    const int a = std::clamp(alpha, 0, 255);
    // The +127 rounds to nearest. With alpha 128, under 0 and over 255, the result is (255·128 +
    // 127) / 255 = 128. Alpha 0 keeps the pixel exactly and alpha 255 gives c.
    auto mix = [a](int u, int o) { return (u * (255 - a) + o * a + 127) / 255; };
    img->setPixelColor(x, y,
                       QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                              mix(under.blue(), over.blue())));
}
void TBitmap::TextOut(int x, int y, const String& text, const TFont& font) {
    QPainter p(static_cast<QImage*>(image_));
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(toQFont(font));
    p.setPen(toQColor(font.Color()));
    // y names the top of the text; the font's ascent moves it to the baseline, which is where
    // drawText places the text.
    p.drawText(QPoint(x, y + QFontMetrics(p.font()).ascent()), toQ(text));
}

TImage::TImage(TWinControl* parent)
    : TControl(parent, new QLabel), label_(static_cast<QLabel*>(widget())) {
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
void TImage::setPicture(const TBitmap& b) {
    // The label shows a converted copy, so later drawing on the bitmap appears only after
    // setPicture is called again.
    label_->setPixmap(QPixmap::fromImage(*static_cast<const QImage*>(b.image())));
}

} // namespace vcl
