// The settings dialog: the note-length list, the extra height of the main
// window and the averaging switch of the tap tempo.
#pragma once

#include "vcl.h"

class TfrmOptions : public vcl::TForm {
public:
    TfrmOptions();
    ~TfrmOptions() override;

    vcl::TLabel* Label2;
    vcl::TLabel* labHeight; // its Tag holds the extra height in pixels
    vcl::TButton* btnHeightPlus;
    vcl::TButton* btnHeightMinus;
    vcl::TLabel* Label1;
    vcl::TMemo* memNoteLengths;
    vcl::TLabel* labDefaultLengths;
    vcl::TButton* btnClose;
    vcl::TLabel* Label3;
    vcl::TCheckBox* chkTapAveraging;
    vcl::TShape* widthShape;

    void FormCreate(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender);
    void FormShortCut(vcl::TWMKey& Msg, bool& Handled);
    void btnCloseClick(vcl::TObject* Sender);
    void btnHeightPlusClick(vcl::TObject* Sender);
    void btnHeightMinusClick(vcl::TObject* Sender);
    void labDefaultLengthsMouseEnter(vcl::TObject* Sender);
    void labDefaultLengthsMouseLeave(vcl::TObject* Sender);
    void labDefaultLengthsClick(vcl::TObject* Sender);
    void memNoteLengthsChange(vcl::TObject* Sender);

    void applyExtraHeight();
    void setDefaultLengths();
};

extern TfrmOptions* frmOptions;
// Client heights of the main window and its table before any extra height.
extern int baseClientHeight;
extern int baseListHeight;
// Puts the two back to 0, their value at program start.
void resetOptionsFormGlobals();
