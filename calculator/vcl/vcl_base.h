// Plain types of the window layer: strings, colours, events, string lists and
// the guard that keeps an escaped exception from leaving an event handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

using String = std::wstring;

// Colour as the window layer stores it: red in the low byte, blue in the high
// byte. Values with the top byte 0xFF name system colours.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clHotLight = static_cast<TColor>(0xFF00001A);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);

struct Rgb {
    int r, g, b;
};
// Resolves system colours to their red, green and blue values.
Rgb colorToRgb(TColor c);

struct TPoint {
    int X = 0, Y = 0;
};
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

class TObject {
public:
    virtual ~TObject() = default;
};

// The exception type of the layer; anything it throws is one of these.
class Exception : public std::runtime_error {
public:
    explicit Exception(const String& message);
    const String& Message() const { return message_; }

private:
    String message_;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Setting Key to 0 consumes the key.
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;

// Shows an escaped exception (through the application object) and returns.
void reportEscapedException(const std::exception* e);

// Runs an event handler when one is assigned; an exception that escapes it is
// shown in a message box and the caller goes on.
template <class Handler, class... Args>
void fire(const Handler& handler, Args&&... args) {
    if (!handler) return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (const std::exception& e) {
        reportEscapedException(&e);
    } catch (...) {
        reportEscapedException(nullptr);
    }
}

// An ordered list of strings. Out-of-range indexes throw Exception.
class TStrings : public TObject {
public:
    virtual int Count() const = 0;
    virtual String Get(int index) const = 0;
    virtual void Put(int index, const String& s) = 0;
    virtual void Insert(int index, const String& s) = 0;
    virtual void Clear() = 0;
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

    String operator[](int index) const { return Get(index); }
    int Add(const String& s) {
        Insert(Count(), s);
        return Count() - 1;
    }

protected:
    void checkIndex(int index, int limit) const;
};

class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(items_.size()); }
    String Get(int index) const override;
    void Put(int index, const String& s) override;
    void Insert(int index, const String& s) override;
    void Clear() override;

    // Raised after every change of the list.
    TNotifyEvent OnChange;

private:
    void changed();
    std::vector<String> items_;
};

} // namespace vcl
