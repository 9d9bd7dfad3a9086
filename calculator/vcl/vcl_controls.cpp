/*
 * Maps the window layer's controls, forms and application object onto Qt widgets. Each TControl
 * holds one widget plus a ControlBridge event filter that turns the widget's pointer events into
 * the control's On* events. Each TWinControl stores its own address as a property on its widget,
 * so LayerApplication::notify can trace every key press back to a control and pass it to the
 * form's dispatchKey before any widget sees it. Forms own their components and delete the widget
 * tree in a fixed order. The application owns the forms, runs the Qt loop until the main form
 * closes, and routes the end of the session and the ending signals into a close of that main form.
 */
#include "vcl_controls.h"

#include "vcl_dialogs.h"
#include "vcl_internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

namespace vcl {

// Set by the TApplication constructor and cleared by its destructor, so it is null before the
// application exists and after it is gone.
TApplication* Application = nullptr;

namespace {

// Property name under which a TWinControl stores its own address on its widget; winControlOf reads
// it back.
const char* const kControlProperty = "vclWinControl";

// Any button other than right or middle, including extra buttons and Qt::NoButton, is reported as
// mbLeft.
TMouseButton buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

// The property check comes before the window test, so a form's own widget still resolves to its
// form. Stopping at the first window keeps a form that adoptOwner parented to the main form from
// resolving to a control of the main form.
TWinControl* winControlOf(QObject* o) {
    for (QObject* w = o; w; w = w->parent()) {
        const QVariant v = w->property(kControlProperty);
        if (v.isValid()) return reinterpret_cast<TWinControl*>(v.value<quintptr>());
        if (w->isWidgetType() && static_cast<QWidget*>(w)->isWindow()) break;
    }
    return nullptr;
}

} // namespace

// For example, a Ctrl+left drag gives ssCtrl | ssLeft. Callers pass Qt::NoButton for key events,
// which leaves the button bits clear.
TShiftState shiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

QString toQ(const String& s) { return QString::fromStdWString(s); }
String fromQ(const QString& s) { return s.toStdWString(); }
QColor toQColor(TColor c) {
    const Rgb rgb = colorToRgb(c);
    return QColor(rgb.r, rgb.g, rgb.b);
}
QFont toQFont(const TFont& f) {
    QFont q(toQ(f.Name()));
    // The sign of the height is dropped, so the default -11 and +11 both give 11 pixels; a height
    // of 0 is raised to 1.
    q.setPixelSize(std::max(1, f.Height() < 0 ? -f.Height() : f.Height()));
    q.setBold((f.Style() & fsBold) != 0);
    q.setItalic((f.Style() & fsItalic) != 0);
    q.setUnderline((f.Style() & fsUnderline) != 0);
    return q;
}

// Turns the Qt events of one control into its events. Owned by the widget.
class ControlBridge : public QObject {
public:
    // The bridge is a Qt child of the control's widget, so it is deleted with that widget; the
    // control's widget must already be set when this runs.
    ControlBridge(TControl& control, QWidget* mouseWidget)
        : QObject(control.widget()), control_(control), mouseWidget_(mouseWidget) {
        mouseWidget_->installEventFilter(this);
    }

    // Always returns false, so the watched widget still receives every event after the control's
    // handlers ran; events of other objects are ignored.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != mouseWidget_) return false;
        switch (e->type()) {
        case QEvent::Enter:
            // The position is stored on entry as well, so replayPointer works before the first
            // move.
            notePointer(static_cast<QEnterEvent*>(e)->position().toPoint());
            fire(control_.OnMouseEnter, &control_);
            break;
        case QEvent::Leave:
            control_.pointerInside_ = false;
            fire(control_.OnMouseLeave, &control_);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            const TPoint p = control_.clientPointFromMouse(me->position().toPoint());
            // Only a left press arms the click; other buttons raise OnMouseDown alone.
            if (me->button() == Qt::LeftButton) pressed_ = true;
            fire(control_.OnMouseDown, &control_, buttonOf(me->button()),
                 shiftOf(me->modifiers(), me->buttons()), p.X, p.Y);
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            const TPoint p = control_.clientPointFromMouse(me->position().toPoint());
            fire(control_.OnMouseUp, &control_, buttonOf(me->button()),
                 shiftOf(me->modifiers(), me->buttons()), p.X, p.Y);
            // Read before pressed_ is cleared. OnClick fires after OnMouseUp, and only for a left
            // press and release on the widget that ends inside its rect: a press at (5,5) released
            // at (-3,10) gives no click.
            const bool wasPressed = pressed_ && me->button() == Qt::LeftButton;
            if (me->button() == Qt::LeftButton) pressed_ = false;
            if (wasPressed && control_.clicksOnRelease() &&
                mouseWidget_->rect().contains(me->position().toPoint()))
                fire(control_.OnClick, &control_);
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            notePointer(me->position().toPoint());
            const TPoint p = control_.clientPointFromMouse(me->position().toPoint());
            fire(control_.OnMouseMove, &control_, shiftOf(me->modifiers(), me->buttons()), p.X,
                 p.Y);
            break;
        }
        default: break;
        }
        return false;
    }

