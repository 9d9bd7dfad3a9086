/*
 * Builds the main window of a tempo calculator in code, keeps its three inputs (beats per minute,
 * frequency in Hz, measure length in ms) in step, and fills a table of note lengths taken from the
 * options dialog's list. Construction runs createComponents, then wireEvents, then FormCreate,
 * which loads settings from an ini file named after the executable and applies the command line;
 * FormCloseQuery writes them back. Each input's change handler computes a tempo, rebuilds the
 * table and rewrites the other inputs with their Tag set to 1, so their handlers return at once.
 * Hover, copy-flash and tap state live in file-level globals that resetMainFormGlobals restores.
 */
#include "MainForm.h"

#include "Banner.h"
#include "CmdLineParser.h"
#include "Fileutils.h"
#include "IniText.h"
#include "NumberText.h"
#include "OptionsForm.h"
#include "TempoTable.h"

#include <algorithm>

using namespace vcl;

// Set by the constructor, and cleared by the destructor only while it still points to that form.
TfrmMain* frmMain = nullptr;
TapTempoTimer tapTimer;
// The table cell under the pointer, -1 when there is none. hoverText holds that cell's text, which
// mouse down copies.
int hoverRow = -1;
int hoverColumn = -1;
std::wstring hoverText;
// The cell copied last. It is drawn red while copyFlashOn is set, and copyTimerTimer clears the
// flag after 400 ms.
int copiedRow = -1;
int copiedColumn = -1;
bool copyFlashOn = false;
// True while a series of taps runs. Enter ends it; Backspace or "-" restarts it.
bool tapActive = false;
// Tempo text saved when tap() reports true. It is put back when the tempo field is empty on Enter
// or on a tapping key.
std::wstring tempoBeforeTap;
// Decimals handed to the cell formatter. The up-down handler clamps it to 0..5.
int precision = 2;
// Which input a signature change recomputes from: 1 for tempo, 2 for measure, 0 for neither.
int lastEditedInput = 0;
// Column captions without units, taken once in the constructor. recalculate appends " (Hz)" or "
// (ms)" to these, so units never pile up.
TStringList* columnCaptions = nullptr;

// Restores the defaults of the globals above. frmMain and columnCaptions are left to the form's
// constructor and destructor.
void resetMainFormGlobals() {
    tapTimer = TapTempoTimer();
    hoverRow = hoverColumn = -1;
    hoverText.clear();
    copiedRow = copiedColumn = -1;
    copyFlashOn = false;
    tapActive = false;
    tempoBeforeTap.clear();
    precision = 2;
    lastEditedInput = 0;
}

namespace {

const wchar_t* const kOptions = L"Options";
const wchar_t* const kNoteLengths = L"NoteLengths";

void setFont(TControl* c, unsigned style, TColor color = clBlack) {
    c->Font().setStyle(style);
    c->Font().setColor(color);
}

TLabel* makeLabel(TForm& form, TWinControl* parent, const wchar_t* caption, int left, int top,
                  int width, int height) {
    auto* l = form.make<TLabel>(parent);
    l->setCaption(caption);
    l->SetBounds(left, top, width, height);
    return l;
}

// The option's record when the store has it.
const BasicIniConfig::ValueData* storedValue(const BasicIniConfig& config, const wchar_t* key) {
    const BasicIniConfig::KeyMap::value_type* entry = nullptr;
    // Null when the Options section lacks the key or the entry is null.
    if (!config.getValue(kOptions, key, entry) || !entry) return nullptr;
    return &entry->second;
}

bool storedFlag(const BasicIniConfig& config, const wchar_t* key, bool whenMissing) {
    const auto* v = storedValue(config, key);
    // Any nonzero stored integer counts as checked.
    return v ? v->intValue != 0 : whenMissing;
}

} // namespace

TfrmMain::TfrmMain() {
    frmMain = this;
    createComponents();
    wireEvents();
    // The captions are copied before the first recalculation, which reads them.
    columnCaptions = new TStringList;
    for (int i = 0; i < lvData->Columns().Count(); ++i)
        columnCaptions->Add(lvData->Columns().Item(i).Caption);
    // Fills the table and the other two inputs from the default "120" before settings are loaded.
    edInputBpmChange(this);
    udPrec->setPosition(precision);
    // Runs last, so stored settings and the command line overwrite the defaults set above.
    FormCreate(this);
}

