// The tempo calculator: one small always-on-top window.
#include "CmdLineParser.h"
#include "MainForm.h"
#include "OptionsForm.h"
#include "vcl.h"

int main(int argc, char** argv) {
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
