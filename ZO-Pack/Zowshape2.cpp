// ZO-Wshape2: the cubic (1 + k/5) x - k x^3.
#include "ZoCommon.h"

namespace {

using namespace zo;

class Zowshape2 : public MpBase2 {
public:
    Zowshape2() {
        initializePin(Signal);
        initializePin(Shape);
        initializePin(Output);
    }

    void onSetPins() override {
        setSubProcess(&Zowshape2::subProcess);
        // Only Signal decides streaming; a changing Shape alone does not make Output stream.
        Output.setStreaming(Signal.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x, float shape) {
                const float k = shape * 10.0f; // volts: 1.0 is a shape of 10
                // The slope at 0 is 1 + k/5 and y(1) is 1 - 0.8 k: shape 0.1 gives k = 1, a slope
                // of 1.2 at 0 and y(1) = 0.2.
                return (k * 0.2f + 1.0f) * x - x * k * x * x;
            },
            Signal, Shape);
    }

private:
    AudioInPin Signal;
    AudioInPin Shape;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zowshape2>::withId(L"ZO-Wshape2");

} // namespace
