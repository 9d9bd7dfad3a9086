/*
 * Drives the calculator's forms in GUI tests without a real clock or user. ManualTimers stands in
 * for the timer platform with a virtual clock that fires timers only inside advance. Free
 * functions send synthetic key, mouse and wheel events to the Qt widgets behind vcl controls and
 * read back text, focus, selection and window state. CalculatorTest's SetUp installs the timers,
 * the counter and a recording message-box handler, start prepares the settings file before
 * createForms builds both forms, and TearDown deletes the forms before removing the hooks.
 */
#include "calculator_harness.h"

#include "CmdLineParser.h"
#include "Fileutils.h"
#include "IniText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <sstream>

// The first tick is due one interval after the current virtual time; starting a running timer
// replaces its entry and so restarts its period.
void ManualTimers::start(vcl::TTimer* timer, unsigned intervalMs) {
    timers_[timer] = Entry{intervalMs, now_ + intervalMs};
}

void ManualTimers::stop(vcl::TTimer* timer) { timers_.erase(timer); }

// The map is keyed by non-const pointers, so the key is cast only for the lookup.
bool ManualTimers::running(const vcl::TTimer* timer) const {
    return timers_.count(const_cast<vcl::TTimer*>(timer)) != 0;
}

// Fires each tick falling due within the next ms, in time order and one at a time, so a tick that
// starts or stops timers changes later picks. Each round takes the earliest due entry no later
// than end (ties go to the first in iteration order) and sets now_ to it. Example: from 0, a 100
// ms timer due at 100 and advance(250) fire at 100 and 200, then now_ becomes 250.
void ManualTimers::advance(unsigned ms) {
    const unsigned long long end = now_ + ms;
    for (;;) {
        vcl::TTimer* next = nullptr;
        unsigned long long due = end + 1;
        for (auto& [t, e] : timers_)
            if (e.due < due) {
                due = e.due;
                next = t;
            }
        if (!next) break;
        now_ = due;
        // An interval of 0 counts as 1 so time still moves forward. Rescheduling before tick lets
        // the tick stop or restart its own timer without being overwritten.
        timers_[next].due = due + std::max(1u, timers_[next].interval);
        next->tick();
    }
    // The clock ends exactly at end even when no timer fell due.
    now_ = end;
}