TfrmMain::~TfrmMain() {
    delete columnCaptions;
    columnCaptions = nullptr;
    // Left alone when another form has taken over the global.
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::createComponents() {
    setCaption(L"BRV Toolbox");
    setBorderStyle(bsToolWindow);
    setColor(clWhite);
    Font().setName(L"Verdana");
    Font().setHeight(-11);
    Font().setColor(clWindowText);
    setFormStyle(fsStayOnTop);
    setPosition(poScreenCenter);
    // The blend level is set here but blending stays off until btnOptionsClick turns it on.
    setAlphaBlendValue(180);
    setAlphaBlend(false);
    setClientWidth(758);
    setClientHeight(562);

    panBanner = make<TPanel>(this);
    panBanner->SetBounds(0, 0, 758, 43);
    panBanner->setColor(clWhite);
    panBanner->setAlign(alTop);
    imgHeader = make<TImage>(panBanner);
    imgHeader->setAlign(alClient);
    // The banner is drawn once into a 420 x 43 bitmap.
    TBitmap banner(420, 43);
    drawBanner(banner);
    imgHeader->setPicture(banner);

    Bevel2 = make<TBevel>(this);
    Bevel2->SetBounds(0, 43, 758, 9);
    Bevel2->setShape(bsTopLine);
    Bevel2->setAlign(alTop);

    labTempo = makeLabel(*this, this, L"Tempo:", 16, 53, 75, 14);
    setFont(labTempo, fsBold);
    edInputBpm = make<TEdit>(this);
    edInputBpm->SetBounds(97, 52, 69, 21);
    labTempoBpm = makeLabel(*this, this, L"bpm", 172, 53, 40, 14);
    setFont(labTempoBpm, 0, clGray);
    labPrec = makeLabel(*this, this, L"Precision: 2", 303, 52, 85, 18);
    labPrec->setAlignment(taRightJustify);
    labPrec->setVerticalCentre(true);
    setFont(labPrec, 0, clGray);
    udPrec = make<TUpDown>(this);
    udPrec->SetBounds(395, 52, 12, 21);
    udPrec->setRange(0, 3);

    labFrequency = makeLabel(*this, this, L"Frequency:", 16, 76, 78, 14);
    setFont(labFrequency, fsBold);
    edInputHz = make<TEdit>(this);
    edInputHz->SetBounds(97, 75, 69, 21);
    labFrequencyHz = makeLabel(*this, this, L"Hz", 172, 78, 30, 14);
    setFont(labFrequencyHz, 0, clGray);

    labMeasure = makeLabel(*this, this, L"Measure:", 15, 100, 78, 14);
    setFont(labMeasure, fsBold);
    edInputMs = make<TEdit>(this);
    edInputMs->SetBounds(97, 99, 69, 21);
    labMeasureMs = makeLabel(*this, this, L"ms", 172, 101, 30, 14);
    setFont(labMeasureMs, 0, clGray);
    cbInputSig = make<TComboBox>(this);
    cbInputSig->SetBounds(207, 99, 90, 21);
    cbInputSig->setDropDownCount(16);
    for (const wchar_t* s :
         {L"2/4", L"3/4 - 6/8", L"4/4", L"6/4 - 12/8", L"7/4", L"9/4", L"7/8", L"9/8", L"11/8"})
        cbInputSig->Items().Add(s);
    cbInputSig->setText(L"4/4");
    setFont(cbInputSig, 0);

    // Tempo starts at "120" and the other two at "0" until the first recalculation rewrites them.
    // Each field takes at most seven characters.
    for (auto [edit, text] :
         {std::pair{edInputBpm, L"120"}, std::pair{edInputHz, L"0"}, std::pair{edInputMs, L"0"}}) {
        edit->setText(text);
        edit->setMaxLength(7);
        edit->setColor(clWhite);
        setFont(edit, 0);
    }

    lvData = make<TListView>(this);
    lvData->SetBounds(16, 127, 391, 351);
    lvData->setColor(clWhite);
    lvData->setGridLines(true);
    lvData->setTabStop(false);
    setFont(lvData, 0);
    for (const wchar_t* caption : {L"Note Length", L"Normal", L"Dotted", L"Triplet"}) {
        TListColumn& c = lvData->Columns().Add();
        c.Caption = caption;
        c.Width = 90;
    }
    lvData->Columns().Changed();

    panBigBeat = make<TPanel>(this);
    panBigBeat->SetBounds(207, 52, 200, 68);
    panBigBeat->setCaption(L"000.0");
    panBigBeat->setColor(clAccent);
    panBigBeat->setBevel(bvLowered);
    panBigBeat->Font().setHeight(-47);
    setFont(panBigBeat, fsBold, clWhite);
    // Hidden until tapping begins. showBigBeat places it over the signature box and the precision
    // controls.
    panBigBeat->Hide();

    panCheckboxes = make<TPanel>(this);
    panCheckboxes->SetBounds(0, 483, 758, 35);
    panCheckboxes->setColor(clWhite);
    panCheckboxes->setAlign(alBottom);
    Bevel4 = make<TBevel>(panCheckboxes);
    Bevel4->SetBounds(0, 0, 758, 2);
    Bevel4->setAlign(alTop);
    auto makeCheck = [this](const wchar_t* caption, int left, int width) {
        auto* c = make<TCheckBox>(panCheckboxes);
        c->setCaption(caption);
        c->SetBounds(left, 10, width, 17);
        setFont(c, 0);
        return c;
    };
    chkShowFreqs = makeCheck(L"Frequencies", 16, 92);
    chkKeepDecimals = makeCheck(L"Decimals", 111, 78);
    chkStayOnTop = makeCheck(L"Stay on Top", 192, 99);
    // Checked by default; FormCreate then applies the stored value.
    chkStayOnTop->setChecked(true);
    chkComma = makeCheck(L"Comma", 294, 70);
    panCopied = make<TPanel>(panCheckboxes);
    panCopied->SetBounds(508, 7, 190, 24);
    panCopied->setCaption(L"Copied to clipboard.");
    panCopied->setColor(clWhite);
    setFont(panCopied, fsBold, clAccent);
    panCopied->Hide();

    Bevel1 = make<TBevel>(this);
    Bevel1->SetBounds(0, 518, 758, 4);
    Bevel1->setAlign(alBottom);

    Panel1 = make<TPanel>(this);
    Panel1->SetBounds(0, 522, 758, 40);
    Panel1->setColor(clPanelGrey);
    Panel1->setAlign(alBottom);
    labVersion = makeLabel(*this, Panel1, L"v1.6 | ", 16, 13, 40, 14);
    labAbout = makeLabel(*this, Panel1, L"About", 56, 13, 40, 14);
    labAbout->Font().setStyle(fsUnderline);
    labAbout->setCursor(crHandPoint);
    auto makeButton = [this](const wchar_t* caption, int left) {
        auto* b = make<TButton>(Panel1);
        b->setCaption(caption);
        b->SetBounds(left, 9, 81, 23);
        return b;
    };
    btnOptions = makeButton(L"Settings", 151);
    btnTap = makeButton(L"Tap", 238);
    btnClose = makeButton(L"&Close", 325);
    btnClose->setHint(
        L"Closes down the brivanta. Note that you can also use the escape key any "
        L"time!");
    btnClose->setShowHint(true);

    // Both timers start disabled and act as one-shots, because each handler disables its own
    // timer.
    copyTimer = make<TTimer>();
    copyTimer->setEnabled(false);
    bigBeatHideTimer = make<TTimer>();
    bigBeatHideTimer->setEnabled(false);
    // showBigBeat(true) replaces this with the tap timeout.
    bigBeatHideTimer->setInterval(2000);

    widthShape = make<TShape>(this);
    // Never shown. Its Left (419) is the client width FormCreate narrows the window to.
    widthShape->SetBounds(419, 0, 1, 1);
    widthShape->Hide();

    setActiveControl(edInputBpm);
}

void TfrmMain::wireEvents() {
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    OnShortCut = [this](TWMKey& m, bool& h) { FormShortCut(m, h); };
    OnMouseLeave = [this](TObject* s) { FormMouseLeave(s); };
    labAbout->OnClick = [this](TObject* s) { labAboutClick(s); };
    labAbout->OnMouseEnter = [this](TObject* s) { labAboutMouseEnter(s); };
    labAbout->OnMouseLeave = [this](TObject* s) { labAboutMouseLeave(s); };
    btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };
    btnOptions->OnClick = [this](TObject* s) { btnOptionsClick(s); };
    // All four boxes share one handler, which re-applies every option and rebuilds the table.
    for (TCheckBox* c : {chkShowFreqs, chkKeepDecimals, chkStayOnTop, chkComma})
        c->OnClick = [this](TObject* s) { chkShowFreqsClick(s); };
    lvData->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
        lvDataMouseMove(s, sh, x, y);
    };
    lvData->OnMouseLeave = [this](TObject* s) { lvDataMouseLeave(s); };
    lvData->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        lvDataMouseDown(s, b, sh, x, y);
    };
    lvData->OnClick = [this](TObject* s) { lvDataClick(s); };
    lvData->OnCustomDrawItem = [this](TListView* s, TListItem* i, TCustomDrawState st, bool& d) {
        lvDataCustomDrawItem(s, i, st, d);
    };
    lvData->OnCustomDrawSubItem = [this](TListView* s, TListItem* i, int sub, TCustomDrawState st,
                                         bool& d) { lvDataCustomDrawSubItem(s, i, sub, st, d); };
    copyTimer->OnTimer = [this](TObject* s) { copyTimerTimer(s); };
    bigBeatHideTimer->OnTimer = [this](TObject* s) { bigBeatHideTimerTimer(s); };
    edInputBpm->OnKeyDown = [this](TObject* s, std::uint16_t& k, TShiftState sh) {
        edInputBpmKeyDown(s, k, sh);
    };
    edInputHz->OnKeyDown = [this](TObject* s, std::uint16_t& k, TShiftState sh) {
        edInputHzKeyDown(s, k, sh);
    };
    edInputMs->OnKeyDown = [this](TObject* s, std::uint16_t& k, TShiftState sh) {
        edInputMsKeyDown(s, k, sh);
    };
    edInputBpm->OnChange = [this](TObject* s) { edInputBpmChange(s); };
    edInputHz->OnChange = [this](TObject* s) { edInputHzChange(s); };
    edInputMs->OnChange = [this](TObject* s) { edInputMsChange(s); };
    cbInputSig->OnChange = [this](TObject* s) { cbInputSigChange(s); };
    udPrec->OnChangingEx = [this](TObject* s, bool& a, int v, TUpDownDirection d) {
        udPrecChangingEx(s, a, v, d);
    };
    edInputBpm->OnKeyPress = [this](TObject* s, wchar_t& k) { edInputBpmKeyPress(s, k); };
    btnTap->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        btnTapMouseDown(s, b, sh, x, y);
    };
    btnTap->OnKeyDown = [this](TObject* s, std::uint16_t& k, TShiftState sh) {
        btnTapKeyDown(s, k, sh);
    };
}

