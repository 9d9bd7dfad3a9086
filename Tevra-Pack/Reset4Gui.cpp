// Tevra-Reset 4: as Tevra-Reset, with the random value in [Minimum, Maximum].
#include "ResetGuiBase.h"

namespace {

class Reset4Gui : public tevra::ResetGuiBase {
public:
    Reset4Gui() {
        initializePin(0, Value);
        // Only MouseDown, Reset and Randomize run a handler when they change.
        initializePin(1, MouseDown, &Reset4Gui::mouseDown);
        initializePin(2, DoubleClickTime);
        initializePin(3, Lock);
        initializePin(4, Reset, &Reset4Gui::reset);
        initializePin(5, Default);
        initializePin(6, Randomize, &Reset4Gui::randomize);
        initializePin(7, Maximum);
        initializePin(8, Minimum);
    }

    void mouseDown() { pressed(MouseDown); }
    // With a single pin the two arguments are always opposite: the first is true while Reset is
    // off, the second while it is on.
    void reset() { resetTrigger(!Reset, Reset); }
    // Minimum is passed before Maximum, although Maximum takes the lower pin number.
    void randomize() { randomizeTrigger(!Randomize, Randomize, Minimum, Maximum); }

private:
    MpGuiPin<bool> MouseDown;
    MpGuiPin<bool> Reset;
    MpGuiPin<bool> Randomize;
    MpGuiPin<float> Maximum;
    MpGuiPin<float> Minimum;
};

const bool registered = wh::Register<Reset4Gui>::withId(L"Tevra-Reset 4");

} // namespace
