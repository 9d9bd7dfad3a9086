// Tevra-Reset3: the reset rules over two sets of trigger pins that share one
// held state each, with the random value in [Minimum, Maximum].
#include "ResetGuiBase.h"

namespace {

class ResetGui3 : public tevra::ResetGuiBase {
public:
    ResetGui3() {
        initializePin(0, Value);
        initializePin(1, Default);
        initializePin(2, DoubleClickTime);
        initializePin(3, Lock);
        initializePin(4, Maximum);
        initializePin(5, Minimum);
        // Reset and Reset2 share one handler, as do the MouseDown and Randomize pairs, so a change
        // on either pin of a pair re-reads both pins.
        initializePin(6, Reset, &ResetGui3::reset);
        initializePin(7, MouseDown, &ResetGui3::mouseDown);
        initializePin(8, Randomize, &ResetGui3::randomize);
        initializePin(9, Reset2, &ResetGui3::reset);
        initializePin(10, MouseDown2, &ResetGui3::mouseDown);
        initializePin(11, Randomize2, &ResetGui3::randomize);
    }

    // The press counts as held while either MouseDown pin is on.
    void mouseDown() { pressed(MouseDown || MouseDown2); }
    // The first argument is true while either Reset pin is off and the second while either is on,
    // so with one pin on and the other off both are true.
    void reset() { resetTrigger(!Reset || !Reset2, Reset || Reset2); }
    void randomize() {
        randomizeTrigger(!Randomize || !Randomize2, Randomize || Randomize2, Minimum, Maximum);
    }

private:
    MpGuiPin<float> Maximum;
    MpGuiPin<float> Minimum;
    MpGuiPin<bool> Reset;
    MpGuiPin<bool> MouseDown;
    MpGuiPin<bool> Randomize;
    MpGuiPin<bool> Reset2;
    MpGuiPin<bool> MouseDown2;
    MpGuiPin<bool> Randomize2;
};

const bool registered = wh::Register<ResetGui3>::withId(L"Tevra-Reset3");

} // namespace