// ---- creation and close ----

void TfrmMain::FormCreate(TObject*) {
    config.load(exePathWithExtension(L"ini"));

    chkShowFreqs->setChecked(storedFlag(config, L"showFreqs", false));
    chkKeepDecimals->setChecked(storedFlag(config, L"keepDecimals", false));
    // When nothing is stored, stay-on-top defaults to on, precision to 2 and the tempo to "120".
    chkStayOnTop->setChecked(storedFlag(config, L"stayOnTop", true));
    chkComma->setChecked(storedFlag(config, L"comma", false));
    const auto* prec = storedValue(config, L"precision");
    udPrec->setPosition(prec ? prec->intValue : 2);
    const auto* tempo = storedValue(config, L"lastTempo");
    edInputBpm->setText(tempo ? tempo->text : L"120");

    console::CmdLineParser parser;
    parser.parse();
    const float tempoOption = parser.getFloat(L"tempo", 0);
    const float freqOption = parser.getFloat(L"freq", 0);
    // A positive tempo option wins over the freq option. Values of 0 or below are ignored.
    if (tempoOption > 0) {
        std::wstring t = formatFixed(tempoOption, 3);
        trimNumber(t);
        edInputBpm->setText(t);
    } else if (freqOption > 0) {
        std::wstring t = formatFixed(freqOption, 4);
        trimNumber(t);
        edInputHz->setText(t);
    }

    // Shrinks the client area from the 758 laid out to the marker's Left.
    setClientWidth(widthShape->Left());
    // Also brings back the signature and precision controls that tapping hides.
    showBigBeat(false);
}

