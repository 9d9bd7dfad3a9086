// Drives the calculator's real forms headless: hand-driven timers and tap
// counter, answered message boxes, a settings file beside the test program
// and mouse and key events sent through Qt.
#pragma once

#include "MainForm.h"
#include "OptionsForm.h"
#include "vcl.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>

#include <map>
#include <string>
#include <vector>

// Timers that fire only when the test moves the clock on.
class ManualTimers : public vcl::TimerPlatform {
public:
    void start(vcl::TTimer* timer, unsigned intervalMs) override;
    void stop(vcl::TTimer* timer) override;
    // Moves the clock on by ms, firing every timer that falls due in order.
    void advance(unsigned ms);
    bool running(const vcl::TTimer* timer) const;

private:
    struct Entry {
        unsigned interval;
        unsigned long long due;
    };
    std::map<vcl::TTimer*, Entry> timers_;
    unsigned long long now_ = 0;
};

// A counter of one tick per nanosecond that the test sets.
class ManualCounter : public HighResCounter {
public:
    bool frequency(std::int64_t& ticksPerSecond) override {
        ticksPerSecond = 1000000000;
        return true;
    }
    bool count(std::int64_t& ticks) override {
        ticks = ticks_;
        return true;
    }
    void setMs(double ms) { ticks_ = static_cast<std::int64_t>(ms * 1e6) + base_; }

private:
    // Far from 0: a start count of 0 means "never started" to the stopwatch.
    std::int64_t base_ = 5000000000000LL;
    std::int64_t ticks_ = base_;
};

struct ShownMessage {
    std::wstring text;
    std::wstring caption;
    int flags;
};

std::string settingsPath();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Key and mouse input through the application, as the window system sends it.
void pressKey(vcl::TWinControl* target, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier,
              const QString& text = QString());
void typeText(vcl::TWinControl* target, const QString& text);
void mouseMove(vcl::TControl* control, QPoint clientPoint);
void mousePress(vcl::TControl* control, QPoint clientPoint,
                Qt::MouseButton button = Qt::LeftButton);
void mouseClick(vcl::TControl* control, QPoint clientPoint);
// One wheel turn of angleDeltaY eighths of a degree (120: one notch up).
void mouseWheel(vcl::TControl* control, QPoint clientPoint, int angleDeltaY);

// What the windows show, read from their widgets: the text of a label, panel,
// button or check box; the keyboard focus; an edit's selection; the pointer's
// shape over a control; the table's selected row; the clipboard; a form's
// stay-on-top style and its translucency.
std::wstring shown(vcl::TControl* control);
bool focused(vcl::TWinControl* control);
int selectedLength(vcl::TEdit* edit);
Qt::CursorShape pointerShape(vcl::TControl* control);
int selectedRow(vcl::TListView* list);
std::wstring clipboardText();
bool staysOnTop(vcl::TForm* form);
bool translucent(vcl::TForm* form);
// Chooses an item of the box's drop-down as the user does.
void chooseItem(vcl::TComboBox* box, int index);

// Starts the program's two forms the way brv does, from the settings file
// (when given) and the command line.
class CalculatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file (or removes it when absent) and the command
    // line, then creates the forms.
    void start(const std::string* settings = nullptr,
               const std::vector<std::string>& arguments = {});
    // Creates the forms over whatever settings file stands there.
    void createForms(const std::vector<std::string>& arguments = {});
    void closeMain();

    // The table's row whose caption is this, or -1.
    int rowOf(const std::wstring& caption) const;
    std::wstring cell(int row, int column) const;
    // The centre of a table cell in the list's client coordinates.
    QPoint cellPoint(int row, int column) const;
    std::vector<std::wstring> memoLines() const;

    ManualTimers timers;
    ManualCounter counter;
    std::vector<ShownMessage> messages;
    int answer = vcl::IDYES;
};
