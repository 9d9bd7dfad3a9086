// Tevra-Reset: Value back to Default on a double press, on release while
// locked and on the release of Reset; a random value in [0, 1] on the
// release of Randomize.
#include "ResetGuiBase.h"

namespace {

class ResetGui : public tevra::ResetGuiBase {
public:
    ResetGui() {
        initializePin(0, Value);
        initializePin(1, MouseDown, &ResetGui::mouseDown);
        initializePin(2, Default);
        initializePin(3, DoubleClickTime);
        initializePin(4, Lock);
        initializePin(5, Randomize, &ResetGui::randomize);
        initializePin(6, Reset, &ResetGui::reset);
    }

    void mouseDown() { pressed(MouseDown); }
    void reset() { resetTrigger(!Reset, Reset); }
    void randomize() { randomizeTrigger(!Randomize, Randomize, 0.0f, 1.0f); }

private:
    MpGuiPin<bool> MouseDown;
    MpGuiPin<bool> Randomize;
    MpGuiPin<bool> Reset;
};

const bool registered = wh::Register<ResetGui>::withId(L"Tevra-Reset");

} // namespace