void TfrmMain::FormCloseQuery(TObject*, bool& CanClose) {
    // operator[] creates the section and each key when absent, so every option is written whether
    // or not it was loaded.
    auto& options = config.sections[kOptions];
    auto putFlag = [&options](const wchar_t* key, bool on) {
        auto& v = options[key];
        v.intValue = on ? 1 : 0;
        v.type = BasicIniConfig::Bool;
    };
    auto putInt = [&options](const wchar_t* key, int value) {
        auto& v = options[key];
        v.intValue = value;
        v.type = BasicIniConfig::Int;
    };
    putFlag(L"showFreqs", chkShowFreqs->Checked());
    putFlag(L"keepDecimals", chkKeepDecimals->Checked());
    putFlag(L"stayOnTop", chkStayOnTop->Checked());
    putFlag(L"comma", chkComma->Checked());
    putInt(L"precision", udPrec->Position());
    // The tempo is stored as the field's raw text, not as a number.
    auto& tempo = options[L"lastTempo"];
    tempo.text = edInputBpm->Text();
    tempo.type = BasicIniConfig::String;
    // Dialog settings and note lengths are written only when the dialog exists; otherwise whatever
    // was loaded stays.
    if (frmOptions) {
        putInt(L"extraHeight", frmOptions->labHeight->Tag);
        putFlag(L"tapAveraging", frmOptions->chkTapAveraging->Checked());
        // Erased first, so that lines removed in the dialog do not survive.
        config.sections.erase(kNoteLengths);
        auto& lengths = config.sections[kNoteLengths];
        TMemoLines& lines = frmOptions->memNoteLengths->Lines();
        for (int i = 0; i < lines.Count(); ++i) {
            // Keys are the 1-based line number padded to two digits: the first line becomes "01",
            // the twelfth "12".
            auto& v = lengths[intToWString(i + 1, 2)];
            v.text = lines[i];
            v.type = BasicIniConfig::String;
        }
    }
    config.save(exePathWithExtension(L"ini"), false);
    // Closing is never refused.
    CanClose = true;
}