private:
    // The pointer is over the control, at p in mouseWidget_'s coordinates.
    void notePointer(const QPoint& p) {
        // Marks the pointer as inside and records its position, which replayPointer uses later.
        control_.pointerInside_ = true;
        control_.pointerX_ = p.x();
        control_.pointerY_ = p.y();
    }

    TControl& control_;
    QWidget* mouseWidget_;
    // A left press seen on mouseWidget_ and not yet released.
    bool pressed_ = false;
};

// ---- TFont ----

void TFont::setName(const String& name) {
    name_ = name;
    changed();
}
void TFont::setHeight(int height) {
    height_ = height;
    changed();
}
void TFont::setColor(TColor color) {
    color_ = color;
    changed();
}
void TFont::setStyle(unsigned style) {
    style_ = style;
    changed();
}
// Copies all four fields and then notifies once, rather than once per field.
void TFont::assign(const TFont& other) {
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    style_ = other.style_;
    changed();
}
// Does nothing while onChange_ is empty, as for a font not yet bound to a control.
void TFont::changed() {
    if (onChange_) onChange_();
}

// ---- TControl ----

TControl::TControl(TWinControl* parent, QWidget* widget, QWidget* mouseWidget)
    : widget_(widget), parent_(parent) {
    // The widget is reparented and the control is registered in its parent's list before the
    // bridge exists; the parent's font is then applied through it.
    if (parent_) {
        widget_->setParent(parent_->widget());
        parent_->children_.push_back(this);
    }
    mouseWidget_ = mouseWidget ? mouseWidget : widget_;
    bridge_ = new ControlBridge(*this, mouseWidget_);
    // Bound before the assign below, so the inherited font reaches the widget at once.
    font_.onChange_ = [this] { applyFont(); };
    if (parent_) {
        font_.assign(parent_->Font());
        // Only parented controls are shown here; a control without a parent, such as a form, stays
        // hidden until Show.
        widget_->show();
    }
}

// Only unlinks the control from its parent's list. It deletes neither the widget nor the bridge;
// the form's destructor removes those with the widget tree.
TControl::~TControl() {
    if (parent_) {
        auto& c = parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
}

// Deleting the old bridge ends its filtering. The new bridge starts with pressed_ clear, so a
// press made before the switch yields no click.
void TControl::listenAt(QWidget* mouseWidget) {
    delete bridge_;
    mouseWidget_ = mouseWidget;
    bridge_ = new ControlBridge(*this, mouseWidget_);
}

// Uses the stored position together with the modifiers and buttons queried from the toolkit now,
// because no event carries them.
void TControl::replayPointer() {
    if (!pointerInside_) return;
    const TPoint p = clientPointFromMouse(QPoint(pointerX_, pointerY_));
    fire(OnMouseMove, this,
         shiftOf(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons()), p.X,
         p.Y);
}

// After this, no Qt event reaches the control's handlers. bridge_ becomes null, so a second call
// deletes nothing.
void TControl::detachBridge() {
    delete bridge_;
    bridge_ = nullptr;
}

// Walks parent_ up to the root control and returns null when that root is not a TForm.
TForm* TControl::form() const {
    const TControl* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
void TControl::setWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
void TControl::setHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

// Negative sizes become 0. The control first lays out its own aligned children, then asks an
// aligned parent to lay out again, which may override what was set here: an alTop child given
// (0,0,50,20) ends up with the parent's full width and keeps its height of 20.
void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, std::max(0, width), std::max(0, height));
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->realign();
    if (parent_ && align_ != alNone) parent_->realign();
}

