// The tempo calculator: one small always-on-top window.
#include "CmdLineParser.h"
#include "MainForm.h"
#include "OptionsForm.h"
#include "vcl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool setNonEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt ends a program it finds no display for with an abort; a missing display
// is the user's setting, not a crash. A platform named on the command line
// (-platform, --platform) or in QT_QPA_PLATFORM (offscreen, the tests') needs
// no display variable.
bool displayNamed(int argc, char** argv) {
    if (setNonEmpty("DISPLAY") || setNonEmpty("WAYLAND_DISPLAY") || setNonEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "-platform") || !std::strcmp(argv[i], "--platform")) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (!displayNamed(argc, argv)) {
        std::fputs(
            "brv: no display: brv needs one and finds none in DISPLAY (X11), "
            "WAYLAND_DISPLAY (Wayland) or QT_QPA_PLATFORM (e.g. offscreen)\n",
            stderr);
        return 1;
    }
    console::CmdLineParser::setProcessArguments(argc, argv);
    vcl::TApplication application(argc, argv);
    try {
        vcl::Application->Initialize();
        vcl::Application->setTitle(L"Brivanta");
        vcl::Application->CreateForm(frmMain);
        vcl::Application->CreateForm(frmOptions);
        vcl::Application->Run();
    } catch (const vcl::Exception& e) {
        vcl::Application->ShowException(&e);
    } catch (...) {
        const vcl::Exception unknown(L"");
        vcl::Application->ShowException(&unknown);
    }
    return 0;
}