// ---- keyboard ----

void TfrmMain::FormShortCut(TWMKey& Msg, bool& Handled) {
    // Escape closes, space or numpad plus taps, and F, D, T and C toggle the matching check box.
    switch (Msg.CharCode) {
    case VK_ESCAPE: Close(); break;
    case VK_SPACE:
    case VK_ADD: keyTap(); break;
    case 'F': chkShowFreqs->setChecked(!chkShowFreqs->Checked()); break;
    case 'D': chkKeepDecimals->setChecked(!chkKeepDecimals->Checked()); break;
    case 'T': chkStayOnTop->setChecked(!chkStayOnTop->Checked()); break;
    case 'C': chkComma->setChecked(!chkComma->Checked()); break;
    // Other keys return without setting Handled, so they reach the focused control.
    default: return;
    }
    Handled = true;
}

// Up adds step. Down subtracts it but never goes below step: a tempo of 1 stepped down stays 1.
// Any other key is left untouched.
void TfrmMain::stepInput(TEdit* edit, std::uint16_t& key, float step, int decimals) {
    if (key != VK_UP && key != VK_DOWN) return;
    float value = readFloat(edit->Text());
    if (key == VK_UP) {
        value += step;
    } else {
        value -= step;
        if (!(value > step)) value = step;
    }
    // Setting the text fires the field's change handler, which updates the table and the other
    // fields.
    edit->setText(formatFixed(value, decimals));
    edit->SelectAll();
    // Zeroing the key stops the edit from also handling the arrow itself.
    key = 0;
}

void TfrmMain::edInputBpmKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
    stepInput(edInputBpm, Key, 1, 0);
}
void TfrmMain::edInputHzKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
    // Frequency steps by 0.001 Hz with three decimals, matching how it is written.
    stepInput(edInputHz, Key, 0.001f, 3);
}
void TfrmMain::edInputMsKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
    stepInput(edInputMs, Key, 1, 0);
}

// ---- check boxes, buttons, about ----

void TfrmMain::chkShowFreqsClick(TObject*) {
    // Re-applies stay-on-top too, since T toggles that box through this same handler.
    setFormStyle(chkStayOnTop->Checked() ? fsStayOnTop : fsNormal);
    edInputBpmChange(this);
    // Focus moves only while the form is visible; the text is selected either way.
    if (Visible()) edInputBpm->SetFocus();
    edInputBpm->SelectAll();
}

void TfrmMain::btnCloseClick(TObject*) { Close(); }

void TfrmMain::btnOptionsClick(TObject*) {
    setAlphaBlendValue(180);
    setAlphaBlend(true);
    if (frmOptions) frmOptions->ShowModal();
    // The tap series restarts once the dialog closes.
    tapTimer.resetTaps();
}

void TfrmMain::labAboutClick(TObject*) {
    MessageBox(this,
               L"The Brivanta (BRV)\n\nwww.example.org/brv\nwww.example.com\n\n"
               L"Contact: brv@example.org\n\nBugs? Suggestions? Donations? Hate? Let me know.",
               L"About...", MB_OK | MB_ICONINFORMATION);
}

void TfrmMain::labAboutMouseEnter(TObject*) { labAbout->Font().setColor(clBlue); }
void TfrmMain::labAboutMouseLeave(TObject*) { labAbout->Font().setColor(clWindowText); }

// ---- table hover, drawing and copy ----

void TfrmMain::listHitTest(int x, int y, int& row, int& column, std::wstring& text) {
    row = -1;
    column = -1;
    text.clear();
    TRect bounds;
    for (int i = 0; i < lvData->Items().Count(); ++i) {
        // Stops at the first row whose rectangle the list cannot give.
        if (!lvData->GetItemRect(i, bounds)) break;
        // Rows tile the list (the bottom of one is the top of the next), so a
        // row takes its top pixel row and not its bottom edge: none is dead.
        if (bounds.Top <= y && bounds.Bottom > y) {
            // The row whose top is at or above y and whose bottom is below it.
            row = i;
            break;
        }
    }
    if (row < 0) return;
    // Columns are found by adding widths from the row's left edge, and a boundary pixel belongs to
    // the left column: with Left 0 and widths of 90, x = 90 is column 0 and x = 91 is column 1.
    int right = bounds.Left;
    for (int c = 0; c < lvData->Columns().Count(); ++c) {
        right += lvData->Columns().Item(c).Width;
        if (right >= x) {
            column = c;
            break;
        }
    }
    if (column < 0) return;
    TListItem* item = lvData->Items().Item(row);
    // Column 0 yields the caption. A value column without a sub-item leaves the text empty.
    if (column == 0)
        text = item->Caption();
    else if (column - 1 < item->SubItems().Count())
        text = item->SubItems()[column - 1];
}