// Taken from contentsRect, so the widget's contents margins are excluded.
int TControl::ClientWidth() const { return widget_->contentsRect().width(); }
int TControl::ClientHeight() const { return widget_->contentsRect().height(); }
// Adds the current frame: with Width 100 and ClientWidth 96, setClientWidth(50) calls
// setWidth(54).
void TControl::setClientWidth(int v) { setWidth(v + (Width() - ClientWidth())); }
void TControl::setClientHeight(int v) { setHeight(v + (Height() - ClientHeight())); }

// visible_ is kept apart from the widget's own state; realign uses it to skip hidden aligned
// children, which is why an aligned control's parent lays out again.
void TControl::setVisible(bool v) {
    visible_ = v;
    widget_->setVisible(v);
    if (parent_ && align_ != alNone) parent_->realign();
}

bool TControl::Enabled() const { return widget_->isEnabled(); }
void TControl::setEnabled(bool v) { widget_->setEnabled(v); }

void TControl::setAlign(TAlign a) {
    align_ = a;
    // Takes a snapshot of the position along the stacking direction. For example, two alTop
    // controls at Top 30 and 10 stack with the one at 10 first.
    alignOrder_ = a == alLeft || a == alRight ? Left() : Top();
    if (parent_) parent_->realign();
}

void TControl::setCursor(TCursor c) {
    // The pointer's shape belongs to the widget that receives the pointer.
    QWidget* target = mouseWidget_;
    // Any other cursor, crDefault included, drops the widget's own cursor.
    if (c == crHandPoint)
        target->setCursor(Qt::PointingHandCursor);
    else if (c == crArrow)
        target->setCursor(Qt::ArrowCursor);
    else
        target->unsetCursor();
}

void TControl::setColor(TColor c) {
    color_ = c;
    applyColor();
}

void TControl::setHint(const String& h) {
    hint_ = h;
    // The hint text is stored even while hints are off, so setShowHint can apply it later.
    widget_->setToolTip(showHint_ ? toQ(h) : QString());
}
void TControl::setShowHint(bool s) {
    showHint_ = s;
    setHint(hint_);
}

// update only schedules a paint, and it reaches direct child widgets only, not their children.
void TControl::Repaint() {
    widget_->update();
    for (QObject* child : widget_->children())
        if (child->isWidgetType()) static_cast<QWidget*>(child)->update();
}

void TControl::BringToFront() { widget_->raise(); }

// Mouse positions are passed through unchanged unless a subclass maps them.
TPoint TControl::clientPointFromMouse(const QPoint& p) const { return {p.x(), p.y()}; }

void TControl::applyFont() {
    // The font colour goes to the three text roles in the active and inactive states.
    widget_->setFont(toQFont(font_));
    QPalette pal = widget_->palette();
    const QColor c = toQColor(font_.Color());
    // A disabled control shows grey text whatever its font's colour, as on the
    // platform (its grey-text system colour).
    const QColor grey(109, 109, 109);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Active, role, c);
        pal.setColor(QPalette::Inactive, role, c);
        pal.setColor(QPalette::Disabled, role, grey);
    }
    widget_->setPalette(pal);
}

void TControl::applyColor() {
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, toQColor(color_));
    widget_->setPalette(pal);
    // Without autoFillBackground, the widget does not paint the Window colour set above.
    widget_->setAutoFillBackground(true);
}

// ---- TWinControl ----

