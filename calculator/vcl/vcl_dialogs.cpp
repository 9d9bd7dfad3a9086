/*
 * Shows modal message boxes through Qt, and gives access to the clipboard. A handler set with
 * setMessageBoxHandler answers in place of the dialog for every call until it is cleared. Without
 * a handler, MessageBox builds the box from the flags and returns the answer.
 */
#include "vcl_dialogs.h"

#include "vcl_controls.h"
#include "vcl_internal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

namespace vcl {

namespace {
// Starts empty, so MessageBox shows real dialogs until a handler is set.
MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}
} // namespace

void setMessageBoxHandler(MessageBoxHandler h) { handler() = std::move(h); }

int MessageBox(TForm* owner, const String& text, const String& caption, int flags) {
    // The handler gets the owner exactly as passed, possibly null, because the main-window
    // substitution below has not run yet.
    if (handler()) return handler()(MessageBoxRequest{owner, text, caption, flags});
    // Every box is owned by a window of the program, the main window when no
    // other is named, so that it stands above it.
    if (!owner && Application) owner = Application->MainForm();
    QMessageBox box(owner ? owner->widget() : nullptr);
    box.setWindowTitle(toQ(caption));
    box.setText(toQ(text));
    // The icon bits sit in the high nibble (0x10 to 0x40). Zero or an unknown value shows no icon.
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Only MB_YESNO gives two buttons; MB_OK and any other low-nibble value give a single OK.
    if ((flags & 0xF) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Any way of closing the box other than Yes counts as IDNO.
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

void TClipboard::setAsText(const String& text) {
    if (QGuiApplication::clipboard()) QGuiApplication::clipboard()->setText(toQ(text));
}

TClipboard* Clipboard() {
    static TClipboard c;
    return &c;
}

} // namespace vcl
