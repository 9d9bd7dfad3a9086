// What the three reset modules share: the pins every one of them has, the
// double press and lock rule, and the release triggers. Each module
// registers the pins under its own ids and says which of its pins are
// pressed or held. [ui]
#pragma once

#include <cstdint>

#include "mp_sdk_gui2.h"

namespace tevra {

// Milliseconds from `earlier` to `now` (nanoseconds), truncated toward zero;
// saturated instead of overflowing.
std::int64_t elapsedMs(std::int64_t earlier, std::int64_t now);
// (t + r) mod RAND_MAX as a float in [0, 1] (the remainder of the signed
// division, so a negative count gives a negative value).
float unitRandom(std::int64_t t, int r);

class ResetGuiBase : public WhGuiInvisibleBase {
protected:
    // A notification of a mouse pin: a press when any mouse pin is down.
    void pressed(bool anyDown);
    // A notification of a reset pin: resets when a held pin was let go.
    void resetTrigger(bool anyUp, bool anyDown);
    // A notification of a randomize pin: a value in [low, high] when a held
    // pin was let go, unless locked.
    void randomizeTrigger(bool anyUp, bool anyDown, float low, float high);

    MpGuiPin<float> Value;
    MpGuiPin<float> Default;
    MpGuiPin<float> DoubleClickTime; // milliseconds
    MpGuiPin<bool> Lock;

private:
    std::int64_t lastPress_ = 0; // steady clock, nanoseconds
    bool resetHeld_ = false;
    bool randomizeHeld_ = false;
};

} // namespace tevra
