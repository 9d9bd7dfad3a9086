// ZO-PolarToCart: radius and angle in degrees to x and y, on float control
// pins; all work happens when a pin changes.
#include <cmath>

#include "ZoCommon.h"

namespace {

using namespace zo;

class Zopolartocart : public MpBase2 {
public:
    Zopolartocart() {
        initializePin(Radius);
        initializePin(Angle);
        initializePin(X);
        initializePin(Y);
    }

    void onSetPins() override {
        const float t = (Angle.value * 3.1415927f) / 180.0f;
        const float x = cosf(t) * Radius.value;
        const float y = sinf(t) * Radius.value;
        X = x; // each is sent only when it changed
        Y = y;
    }

private:
    FloatIn Radius;
    FloatIn Angle;
    FloatOut X;
    FloatOut Y;
};

const bool registered = wh::Register<Zopolartocart>::withId(L"ZO-PolarToCart");

} // namespace
