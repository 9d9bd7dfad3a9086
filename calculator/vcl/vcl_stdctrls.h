// Labels, edits, buttons, check boxes, the combo box, the memo, panels,
// bevels, shapes and images.
#pragma once

#include "vcl_controls.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QFrame;

namespace vcl {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TControl {
public:
    explicit TLabel(TWinControl* parent);
    void setCaption(const String& c);
    void setAlignment(TAlignment a);
    void setVerticalCentre(bool on);

private:
    QLabel* label_;
};

class TEdit : public TWinControl {
public:
    // Pixels from the edit's top to the top of its text line.
    static constexpr int kTextInset = 2;

    explicit TEdit(TWinControl* parent);
    String Text() const;
    // A program write raises OnChange when the text differs, as typing does.
    void setText(const String& t);
    // Limits typing and pasting only; program writes may be longer.
    void setMaxLength(int n);
    void SelectAll();

    TNotifyEvent OnChange;

protected:
    void applyColor() override;

private:
    QLineEdit* edit_;
};

class TButton : public TWinControl {
public:
    explicit TButton(TWinControl* parent);
    void setCaption(const String& c);
    // Clicks the button as a user would (raises OnClick when enabled).
    void Click();

    bool wantsArrowKeys() const override { return false; }

protected:
    bool clicksOnRelease() const override { return false; }

private:
    QPushButton* button_;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TWinControl* parent);
    void setCaption(const String& c);
    bool Checked() const;
    // Raises OnClick when the state changes, as a click does.
    void setChecked(bool c);
    bool wantsArrowKeys() const override { return false; }

protected:
    bool clicksOnRelease() const override { return false; }
    void applyColor() override;

private:
    QCheckBox* box_;
};

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TWinControl* parent);
    String Text() const;
    // A program write raises no OnChange.
    void setText(const String& t);
    TStringList& Items() { return items_; }
    void setDropDownCount(int n);

    // Raised when the user types into the box or chooses an item.
    TNotifyEvent OnChange;

private:
    void syncItems();
    QComboBox* combo_;
    TStringList items_;
};

class TMemo;
// The lines of a memo. The text ends without a line break after the last
// line; a break at the very end makes no extra empty line. Between
// BeginUpdate and EndUpdate the changes gather here and reach the memo, with
// one change event, at the end.
class TMemoLines : public TStrings {
public:
    explicit TMemoLines(TMemo& memo) : memo_(memo) {}
    int Count() const override;
    String Get(int index) const override;
    void Put(int index, const String& s) override;
    void Insert(int index, const String& s) override;
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    friend class TMemo;
    // The memo's text split into lines, split once per change of the text.
    std::vector<String>& lines() const;
    void changed();
    TMemo& memo_;
    int updates_ = 0;
    mutable std::vector<String> lines_;
    mutable bool split_ = false;
    bool pending_ = false; // changed during an update, not yet in the memo
};

class TMemo : public TWinControl {
public:
    explicit TMemo(TWinControl* parent);
    TMemoLines& Lines() { return lines_; }
    String Text() const;
    void setText(const String& t);

    // Raised by every change of the text, typed or written by the program.
    TNotifyEvent OnChange;

private:
    friend class TMemoLines;
    QPlainTextEdit* memo_;
    TMemoLines lines_;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
public:
    explicit TPanel(TWinControl* parent);
    void setCaption(const String& c);
    void setBevel(TBevelCut outer);

private:
    QLabel* caption_;
};

enum TBevelShape { bsTopLine, bsBottomLine, bsBox };

class TBevel : public TControl {
public:
    explicit TBevel(TWinControl* parent);
    void setShape(TBevelShape s);
};

// A plain marker shape; the forms use hidden ones as layout markers.
class TShape : public TControl {
public:
    explicit TShape(TWinControl* parent);
};

// A 24-bit picture that the program draws itself.
class TBitmap {
public:
    TBitmap(int width, int height);
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    int Width() const { return width_; }
    int Height() const { return height_; }
    void FillRect(const TRect& r, TColor c);
    // Blends c over the pixel with the given opacity (0 to 255).
    void BlendPixel(int x, int y, TColor c, int alpha);
    void TextOut(int x, int y, const String& text, const TFont& font);
    void* image() const { return image_; }

private:
    int width_, height_;
    void* image_;
};

class TImage : public TControl {
public:
    explicit TImage(TWinControl* parent);
    void setPicture(const TBitmap& b);

private:
    QLabel* label_;
};

} // namespace vcl