// The wide path from exePathWithExtension is turned into UTF-8 so std streams and std::remove can
// use it.
std::string settingsPath() {
    std::string path;
    wideToUtf8(exePathWithExtension(L"ini"), path);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Press and release go straight to the widget, not through focus, with the same key, modifiers and
// text.
void pressKey(vcl::TWinControl* target, int qtKey, Qt::KeyboardModifiers mods,
              const QString& text) {
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(target->widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(target->widget(), &release);
}

void typeText(vcl::TWinControl* target, const QString& text) {
    for (QChar c : text) {
        // Letters map by upper case onto Key_A to Key_Z ('b' gives Key_B) and digits onto Key_0 to
        // Key_9. The listed punctuation gets its own keys and anything else gets Key_unknown,
        // while the event text still carries the character.
        const int key = c.isLetter()  ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                        : c.isDigit() ? Qt::Key_0 + (c.unicode() - '0')
                        : c == '.'    ? Qt::Key_Period
                        : c == '/'    ? Qt::Key_Slash
                        : c == ' '    ? Qt::Key_Space
                        : c == '-'    ? Qt::Key_Minus
                        : c == ','    ? Qt::Key_Comma
                                      : Qt::Key_unknown;
        pressKey(target, key, Qt::NoModifier, QString(c));
    }
}

namespace {

// The list view takes the pointer at its viewport; its client coordinates
// start at the list's own top-left corner inside the frame.
QWidget* pointerWidget(vcl::TControl* control, QPoint& p) {
    QWidget* w = control->widget();
    for (QObject* child : w->children())
        if (child->isWidgetType() &&
            child->objectName() == QLatin1String("qt_scrollarea_viewport")) {
            auto* viewport = static_cast<QWidget*>(child);
            // Moves p from the list's coordinates into the viewport's: a viewport at (2,20) with
            // contents starting at (2,2) turns (10,30) into (10,12).
            p -= viewport->pos() - w->contentsRect().topLeft();
            return viewport;
        }
    return w;
}

void sendMouse(vcl::TControl* control, QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QWidget* w = pointerWidget(control, p);
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Labels and buttons report their own text; for other controls the text of a direct QLabel child
// is used, and an empty text when there is none.
std::wstring shown(vcl::TControl* control) {
    QWidget* w = control->widget();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdWString();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().toStdWString();
    // A panel shows its caption in a label of its own.
    if (auto* caption = w->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        return caption->text().toStdWString();
    return {};
}

bool focused(vcl::TWinControl* control) {
    QWidget* f = QApplication::focusWidget();
    // True when focus sits on the control's widget or on any widget inside it.
    return f && (f == control->widget() || control->widget()->isAncestorOf(f));
}

int selectedLength(vcl::TEdit* edit) {
    return static_cast<int>(static_cast<QLineEdit*>(edit->widget())->selectedText().size());
}

Qt::CursorShape pointerShape(vcl::TControl* control) {
    QPoint ignored;
    return pointerWidget(control, ignored)->cursor().shape();
}

int selectedRow(vcl::TListView* list) {
    const auto rows =
        static_cast<QAbstractItemView*>(list->widget())->selectionModel()->selectedRows();
    // Gives the first selected row, or -1 when nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::wstring clipboardText() { return QGuiApplication::clipboard()->text().toStdWString(); }

bool staysOnTop(vcl::TForm* form) {
    return (form->widget()->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
}

bool translucent(vcl::TForm* form) { return form->widget()->windowOpacity() < 1.0; }

void chooseItem(vcl::TComboBox* box, int index) {
    auto* combo = static_cast<QComboBox*>(box->widget());
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, the signal Qt sends for user choices, so it is
    // emitted here after the index changes.
    Q_EMIT combo->activated(index);
}

void mouseMove(vcl::TControl* control, QPoint p) {
    sendMouse(control, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}

void mousePress(vcl::TControl* control, QPoint p, Qt::MouseButton button) {
    sendMouse(control, QEvent::MouseButtonPress, p, button, button);
}

void mouseClick(vcl::TControl* control, QPoint p) {
    sendMouse(control, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    // The release reports no buttons held, as after the left button goes up.
    sendMouse(control, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void mouseWheel(vcl::TControl* control, QPoint p, int angleDeltaY) {
    QWidget* w = pointerWidget(control, p);
    // angleDeltaY is in eighths of a degree, so 120 is one notch; the event has no pixel delta and
    // is not inverted.
    QWheelEvent e(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, angleDeltaY),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void CalculatorTest::SetUp() {
    vcl::setTimerPlatform(&timers);
    setHighResCounter(&counter);
    // The units' state as the program starts with it.
    resetMainFormGlobals();
    resetOptionsFormGlobals();
    // Every message box is recorded and answered with answer, so a test sets answer before the
    // action that shows a box.
    vcl::setMessageBoxHandler([this](const vcl::MessageBoxRequest& r) {
        messages.push_back({r.text, r.caption, r.flags});
        return answer;
    });
}

void CalculatorTest::start(const std::string* settings, const std::vector<std::string>& arguments) {
    // An old settings file is removed first, so a null settings pointer means the program starts
    // with no file at all.
    std::remove(settingsPath().c_str());
    if (settings) writeFile(settingsPath(), *settings);
    createForms(arguments);
}

void CalculatorTest::createForms(const std::vector<std::string>& arguments) {
    // args is static so the strings behind the pointers outlive this call; "brv" takes argv[0]
    // ahead of the test's own arguments.
    static std::vector<std::string> args;
    args = {"brv"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    console::CmdLineParser::setProcessArguments(static_cast<int>(argv.size()), argv.data());
    // The new forms are not stored here; TearDown deletes them through frmOptions and frmMain.
    // processEvents lets showing the main form complete before the test acts.
    new TfrmMain;
    new TfrmOptions;
    frmMain->Show();
    QApplication::processEvents();
}

void CalculatorTest::closeMain() {
    if (frmMain) frmMain->Close();
}

void CalculatorTest::TearDown() {
    // Forms are deleted first, while the hooks installed in SetUp are still in place, and the
    // hooks are then reset in reverse order.
    delete frmOptions;
    delete frmMain;
    std::remove(settingsPath().c_str());
    vcl::setMessageBoxHandler({});
    setHighResCounter(nullptr);
    vcl::setTimerPlatform(nullptr);
}

// Returns the first row whose caption matches exactly, or -1.
int CalculatorTest::rowOf(const std::wstring& caption) const {
    for (int i = 0; i < frmMain->lvData->Items().Count(); ++i)
        if (frmMain->lvData->Items().Item(i)->Caption() == caption) return i;
    return -1;
}

std::wstring CalculatorTest::cell(int row, int column) const {
    vcl::TListItem* item = frmMain->lvData->Items().Item(row);
    // Column 0 is the item's caption; column n reads SubItems()[n-1].
    return column == 0 ? item->Caption() : item->SubItems()[column - 1];
}

QPoint CalculatorTest::cellPoint(int row, int column) const {
    vcl::TRect r;
    EXPECT_TRUE(frmMain->lvData->GetItemRect(row, r));
    // Columns are taken as 90 pixels wide and the point is the middle of the column and of the
    // row: column 2 of a row with Left 0, Top 40 and Bottom 60 gives (225, 50).
    return QPoint(r.Left + 90 * column + 45, (r.Top + r.Bottom) / 2);
}

std::vector<std::wstring> CalculatorTest::memoLines() const {
    std::vector<std::wstring> out;
    auto& lines = frmOptions->memNoteLengths->Lines();
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i]);
    return out;
}
