// Tevra-Delay: a delay line with feedback.
#include "DelayLine.h"

namespace {

struct FeedbackStep {
    static float write(float s, float x, float feedback, float& line) {
        line = s * feedback + x;
        return s;
    }
};

class Delay : public tevra::DelayLine<FeedbackStep> {};

const bool registered = wh::Register<Delay>::withId(L"Tevra-Delay");

} // namespace