TWinControl::TWinControl(TWinControl* parent, QWidget* widget, QWidget* mouseWidget)
    : TControl(parent, widget, mouseWidget) {
    // Stores the address as an integer property on the widget; winControlOf turns it back into the
    // pointer.
    widget->setProperty(kControlProperty,
                        QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
}

void TWinControl::SetFocus() { widget()->setFocus(Qt::OtherFocusReason); }

void TWinControl::setTabStop(bool t) {
    // Turning the tab stop off still lets a click focus the control.
    widget()->setFocusPolicy(t ? Qt::StrongFocus : Qt::ClickFocus);
}

// The search follows the order of the parent's children_ and never comes back to this control.
// With n=4 and at=1, forward tries 2, 3, 0, and backward tries 0, 3, 2. Plain TControls, hidden or
// disabled widgets and widgets with NoFocus are skipped.
bool TWinControl::focusSibling(bool forward) {
    if (!parent_) return false;
    const std::vector<TControl*>& siblings = parent_->children_;
    const auto self = std::find(siblings.begin(), siblings.end(), this);
    if (self == siblings.end()) return false;
    const std::size_t n = siblings.size();
    const auto at = static_cast<std::size_t>(self - siblings.begin());
    for (std::size_t step = 1; step < n; ++step) {
        auto* next = dynamic_cast<TWinControl*>(siblings[(at + (forward ? step : n - step)) % n]);
        if (!next) continue;
        QWidget* w = next->widget();
        if (!w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void TWinControl::realign() {
    // aligning_ stops a nested call on the same control while it is still laying out its children.
    if (aligning_) return;
    aligning_ = true;
    const QRect r = widget()->contentsRect();
    // right and bottom are exclusive edges. The areas are taken in turn by tops, bottoms, lefts,
    // rights and then the client. For a 200x100 area with alTop h20, alBottom h10 and alLeft w30,
    // the alClient child gets (30,20,170,70).
    int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    auto pick = [this](TAlign a) {
        std::vector<TControl*> v;
        for (TControl* c : children_)
            if (c->Align() == a && c->Visible()) v.push_back(c);
        return v;
    };
    // Tops stack downward in ascending alignOrder_; the stable sort keeps the children_ order when
    // values are equal.
    auto tops = pick(alTop);
    std::stable_sort(tops.begin(), tops.end(),
                     [](TControl* a, TControl* b) { return a->alignOrder_ < b->alignOrder_; });
    for (TControl* c : tops) {
        const int h = c->Height();
        c->widget()->setGeometry(left, top, std::max(0, right - left), h);
        top += h;
    }
    auto bottoms = pick(alBottom);
    // Sorted in descending order, so the control that sat lowest is placed first, at the very
    // bottom.
    std::stable_sort(bottoms.begin(), bottoms.end(),
                     [](TControl* a, TControl* b) { return a->alignOrder_ > b->alignOrder_; });
    for (TControl* c : bottoms) {
        const int h = c->Height();
        bottom -= h;
        c->widget()->setGeometry(left, bottom, std::max(0, right - left), h);
    }
    // Left and right controls are not sorted; they follow the children_ order.
    for (TControl* c : pick(alLeft)) {
        const int w = c->Width();
        c->widget()->setGeometry(left, top, w, std::max(0, bottom - top));
        left += w;
    }
    for (TControl* c : pick(alRight)) {
        const int w = c->Width();
        right -= w;
        c->widget()->setGeometry(right, top, w, std::max(0, bottom - top));
    }
    // Every alClient child receives the same remaining rectangle.
    for (TControl* c : pick(alClient))
        c->widget()->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    aligning_ = false;
    // An aligned child's size may have changed, so each aligned child TWinControl lays out its own
    // children next.
    for (TControl* c : children_)
        if (c->Align() != alNone)
            if (auto* w = dynamic_cast<TWinControl*>(c)) w->realign();
}

// ---- TForm ----

namespace {

class FormWidget : public QWidget {
public:
    TForm* form_ = nullptr;

protected:
    // A close request for a hidden form, or for a widget without a form, is accepted without
    // asking the form; otherwise the form's close query decides.
    void closeEvent(QCloseEvent* e) override {
        if (form_ && form_->Visible() && !form_->handleCloseRequest())
            e->ignore();
        else
            e->accept();
    }
};

} // namespace

// A form has no parent, so TControl neither parented nor showed its widget; visible_ is cleared to
// match the hidden widget.
TForm::TForm() : TWinControl(nullptr, new FormWidget, nullptr) {
    static_cast<FormWidget*>(widget())->form_ = this;
    visible_ = false;
    applyWindowFlags();
}

TForm::~TForm() {
    // Forms this one owns keep their widgets; they go with their own forms.
    const QObjectList children = widget()->children();
    for (QObject* child : children)
        if (auto* owned = dynamic_cast<FormWidget*>(child)) owned->setParent(nullptr);
    // Stop event delivery before the widgets go, so that no handler runs on a
    // half-destroyed form.
    for (auto& c : components_)
        if (auto* ctl = dynamic_cast<TControl*>(c.get())) ctl->detachBridge();
    // The form's own bridge is detached as well, so no event reaches the form once deletion
    // begins.
    detachBridge();
    // Deleting the top widget deletes the child widgets and their bridges, which are Qt children
    // of it.
    delete widget_;
    widget_ = nullptr;
    // The controls' widgets went with the form's; the controls only unlink.
    for (auto it = components_.rbegin(); it != components_.rend(); ++it) it->reset();
    components_.clear();
}

void TForm::setCaption(const String& c) { widget()->setWindowTitle(toQ(c)); }

void TForm::setBorderStyle(TBorderStyle s) {
    borderStyle_ = s;
    applyWindowFlags();
}

void TForm::setFormStyle(TFormStyle s) {
    // The early return avoids a needless reset of the flags, which would briefly hide a shown
    // window.
    if (s == formStyle_) return;
    formStyle_ = s;
    applyWindowFlags();
}

void TForm::applyWindowFlags() {
    // bsSizeable and bsSingle both give a plain window. bsDialog gives a dialog with no minimise
    // button, and bsToolWindow gives a tool window.
    Qt::WindowFlags f = borderStyle_ == bsToolWindow ? Qt::Tool : Qt::Window;
    if (borderStyle_ == bsDialog) f = Qt::Dialog;
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint;
    if (borderStyle_ != bsDialog) f |= Qt::WindowMinimizeButtonHint;
    if (formStyle_ == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    const bool shown = widget()->isVisible();
    widget()->setWindowFlags(f);
    // Changing the flags of a shown window hides it; it comes back at once.
    if (shown) widget()->show();
}

void TForm::setAlphaBlend(bool on) {
    alphaBlend_ = on;
    // For example, a value of 128 gives an opacity of about 0.502; turning the blend off restores
    // full opacity but keeps the value.
    widget()->setWindowOpacity(on ? alphaBlendValue_ / 255.0 : 1.0);
}
void TForm::setAlphaBlendValue(int v) {
    // Out-of-range values are clamped, so 300 becomes 255, and the opacity is reapplied.
    alphaBlendValue_ = std::clamp(v, 0, 255);
    setAlphaBlend(alphaBlend_);
}

// A form's client size is its whole widget, as the window's frame lies outside the widget.
int TForm::ClientWidth() const { return widget()->width(); }
int TForm::ClientHeight() const { return widget()->height(); }
void TForm::setClientWidth(int v) {
    // setFixedSize also stops the user from resizing and keeps the other dimension as it is; the
    // form then lays out again.
    widget()->setFixedSize(std::max(0, v), widget()->height());
    realign();
}
void TForm::setClientHeight(int v) {
    widget()->setFixedSize(widget()->width(), std::max(0, v));
    realign();
}

void TForm::placeOnScreen() {
    // Runs only on the first show; later shows keep wherever the window is.
    if (placed_) return;
    placed_ = true;
    QRect area;
    if (position_ == poMainFormCenter && Application && Application->MainForm() &&
        Application->MainForm() != this)
        area = Application->MainForm()->widget()->frameGeometry();
    else if (position_ != poDesigned && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    // poDesigned leaves the area invalid, so the window keeps its position. A main form set to
    // poMainFormCenter falls back to the primary screen.
    if (!area.isValid()) return;
    // QRect's center rounds down: an area of 0,0,1920x1040 has its center at (959,519), so a
    // 300x200 form moves to (809,419).
    widget()->move(area.center() - QPoint(widget()->width() / 2, widget()->height() / 2));
}

void TForm::adoptOwner() {
    // Owned by the main window, the window manager keeps it above the main
    // window, also while that one stays on top; unowned, it may go below.
    TForm* main = Application ? Application->MainForm() : nullptr;
    if (!main || main == this || widget()->parentWidget() == main->widget()) return;
    // The current flags are passed along, so the form stays a top-level window while gaining the
    // main window as its owner.
    widget()->setParent(main->widget(), widget()->windowFlags());
}

// The owner and placement are set before the window appears. Layout and focus follow the show, and
// activating the window first lets the focus land in an active window.
void TForm::setVisible(bool v) {
    if (v) {
        adoptOwner();
        placeOnScreen();
    }
    TControl::setVisible(v);
    if (v) {
        realign();
        if (activeControl_) {
            widget()->activateWindow();
            activeControl_->SetFocus();
        }
    }
}

// The local loop runs until handleCloseRequest quits it through modalLoop_. The result is IDCANCEL
// whatever closed the form.
int TForm::ShowModal() {
    QEventLoop loop;
    widget()->setWindowModality(Qt::ApplicationModal);
    modalLoop_ = &loop;
    Show();
    if (Visible()) loop.exec();
    modalLoop_ = nullptr;
    widget()->setWindowModality(Qt::NonModal);
    return IDCANCEL;
}

void TForm::Close() { handleCloseRequest(); }

// Runs the close query, then OnClose, hides the form, ends a modal loop and, for the main form,
// the application's loop. TControl::setVisible is used so that no show logic of the form runs. A
// false result makes the close box's event be ignored.
bool TForm::handleCloseRequest() {
    bool canClose = true;
    fire(OnCloseQuery, this, canClose);
    if (!canClose) return false;
    fire(OnClose, this);
    TControl::setVisible(false);
    if (modalLoop_) static_cast<QEventLoop*>(modalLoop_)->quit();
    if (Application && Application->MainForm() == this) Application->mainFormClosed(this);
    return true;
}

bool TForm::dispatchKey(TWinControl* target, std::uint16_t vk, wchar_t ch, TShiftState shift) {
    // vk 0 means the key has no virtual key and carries text only. The shortcut event runs even
    // when the form itself has the focus.
    if (vk) {
        TWMKey msg{vk, shift};
        bool handled = false;
        fire(OnShortCut, msg, handled);
        if (handled) return true;
    }
    if (!target || target == this) return false;
    // The focus keys are the window's: no control sees them. Tab and Shift+Tab
    // go on to the toolkit, which moves the focus through the tab order.
    if (vk == VK_TAB && !(shift & (ssCtrl | ssAlt))) return false;
    // For a control whose arrows belong to the window, Right or Down focuses the next sibling and
    // Left or Up the previous one, and the key is consumed even if no sibling takes the focus.
    if ((vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN) && !(shift & ssAlt) &&
        !target->wantsArrowKeys()) {
        target->focusSibling(vk == VK_RIGHT || vk == VK_DOWN);
        return true;
    }
    if (vk) {
        std::uint16_t key = vk;
        fire(target->OnKeyDown, target, key, shift);
        // A handler consumes the key by setting it to 0; the same holds for the character below.
        if (key == 0) return true;
    }
    if (ch) {
        wchar_t c = ch;
        fire(target->OnKeyPress, target, c);
        if (c == 0) return true;
    }
    return false;
}

// ---- TApplication ----

namespace {

// Key preview and the last guard against escaped exceptions sit in notify,
// which sees every event before any widget does.
class LayerApplication : public QApplication {
public:
    LayerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    // Any exception thrown from a handler during event delivery ends here; it is reported and the
    // event counts as not handled.
    bool notify(QObject* receiver, QEvent* e) override {
        try {
            if (e->type() == QEvent::KeyPress && receiver->isWidgetType() &&
                previewKey(receiver, e))
                return true;
            return QApplication::notify(receiver, e);
        } catch (const std::exception& ex) {
            reportEscapedException(&ex);
        } catch (...) {
            reportEscapedException(nullptr);
        }
        return false;
    }

private:
    // The target is the control of the receiving widget or of its nearest ancestor within the
    // window; keys of widgets without a control or form go on to Qt unchanged.
    static bool previewKey(QObject* receiver, QEvent* e) {
        auto* ke = static_cast<QKeyEvent*>(e);
        TWinControl* target = winControlOf(receiver);
        if (!target) return false;
        TForm* form = target->form();
        if (!form) return false;
        const QString text = ke->text();
        const std::uint16_t vk =
            virtualKeyFromQt(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
        // The character comes from the first UTF-16 unit of the event text, or 0 when the text is
        // empty.
        const wchar_t ch = keyCharFromQt(ke->key(), text.isEmpty() ? 0 : text.at(0).unicode());
        if (form->dispatchKey(target, vk, ch, shiftOf(ke->modifiers(), Qt::NoButton))) {
            ke->accept();
            return true;
        }
        return false;
    }
};

// The write end of the pipe on which a signal that ends the session reaches
// the event loop.
int signalPipe = -1;

// A logout (SIGTERM, or SIGHUP from the terminal's end) and Ctrl+C (SIGINT).
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

// Does nothing but write one byte and restore errno, so the interrupted code sees its own errno.
// The socket is non-blocking and the result is discarded; the reader drains every byte anyway.
void onEndingSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalPipe, &byte, 1);
    errno = saved;
}

void closeQueryOnExit() {
    if (Application) Application->closeQueryAtExit();
}

} // namespace

struct TApplication::Impl {
    Impl(int& argc, char** argv) : app(argc, argv) {}
    LayerApplication app;
    int pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    // The signals whose handler was installed; the destructor restores their default handling.
    std::vector<int> caughtSignals;
};

TApplication::TApplication(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {
    // Qt takes the locale from the environment; the program's own number
    // texts never follow it, and no C library call shall either.
    std::setlocale(LC_NUMERIC, "C");
    // The loop ends only through mainFormClosed, not when the last window closes.
    impl_->app.setQuitOnLastWindowClosed(false);
    Application = this;
    // The end of the session and the signals that end it close the main form
    // as the user does, so that its close handlers run and the settings are kept.
    QObject::connect(&impl_->app, &QGuiApplication::commitDataRequest, &impl_->app,
                     [this](QSessionManager&) { closeMainForm(); });
    // Only the first application installs the handlers, because signalPipe is shared; if
    // socketpair fails, the signals keep their previous handling.
    if (signalPipe < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, impl_->pipe) == 0) {
        signalPipe = impl_->pipe[1];
        impl_->notifier = std::make_unique<QSocketNotifier>(impl_->pipe[0], QSocketNotifier::Read);
        QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, &impl_->app, [this] {
            char bytes[16];
            // Draining every queued byte makes several signals in a row lead to a single close.
            while (::read(impl_->pipe[0], bytes, sizeof bytes) > 0) {
            }
            closeMainForm();
        });
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume.
        action.sa_flags = SA_RESTART;
        for (int sig : kEndingSignals) {
            // One that the starter ignores (nohup, a background job) stays ignored.
            struct sigaction before {};
            if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            if (::sigaction(sig, &action, nullptr) == 0) impl_->caughtSignals.push_back(sig);
        }
    }
}

void TApplication::closeMainForm() {
    // Does nothing while the main form is hidden, so a second request after a close is ignored.
    if (mainForm_ && mainForm_->Visible()) mainForm_->Close();
}

void TApplication::closeQueryAtExit() {
    // Only an exit from inside the message loop of this thread: the toolkit's,
    // when the display connection breaks. After a close the form is hidden.
    if (!running_ || !mainForm_ || !mainForm_->Visible() ||
        QThread::currentThread() != impl_->app.thread())
        return;
    // Cleared first so the query runs at most once. Only OnCloseQuery runs: its answer is ignored,
    // OnClose does not run, and exceptions are swallowed.
    running_ = false;
    // Nothing may be shown now: the display may be gone.
    try {
        bool canClose = true;
        if (mainForm_->OnCloseQuery) mainForm_->OnCloseQuery(mainForm_, canClose);
    } catch (...) {
    }
}

TApplication::~TApplication() {
    if (impl_->notifier) {
        // Default handling is restored before the pipe closes, so no handler writes to a closed
        // descriptor.
        for (int sig : impl_->caughtSignals) ::signal(sig, SIG_DFL);
        signalPipe = -1;
        impl_->notifier.reset();
        ::close(impl_->pipe[0]);
        ::close(impl_->pipe[1]);
    }
    // Forms go in reverse order of creation, the main form last.
    while (!forms_.empty()) forms_.pop_back();
    if (Application == this) Application = nullptr;
}

void TApplication::setTitle(const String& t) {
    title_ = t;
    impl_->app.setApplicationDisplayName(QString());
    impl_->app.setApplicationName(toQ(t));
}

// The first form adopted becomes the main form; later ones are only kept for destruction.
void TApplication::adopt(std::unique_ptr<TForm> form) {
    if (!mainForm_) mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

void TApplication::Run() {
    if (!mainForm_) return;
    // Registered late, so that it runs before the toolkit's own exit handlers.
    static const bool closeQueryRegistered = std::atexit(closeQueryOnExit) == 0;
    (void)closeQueryRegistered;
    running_ = true;
    mainForm_->Show();
    // The loop runs only if the main form is visible after Show.
    if (mainForm_->Visible()) impl_->app.exec();
    running_ = false;
}

void TApplication::mainFormClosed(TForm*) {
    // Only the loop started by Run is quit; a main-form close outside Run changes nothing here.
    if (running_) impl_->app.quit();
}

// Uses the Exception's message, otherwise what() read as UTF-8, or an empty text for a null
// pointer; the box has no owner and uses the application title.
void TApplication::ShowException(const std::exception* e) {
    String text;
    if (auto* ve = dynamic_cast<const Exception*>(e))
        text = ve->Message();
    else if (e)
        text = fromQ(QString::fromUtf8(e->what()));
    MessageBox(nullptr, text, title_, MB_OK | MB_ICONERROR);
}

} // namespace vcl