void TfrmMain::trackHover(int x, int y) {
    listHitTest(x, y, hoverRow, hoverColumn, hoverText);
    // A hand cursor shows only over value columns, the ones a click copies.
    lvData->setCursor(hoverColumn >= 1 ? crHandPoint : crDefault);
    // Repaints only while over a row, so the hover highlight follows the pointer there.
    if (hoverRow >= 0) lvData->Repaint();
}

void TfrmMain::lvDataMouseMove(TObject*, TShiftState, int X, int Y) { trackHover(X, Y); }

void TfrmMain::lvDataMouseLeave(TObject*) {
    hoverRow = -1;
    hoverColumn = -1;
    lvData->Repaint();
}

// Leaving the form clears the hover just as leaving the list does.
void TfrmMain::FormMouseLeave(TObject* Sender) { lvDataMouseLeave(Sender); }

void TfrmMain::lvDataMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    // Hit-test again: a shortcut may have rebuilt the table since the last
    // move, and the copy must be what is under the pointer now.
    trackHover(X, Y);
    // In the caption column or outside any cell, nothing is copied.
    if (hoverColumn < 1) return;
    Clipboard()->setAsText(hoverText);
    copiedRow = hoverRow;
    copiedColumn = hoverColumn;
    copyFlashOn = true;
    panCopied->setAlign(alClient);
    panCopied->Show();
    panCopied->BringToFront();
    // Disabling before enabling restarts the 400 ms flash when clicks come quickly.
    copyTimer->setEnabled(false);
    copyTimer->setInterval(400);
    copyTimer->setEnabled(true);
}

void TfrmMain::copyTimerTimer(TObject*) {
    copyTimer->setEnabled(false);
    copyFlashOn = false;
    panCopied->Hide();
    lvData->Repaint();
}

void TfrmMain::lvDataClick(TObject*) {
    // A click never leaves a row selected; focus returns to the tempo field.
    lvData->ClearSelection();
    edInputBpm->SetFocus();
    edInputBpm->SelectAll();
}

void TfrmMain::lvDataCustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState, bool&) {
    auto& canvas = Sender->Canvas();
    const bool hovered = Item->Index() == hoverRow;
    canvas.Brush.Color = clPanelGrey;
    // Only the hovered row gets the grey solid background and a bold caption. Other rows draw with
    // a clear brush.
    canvas.Brush.Style = hovered ? bsSolid : bsClear;
    canvas.Font.setStyle(hovered ? fsBold : 0);
    canvas.Font.setColor(clBlack);
}

void TfrmMain::lvDataCustomDrawSubItem(TListView* Sender, TListItem* Item, int SubItem,
                                       TCustomDrawState, bool&) {
    auto& canvas = Sender->Canvas();
    const bool rowHovered = Item->Index() == hoverRow;
    canvas.Brush.Color = clPanelGrey;
    canvas.Brush.Style = rowHovered ? bsSolid : bsClear;
    // Within the hovered row, the hovered cell is drawn bold in the accent colour.
    if (rowHovered && SubItem == hoverColumn) {
        canvas.Font.setStyle(fsBold);
        canvas.Font.setColor(clAccent);
    } else {
        canvas.Font.setStyle(0);
        canvas.Font.setColor(clBlack);
    }
    // Tested last, so the red copy flash overrides the hover colours for that cell.
    if (copyFlashOn && Item->Index() == copiedRow && SubItem == copiedColumn) {
        canvas.Font.setStyle(fsBold);
        canvas.Font.setColor(clRed);
    }
}

// ---- table and conversions ----

void TfrmMain::parseFraction(const std::wstring& text, float& numerator, float& denominator) {
    // Calls the free function of the same name; the member only splits its result into two floats.
    const Fraction f = ::parseFraction(text);
    numerator = f.numerator;
    denominator = f.denominator;
}

void TfrmMain::applyComma(std::wstring& text) {
    // Every point becomes a comma. This runs only on finished cell texts.
    for (wchar_t& c : text)
        if (c == L'.') c = L',';
}

