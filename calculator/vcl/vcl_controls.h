// Controls, forms and the application object of the window layer. Each
// control is backed by one Qt widget; the layer's classes own the widgets.
#pragma once

#include "vcl_base.h"
#include "vcl_keys.h"

class QWidget;
class QObject;
class QPoint;

namespace vcl {

class TWinControl;
class TForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TCursor { crDefault, crArrow, crHandPoint };

constexpr unsigned fsBold = 1, fsItalic = 2, fsUnderline = 4;

// A control's font. Height is in pixels; a negative height is the character
// height without the internal leading, as the layout tables give it.
class TFont {
public:
    String Name() const { return name_; }
    int Height() const { return height_; }
    TColor Color() const { return color_; }
    unsigned Style() const { return style_; }
    void setName(const String& name);
    void setHeight(int height);
    void setColor(TColor color);
    void setStyle(unsigned style);
    void assign(const TFont& other);

private:
    friend class TControl;
    void changed();
    String name_ = L"Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    unsigned style_ = 0;
    std::function<void()> onChange_;
};

class TControl : public TObject {
public:
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    QWidget* widget() const { return widget_; }
    TForm* form() const;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void setWidth(int v);
    void setHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;
    virtual void setClientWidth(int v);
    virtual void setClientHeight(int v);

    bool Visible() const { return visible_; }
    virtual void setVisible(bool v);
    void Show() { setVisible(true); }
    void Hide() { setVisible(false); }
    bool Enabled() const;
    void setEnabled(bool v);
    TAlign Align() const { return align_; }
    void setAlign(TAlign a);
    void setCursor(TCursor c);
    TColor Color() const { return color_; }
    void setColor(TColor c);
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    void setHint(const String& h);
    void setShowHint(bool s);
    // Repaints the control (at the next paint of the event loop).
    void Repaint();
    // Puts the control above its siblings.
    void BringToFront();

    int Tag = 0;

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    // widget: the Qt widget; the control takes it over. mouseWidget: the one
    // that receives the pointer (a scroll area's viewport), the widget when null.
    TControl(TWinControl* parent, QWidget* widget, QWidget* mouseWidget = nullptr);

    // Pointer position in the control's client coordinates.
    virtual TPoint clientPointFromMouse(const QPoint& p) const;
    // Labels, panels and lists click on the release of the left button;
    // buttons and check boxes report their own clicks.
    virtual bool clicksOnRelease() const { return true; }
    virtual void applyFont();
    virtual void applyColor();
    // The bridge object: signal connections made with it as their context
    // end when the form is destroyed.
    QObject* bridge() const { return bridge_; }
    // Takes the pointer events from another widget (a scroll area's viewport).
    void listenAt(QWidget* mouseWidget);
    // Raises OnMouseMove at the pointer's last place when it is over the
    // control, for content that moved under a pointer that did not.
    void replayPointer();

private:
    friend class TWinControl;
    friend class TForm;
    friend class ControlBridge;
    void detachBridge();

    QWidget* widget_;
    QWidget* mouseWidget_ = nullptr;
    TWinControl* parent_;
    QObject* bridge_ = nullptr;
    bool visible_ = true;
    TAlign align_ = alNone;
    // Place of the control when it was aligned: the order among its side.
    int alignOrder_ = 0;
    TColor color_ = clBtnFace;
    TFont font_;
    String hint_;
    bool showHint_ = false;
    // The pointer's last place over mouseWidget_, in its coordinates.
    bool pointerInside_ = false;
    int pointerX_ = 0, pointerY_ = 0;
};

class TWinControl : public TControl {
public:
    void SetFocus();
    void setTabStop(bool t);
    // False for controls whose arrow keys belong to the window, as a button's
    // do in a dialog: they move the focus to the next control of the group.
    virtual bool wantsArrowKeys() const { return true; }

    // Places the aligned children inside the client area.
    void realign();

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    TWinControl(TWinControl* parent, QWidget* widget, QWidget* mouseWidget = nullptr);

private:
    friend class TControl;
    friend class TForm;
    // Focuses the next (or previous) control of the same parent that can take
    // the focus, going round; false when there is none.
    bool focusSibling(bool forward);
    std::vector<TControl*> children_;
    bool aligning_ = false;
};

// The key message of the form's shortcut event.
struct TWMKey {
    std::uint16_t CharCode = 0;
    TShiftState Shift = 0;
};
using TShortCutEvent = std::function<void(TWMKey& Msg, bool& Handled)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

enum TBorderStyle { bsSizeable, bsDialog, bsToolWindow, bsSingle };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter };

class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;

    // Creates a component owned by this form; parent null places a control
    // on the form itself.
    template <class T, class... Args>
    T* make(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        components_.push_back(std::move(owned));
        return raw;
    }

    void setCaption(const String& c);
    void setBorderStyle(TBorderStyle s);
    void setFormStyle(TFormStyle s);
    void setAlphaBlend(bool on);
    void setAlphaBlendValue(int v);
    void setPosition(TPosition p) { position_ = p; }
    void setActiveControl(TWinControl* c) { activeControl_ = c; }

    int ClientWidth() const override;
    int ClientHeight() const override;
    void setClientWidth(int v) override;
    void setClientHeight(int v) override;
    void setVisible(bool v) override;

    // Shows the form as a modal window and returns when it closes.
    int ShowModal();
    // Asks the form to close, running the close query as the close box does.
    void Close();

    TShortCutEvent OnShortCut;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnClose;

    // Runs the close query and, when it allows, the close; the form widget
    // calls this for every close request.
    bool handleCloseRequest();
    // Key preview: the shortcut event, then the focus keys (Tab, Shift+Tab, and
    // the arrows of a control that takes none), then the focused control's
    // events. True when the key was consumed.
    bool dispatchKey(TWinControl* target, std::uint16_t vk, wchar_t ch, TShiftState shift);

private:
    void applyWindowFlags();
    void adoptOwner();
    void placeOnScreen();

    std::vector<std::unique_ptr<TObject>> components_;
    TBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    bool alphaBlend_ = false;
    int alphaBlendValue_ = 255;
    TPosition position_ = poDesigned;
    TWinControl* activeControl_ = nullptr;
    bool placed_ = false;
    void* modalLoop_ = nullptr;
};

class TApplication : public TObject {
public:
    // Creates the Qt application. argc and argv must outlive the object.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize() {}
    void setTitle(const String& t);

    // Creates a form owned by the application; the first is the main form,
    // whose close ends Run.
    template <class T>
    void CreateForm(T*& reference) {
        auto owned = std::make_unique<T>();
        reference = owned.get();
        adopt(std::move(owned));
    }
    TForm* MainForm() const { return mainForm_; }
    void Run();
    // Message box with the exception's text (empty for an unknown one).
    void ShowException(const std::exception* e);

    // The form a close of which ends the message loop.
    void mainFormClosed(TForm* f);
    // Runs the main form's close query when the process ends from inside the
    // message loop (the toolkit exits when the display connection breaks), so
    // that what a close saves is saved.
    void closeQueryAtExit();

private:
    void adopt(std::unique_ptr<TForm> form);
    // Closes the main form when it is shown, as its close box does.
    void closeMainForm();
    String title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool running_ = false;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

extern TApplication* Application;

} // namespace vcl
