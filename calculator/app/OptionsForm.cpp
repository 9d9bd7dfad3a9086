/*
 * The settings dialog builds its controls in code, wires their handlers and then loads the main
 * window's settings in FormCreate. The extra height is kept in labHeight->Tag. Each change to the
 * height goes through applyExtraHeight, which clamps it and resizes both the main window and its
 * table from base heights recorded on first use. Editing the note lengths calls the main window's
 * edInputBpmChange so that the table is rebuilt. Closing the dialog turns off the main window's
 * alpha blending.
 */
#include "OptionsForm.h"

#include "Fileutils.h"
#include "MainForm.h"
#include "NumberText.h"

using namespace vcl;

TfrmOptions* frmOptions = nullptr;
// A value of 0 means the base height is not recorded yet. The base heights outlive each dialog, so
// a later dialog reuses them instead of reading heights that were already grown.
int baseClientHeight = 0;
int baseListHeight = 0;

void resetOptionsFormGlobals() { baseClientHeight = baseListHeight = 0; }

namespace {

// These are the note lengths in the order the memo shows them. The constructor fills the memo with
// them, and setDefaultLengths restores them.
const wchar_t* const kDefaultLengths[] = {L"8",    L"4",    L"3",    L"2",    L"3/2",
                                          L"1",    L"3/4",  L"1/2",  L"1/4",  L"1/8",
                                          L"1/16", L"1/32", L"1/64", L"1/128"};

TLabel* makeLabel(TForm& form, const wchar_t* caption, int left, int top, int width, int height) {
    auto* l = form.make<TLabel>(&form);
    l->setCaption(caption);
    l->SetBounds(left, top, width, height);
    l->setVerticalCentre(true);
    return l;
}

} // namespace

// The global pointer is set first. FormCreate runs last, after every handler is wired, so changes
// made while loading the settings reach the main window.
TfrmOptions::TfrmOptions() {
    frmOptions = this;
    setCaption(L"BRV Settings");
    setBorderStyle(bsDialog);
    setPosition(poMainFormCenter);
    setColor(clBtnFace);
    Font().setName(L"Verdana");
    Font().setHeight(-11);
    setClientWidth(524);
    setClientHeight(352);

    Label2 = makeLabel(*this, L"Extra height:", 15, 8, 194, 17);
    Label2->Font().setStyle(fsBold);
    Label2->Font().setColor(clBlack);
    labHeight = makeLabel(*this, L"0 pixels", 15, 31, 105, 23);
    btnHeightPlus = make<TButton>(this);
    btnHeightPlus->setCaption(L"+");
    btnHeightPlus->SetBounds(161, 31, 33, 23);
    btnHeightMinus = make<TButton>(this);
    btnHeightMinus->setCaption(L"\u2015");
    btnHeightMinus->SetBounds(200, 31, 33, 23);
    Label1 = makeLabel(*this, L"Custom note lengths:", 15, 60, 194, 17);
    Label1->Font().setStyle(fsBold);
    Label1->Font().setColor(clBlack);
    memNoteLengths = make<TMemo>(this);
    memNoteLengths->SetBounds(15, 83, 218, 226);
    for (const wchar_t* line : kDefaultLengths) memNoteLengths->Lines().Add(line);
    labDefaultLengths = makeLabel(*this, L"Defaults", 15, 315, 58, 23);
    labDefaultLengths->Font().setHeight(-9);
    labDefaultLengths->Font().setStyle(fsUnderline);
    labDefaultLengths->Font().setColor(clHotLight);
    btnClose = make<TButton>(this);
    btnClose->setCaption(L"&Close");
    btnClose->SetBounds(152, 315, 81, 23);
    Label3 = makeLabel(*this, L"Options:", 287, 108, 100, 17);
    Label3->Hide();
    chkTapAveraging = make<TCheckBox>(this);
    chkTapAveraging->setCaption(L"Average tapped tempo");
    chkTapAveraging->SetBounds(287, 131, 180, 17);
    chkTapAveraging->Hide();
    // This hidden shape only marks a width. Its Left of 248 becomes the client width at the end of
    // FormCreate, which narrows the dialog from 524 pixels and leaves the hidden controls at 287
    // and beyond outside it.
    widthShape = make<TShape>(this);
    widthShape->SetBounds(248, 0, 1, 1);
    widthShape->Hide();

    OnClose = [this](TObject* s) { FormClose(s); };
    OnShortCut = [this](TWMKey& m, bool& h) { FormShortCut(m, h); };
    btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };
    btnHeightPlus->OnClick = [this](TObject* s) { btnHeightPlusClick(s); };
    btnHeightMinus->OnClick = [this](TObject* s) { btnHeightMinusClick(s); };
    labDefaultLengths->OnMouseEnter = [this](TObject* s) { labDefaultLengthsMouseEnter(s); };
    labDefaultLengths->OnMouseLeave = [this](TObject* s) { labDefaultLengthsMouseLeave(s); };
    labDefaultLengths->OnClick = [this](TObject* s) { labDefaultLengthsClick(s); };
    memNoteLengths->OnChange = [this](TObject* s) { memNoteLengthsChange(s); };

    FormCreate(this);
}