void TfrmMain::recalculate(float tempo) {
    const float whole = wholeNoteMs(tempo);
    TListItems& items = lvData->Items();
    // Updates are batched so the list redraws once, after all rows are rebuilt.
    items.BeginUpdate();
    items.Clear();
    // Rows come from the options dialog's note-length lines. Without the dialog the table stays
    // empty.
    if (frmOptions) {
        TMemoLines& lines = frmOptions->memNoteLengths->Lines();
        for (int i = 0; i < lines.Count(); ++i) {
            const std::wstring caption = stripControls(lines[i]);
            // A line is kept when it begins with a positive integer: "1/8" reads 1 and is kept,
            // while "0" or "x" reads 0 and is dropped.
            if (readInt32(caption) > 0) items.Add()->setCaption(caption);
        }
    }
    const wchar_t* unit = chkShowFreqs->Checked() ? L" (Hz)" : L" (ms)";
    // Captions are rebuilt from the stored originals, so "Normal" becomes "Normal (ms)" and never
    // "Normal (ms) (Hz)".
    for (int c = 1; c < lvData->Columns().Count() && c < columnCaptions->Count(); ++c)
        lvData->Columns().Item(c).Caption = (*columnCaptions)[c] + unit;
    lvData->Columns().Changed();

    float n, d;
    parseFraction(cbInputSig->Text(), n, d);
    // The measure is the ratio of the signature's parsed fraction. Each row's caption is turned
    // into a ratio the same way below.
    const float measure = n / d;
    CellOptions options;
    options.frequencies = chkShowFreqs->Checked();
    options.keepDecimals = chkKeepDecimals->Checked();
    options.precision = precision;
    for (int r = 0; r < items.Count(); ++r) {
        TListItem* item = items.Item(r);
        // Rows are padded to three sub-items so Put can write indexes 0 to 2.
        TStringList& cells = item->SubItems();
        while (cells.Count() < 3) cells.Add(L"");
        float ln, ld;
        parseFraction(item->Caption(), ln, ld);
        auto texts = rowCells(whole, measure, ln / ld, options);
        for (int i = 0; i < 3; ++i) {
            if (chkComma->Checked()) applyComma(texts[i]);
            cells.Put(i, texts[i]);
        }
    }
    items.EndUpdate();
}

void TfrmMain::setTempoText(float tempo) {
    std::wstring t = formatFixed(writableTempo(tempo), 1);
    trimNumber(t);
    // Tag 1 makes edInputBpmChange return at once, so the rewritten text does not start a second
    // recalculation from the rounded value.
    edInputBpm->Tag = 1;
    edInputBpm->setText(t);
    edInputBpm->Tag = 0;
}

void TfrmMain::setFrequencyText(float tempo) {
    // Hz is the tempo over 60: 120 bpm gives 2 Hz, written with three decimals and then trimmed.
    std::wstring t = formatFixed(writableTempo(tempo) * (1.0f / 60), 3);
    trimNumber(t);
    edInputHz->Tag = 1;
    edInputHz->setText(t);
    edInputHz->Tag = 0;
}

void TfrmMain::setMeasureText(float tempo) {
    edInputMs->Tag = 1;
    // The signature's Tag is raised too, so cbInputSigChange returns at once while this runs.
    cbInputSig->Tag = 1;
    const float beats = beatsPerMeasure(cbInputSig->Text());
    // Measure length is beats over beats per second, in ms: 4 beats at 120 bpm give 4 / 2 * 1000 =
    // 2000.
    std::wstring t = formatFixed(beats / (writableTempo(tempo) / 60) * 1000, 1);
    trimNumber(t);
    edInputMs->setText(t);
    edInputMs->Tag = 0;
    cbInputSig->Tag = 0;
}

void TfrmMain::edInputBpmChange(TObject*) {
    // Returns at once while its text is being written by a setter, or while this handler is
    // already running.
    if (edInputBpm->Tag) return;
    edInputBpm->Tag = 1;
    // Marks the tempo as the input a signature change recomputes from.
    lastEditedInput = 1;
    const float tempo = readFloat(edInputBpm->Text());
    recalculate(tempo);
    setFrequencyText(tempo);
    setMeasureText(tempo);
    edInputBpm->Tag = 0;
}

void TfrmMain::edInputHzChange(TObject*) {
    if (edInputHz->Tag) return;
    edInputHz->Tag = 1;
    // Frequency times 60 is the tempo: 2 Hz gives 120 bpm.
    const float tempo = readFloat(edInputHz->Text()) * 60;
    recalculate(tempo);
    setTempoText(tempo);
    setMeasureText(tempo);
    edInputHz->Tag = 0;
}

void TfrmMain::edInputMsChange(TObject*) {
    if (edInputMs->Tag) return;
    edInputMs->Tag = 1;
    lastEditedInput = 2;
    const float beats = beatsPerMeasure(cbInputSig->Text());
    float ms = readFloat(edInputMs->Text());
    // Zero would divide by zero below, so it is read as 1 ms.
    if (ms == 0) ms = 1;
    // Tempo from measure length: 2000 ms with 4 beats gives 60 / (2 / 4) = 120.
    const float tempo = 60 / (ms * 0.001f / beats);
    recalculate(tempo);
    setTempoText(tempo);
    setFrequencyText(tempo);
    edInputMs->Tag = 0;
}

