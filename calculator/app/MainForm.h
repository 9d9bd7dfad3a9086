// The calculator's main window: the tempo table, the three linked inputs,
// tapping, click-to-copy and the settings written on close.
#pragma once

#include "BasicIniConfig.h"
#include "TapTempoTimer.h"
#include "vcl.h"

class TfrmMain : public vcl::TForm {
public:
    TfrmMain();
    ~TfrmMain() override;

    // Components, as laid out at creation.
    vcl::TPanel* panBanner;
    vcl::TImage* imgHeader;
    vcl::TBevel* Bevel2;
    vcl::TLabel* labTempo;
    vcl::TEdit* edInputBpm;
    vcl::TLabel* labTempoBpm;
    vcl::TLabel* labPrec;
    vcl::TUpDown* udPrec;
    vcl::TLabel* labFrequency;
    vcl::TEdit* edInputHz;
    vcl::TLabel* labFrequencyHz;
    vcl::TLabel* labMeasure;
    vcl::TEdit* edInputMs;
    vcl::TLabel* labMeasureMs;
    vcl::TComboBox* cbInputSig;
    vcl::TListView* lvData;
    vcl::TPanel* panBigBeat;
    vcl::TPanel* panCheckboxes;
    vcl::TBevel* Bevel4;
    vcl::TCheckBox* chkShowFreqs;
    vcl::TCheckBox* chkKeepDecimals;
    vcl::TCheckBox* chkStayOnTop;
    vcl::TCheckBox* chkComma;
    vcl::TPanel* panCopied;
    vcl::TBevel* Bevel1;
    vcl::TPanel* Panel1;
    vcl::TLabel* labVersion;
    vcl::TLabel* labAbout;
    vcl::TButton* btnOptions;
    vcl::TButton* btnTap;
    vcl::TButton* btnClose;
    vcl::TTimer* copyTimer;
    vcl::TTimer* bigBeatHideTimer;
    vcl::TShape* widthShape;

    // The settings store, loaded at creation and saved on close.
    BasicIniConfig config;

    // Event handlers.
    void FormCreate(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    void FormShortCut(vcl::TWMKey& Msg, bool& Handled);
    void FormMouseLeave(vcl::TObject* Sender);
    void labAboutClick(vcl::TObject* Sender);
    void labAboutMouseEnter(vcl::TObject* Sender);
    void labAboutMouseLeave(vcl::TObject* Sender);
    void btnCloseClick(vcl::TObject* Sender);
    void btnOptionsClick(vcl::TObject* Sender);
    void chkShowFreqsClick(vcl::TObject* Sender);
    void lvDataMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
    void lvDataMouseLeave(vcl::TObject* Sender);
    void lvDataMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift,
                         int X, int Y);
    void lvDataClick(vcl::TObject* Sender);
    void lvDataCustomDrawItem(vcl::TListView* Sender, vcl::TListItem* Item,
                              vcl::TCustomDrawState State, bool& DefaultDraw);
    void lvDataCustomDrawSubItem(vcl::TListView* Sender, vcl::TListItem* Item, int SubItem,
                                 vcl::TCustomDrawState State, bool& DefaultDraw);
    void copyTimerTimer(vcl::TObject* Sender);
    void edInputBpmKeyDown(vcl::TObject* Sender, std::uint16_t& Key, vcl::TShiftState Shift);
    void edInputHzKeyDown(vcl::TObject* Sender, std::uint16_t& Key, vcl::TShiftState Shift);
    void edInputMsKeyDown(vcl::TObject* Sender, std::uint16_t& Key, vcl::TShiftState Shift);
    void edInputBpmChange(vcl::TObject* Sender);
    void edInputHzChange(vcl::TObject* Sender);
    void edInputMsChange(vcl::TObject* Sender);
    void cbInputSigChange(vcl::TObject* Sender);
    void udPrecChangingEx(vcl::TObject* Sender, bool& AllowChange, int NewValue,
                          vcl::TUpDownDirection Direction);
    void edInputBpmKeyPress(vcl::TObject* Sender, wchar_t& Key);
    void btnTapMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift,
                         int X, int Y);
    void btnTapKeyDown(vcl::TObject* Sender, std::uint16_t& Key, vcl::TShiftState Shift);
    void bigBeatHideTimerTimer(vcl::TObject* Sender);

    // Table and inputs.
    void recalculate(float tempo);
    static void parseFraction(const std::wstring& text, float& numerator, float& denominator);
    void setTempoText(float tempo);
    void setFrequencyText(float tempo);
    void setMeasureText(float tempo);
    static void applyComma(std::wstring& text);
    void showBigBeat(bool show);

private:
    void createComponents();
    void wireEvents();
    // Finds the row and column of lvData under a client point (-1 for none)
    // and the text shown there.
    void listHitTest(int x, int y, int& row, int& column, std::wstring& text);
    void trackHover(int x, int y);
    void stepInput(vcl::TEdit* edit, std::uint16_t& key, float step, int decimals);
    void keyTap();
};

extern TfrmMain* frmMain;
extern TapTempoTimer tapTimer;
extern int hoverRow;
extern int hoverColumn;
extern std::wstring hoverText;
extern int copiedRow;
extern int copiedColumn;
extern bool copyFlashOn;
extern bool tapActive;
extern std::wstring tempoBeforeTap;
extern int precision;
extern int lastEditedInput;
extern vcl::TStringList* columnCaptions;
// Puts the globals above (but frmMain and columnCaptions, which the window
// sets) back to their values at program start, for a window made anew.
void resetMainFormGlobals();

// Colours of the window (blue in the high byte).
constexpr vcl::TColor clPanelGrey = 16316664; // red, green and blue 248
constexpr vcl::TColor clAccent = 11963734;    // red 86, green 141, blue 182
