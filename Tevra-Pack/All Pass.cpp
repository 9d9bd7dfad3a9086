// Tevra-All Pass: the delay line in all-pass form, y = s - g v with
// v = g s + x written back; g = 0 is a plain delay.
#include "DelayLine.h"

namespace {

struct AllPassStep {
    static float write(float s, float x, float g, float& line) {
        const float v = g * s + x;
        line = v;
        return s - v * g;
    }
};

class AllPass : public tevra::DelayLine<AllPassStep> {};

const bool registered = wh::Register<AllPass>::withId(L"Tevra-All Pass");

} // namespace