void TfrmMain::cbInputSigChange(TObject*) {
    if (cbInputSig->Tag) return;
    cbInputSig->Tag = 1;
    // A signature change alters how ms and tempo relate. The last-typed input is kept and the
    // others are recomputed from it; if neither has been typed yet, nothing changes.
    if (lastEditedInput == 1)
        edInputBpmChange(this);
    else if (lastEditedInput == 2)
        edInputMsChange(this);
    cbInputSig->Tag = 0;
}

void TfrmMain::udPrecChangingEx(TObject*, bool&, int NewValue, TUpDownDirection) {
    // Clamped to 0..5 before it reaches the formatter. The table is then rebuilt through the tempo
    // handler.
    precision = std::clamp(NewValue, 0, 5);
    labPrec->setCaption(L"Precision: " + std::to_wstring(precision));
    edInputBpmChange(this);
}

// ---- tapping ----

void TfrmMain::keyTap() {
    tapActive = true;
    // An empty tempo field is refilled from the saved text before the tap replaces it.
    if (stripControls(edInputBpm->Text()).empty()) edInputBpm->setText(tempoBeforeTap);
    btnTapMouseDown(btnTap, mbLeft, 0, 0, 0);
}

void TfrmMain::btnTapMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    // A tap outside a running series, or with the right button, starts a new series.
    if (!tapActive || Button == mbRight) {
        tapTimer.resetTaps();
        tapActive = true;
    }
    if (tapTimer.tap()) tempoBeforeTap = edInputBpm->Text();
    const bool averaging = frmOptions && frmOptions->chkTapAveraging->Checked();
    // Shows the averaged or the latest tempo depending on the dialog's check box. Without the
    // dialog, it shows the latest.
    float shown = averaging ? tapTimer.averagedBpm : tapTimer.bpm;
    // A zero tempo is shown as 1.
    if (shown == 0) shown = 1;
    std::wstring t = formatFixed(shown, 1);
    trimNumber(t);
    edInputBpm->setText(t);
    edInputBpm->SetFocus();
    edInputBpm->SelectAll();
    panBigBeat->setCaption(t);
    // Each tap restarts the hide timer, so the big display stays up while tapping continues.
    showBigBeat(true);
}

void TfrmMain::btnTapKeyDown(TObject*, std::uint16_t&, TShiftState Shift) {
    // Any key on the focused Tap button counts as a left-button tap.
    btnTapMouseDown(btnTap, mbLeft, Shift, 0, 0);
}

void TfrmMain::edInputBpmKeyPress(TObject*, wchar_t& Key) {
    // Enter ends the series, restores the saved tempo when the field is empty, and is swallowed.
    if (Key == L'\r') {
        tapActive = false;
        if (stripControls(edInputBpm->Text()).empty()) edInputBpm->setText(tempoBeforeTap);
        edInputBpm->SelectAll();
        Key = 0;
    } else if (Key == L'\b' || Key == L'-') {
        tapTimer.resetTaps();
        tapTimer.tap();
        tapActive = true;
        edInputBpm->setText(L"1");
        panBigBeat->setCaption(L"1");
        edInputBpm->SelectAll();
        Key = 0;
    }
}

void TfrmMain::showBigBeat(bool show) {
    cbInputSig->setVisible(!show);
    labPrec->setVisible(!show);
    udPrec->setVisible(!show);
    if (show) {
        const int left = cbInputSig->Left();
        const int top = edInputBpm->Top();
        // The panel spans from the signature box's left to the list's right edge, and from the
        // tempo field's top to the signature box's bottom. With the layout above that is 207 to
        // 407 across and 52 to 120 down.
        panBigBeat->SetBounds(left, top, lvData->Left() + lvData->Width() - left,
                              cbInputSig->Top() + cbInputSig->Height() - top);
        panBigBeat->Show();
        panBigBeat->BringToFront();
        bigBeatHideTimer->setEnabled(false);
        // The panel hides once the tap timer's timeout passes without another tap.
        bigBeatHideTimer->setInterval(static_cast<unsigned>(tapTimer.timeoutMs));
        bigBeatHideTimer->setEnabled(true);
    } else {
        bigBeatHideTimer->setEnabled(false);
        panBigBeat->Hide();
    }
}

// Goes through showBigBeat so the hidden controls return and the timer stops.
void TfrmMain::bigBeatHideTimerTimer(TObject*) { showBigBeat(false); }