// The global is cleared only while it still points at this dialog.
TfrmOptions::~TfrmOptions() {
    if (frmOptions == this) frmOptions = nullptr;
}

void TfrmOptions::FormCreate(TObject*) {
    if (frmMain) {
        frmMain->edInputBpmChange(this);
        const BasicIniConfig& config = frmMain->config;
        TMemoLines& lines = memNoteLengths->Lines();
        lines.Clear();
        lines.BeginUpdate();
        // Reading stops at the first number with no key, so a gap ends the list. A key with empty
        // text is skipped but does not stop the reading.
        for (int n = 1;; ++n) {
            const std::wstring key = intToWString(n, 2);
            if (!config.hasKey(L"NoteLengths", key)) break;
            const BasicIniConfig::KeyMap::value_type* entry = nullptr;
            if (config.getValue(L"NoteLengths", key, entry) && entry && !entry->second.text.empty())
                lines.Add(entry->second.text);
        }
        lines.EndUpdate();
        const BasicIniConfig::KeyMap::value_type* entry = nullptr;
        // With no extraHeight entry the extra height is 0. applyExtraHeight then clamps the value
        // and resizes the main window.
        labHeight->Tag = config.getValue(L"Options", L"extraHeight", entry) && entry
                             ? entry->second.intValue
                             : 0;
        applyExtraHeight();
        entry = nullptr;
        chkTapAveraging->setChecked(config.getValue(L"Options", L"tapAveraging", entry) && entry &&
                                    entry->second.intValue != 0);
        // When the stored lengths leave the memo blank, or only whitespace, the defaults are
        // restored. Without a main window the memo keeps the defaults the constructor put in.
        if (stripControls(memNoteLengths->Text()).empty()) setDefaultLengths();
    }
    setClientWidth(widthShape->Left());
}

void TfrmOptions::FormClose(TObject*) {
    if (frmMain) frmMain->setAlphaBlend(false);
}

void TfrmOptions::FormShortCut(TWMKey& Msg, bool& Handled) {
    // Only Escape is handled, by acting as the Close button. Every other key is left unhandled.
    if (Msg.CharCode != VK_ESCAPE) return;
    btnClose->Click();
    Handled = true;
}

void TfrmOptions::btnCloseClick(TObject*) { Close(); }

// The height changes in steps of 10 pixels, and applyExtraHeight clamps the result.
void TfrmOptions::btnHeightPlusClick(TObject*) {
    labHeight->Tag += 10;
    applyExtraHeight();
}

void TfrmOptions::btnHeightMinusClick(TObject*) {
    labHeight->Tag -= 10;
    applyExtraHeight();
}

void TfrmOptions::labDefaultLengthsMouseEnter(TObject*) {
    labDefaultLengths->setCursor(crHandPoint);
}
void TfrmOptions::labDefaultLengthsMouseLeave(TObject*) { labDefaultLengths->setCursor(crDefault); }

void TfrmOptions::labDefaultLengthsClick(TObject*) {
    if (MessageBox(this, L"Reset custom note lengths to default values?", L"Defaults",
                   MB_YESNO | MB_ICONQUESTION) == IDYES)
        setDefaultLengths();
}

void TfrmOptions::memNoteLengthsChange(TObject*) {
    if (frmMain) frmMain->edInputBpmChange(this);
}

// The height is clamped to the range -120 to 300 pixels. A button is disabled at its end of the
// range, and both come back once a step moves the value inside it. For example, 290 plus 10 gives
// 300 and disables plus, and a minus click then gives 290 and enables both. The clamped value is
// written back to Tag.
void TfrmOptions::applyExtraHeight() {
    if (!frmMain) return;
    if (baseClientHeight == 0) baseClientHeight = frmMain->ClientHeight();
    if (baseListHeight == 0) baseListHeight = frmMain->lvData->ClientHeight();
    int h = labHeight->Tag;
    if (h >= 300) {
        h = 300;
        btnHeightPlus->setEnabled(false);
    } else if (h < -119) {
        h = -120;
        btnHeightMinus->setEnabled(false);
    } else {
        btnHeightPlus->setEnabled(true);
        btnHeightMinus->setEnabled(true);
    }
    labHeight->Tag = h;
    labHeight->setCaption(std::to_wstring(h) + L" pixels");
    // For example, with a base client height of 400 and an extra height of 50, the window becomes
    // 450, and the table grows by the same 50.
    frmMain->setClientHeight(baseClientHeight + h);
    frmMain->lvData->setClientHeight(baseListHeight + h);
}

void TfrmOptions::setDefaultLengths() {
    TMemoLines& lines = memNoteLengths->Lines();
    lines.BeginUpdate();
    lines.Clear();
    for (const wchar_t* line : kDefaultLengths) lines.Add(line);
    lines.EndUpdate();
}
