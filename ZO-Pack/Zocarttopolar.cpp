// ZO-CartToPolar: x and y to magnitude and angle in degrees (minus an
// offset, moved into [0, 360) once when negative, 0 near the origin).
#include <cmath>

#include "ZoCommon.h"

namespace {

using namespace zo;

class Zocarttopolar : public MpBase2 {
public:
    Zocarttopolar() {
        initializePin(AngleOffset);
        initializePin(X);
        initializePin(Y);
        initializePin(Magnitude);
        initializePin(Angle);
    }

    void onSetPins() override {
        const float x = X.value, y = Y.value;
        Magnitude = std::sqrt(y * y + x * x);
        Angle = (atan2f(y, x) * 180.0f) / 3.1415927f - static_cast<float>(AngleOffset.value);
        // Each assignment is sent when it changes the value, so up to three
        // values go out; the last one is the result.
        if (0.0f > Angle.value) Angle = Angle.value + 360.0f;
        if (0.01f > Magnitude.value) Angle = 0.0f;
    }

private:
    IntIn AngleOffset;
    FloatIn X;
    FloatIn Y;
    FloatOut Magnitude;
    FloatOut Angle;
};

const bool registered = wh::Register<Zocarttopolar>::withId(L"ZO-CartToPolar");

} // namespace
