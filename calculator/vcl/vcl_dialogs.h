// Message boxes and the clipboard.
#pragma once

#include "vcl_base.h"

namespace vcl {

class TForm;

constexpr int MB_OK = 0x0, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
              MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

struct MessageBoxRequest {
    TForm* owner;
    String text;
    String caption;
    int flags;
};
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a modal message box and returns the button pressed (IDOK, IDYES or
// IDNO).
int MessageBox(TForm* owner, const String& text, const String& caption, int flags);
// Answers message boxes in place of the dialog (empty restores the dialog).
void setMessageBoxHandler(MessageBoxHandler handler);

class TClipboard {
public:
    void setAsText(const String& text);
};
TClipboard* Clipboard();

} // namespace vcl
