// ZO-Wshape: a rational shaper, steeper at 0 as the shape goes toward 1,
// with y(+-1) = +-gain.
#include <cmath>

#include "ZoCommon.h"

namespace {

using namespace zo;

inline float shape(float x, float k, float g) {
    // For k in [0, 1), a runs from 0 upward: k = 0 gives a = 0 and y = x * g; k = 0.5 gives a = 2,
    // so y = 3x / (2|x| + 1) * g, with slope 3g at 0 and g at x = 1.
    const float a = (k + k) / (1.0f - k);
    return (((a + 1.0f) * x) / (std::fabs(x) * a + 1.0f)) * g;
}

class Zowshape : public MpBase2 {
public:
    Zowshape() {
        initializePin(Mode);
        initializePin(Signal);
        initializePin(Shape);
        initializePin(Gain);
        initializePin(Output);
    }

    void onSetPins() override {
        switch (modeChoice(Mode, 2)) {
        case 0: setSubProcess(&Zowshape::subProcess); break;
        case 1: setSubProcess(&Zowshape::subProcess_norm); break;
        default: break;
        }
        Output.setStreaming(Signal.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        // The pins are passed as the x, k and g of shape, in that order.
        mapFrames(getBlockPosition(), frames, Output, shape, Signal, Shape, Gain);
    }
    // The input is doubled and the result halved: with k = 0.5 and g = 1, x = 0.5 gives shape(1) *
    // 0.5 = 0.5.
    void subProcess_norm(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x, float k, float g) { return shape(x + x, k, g) * 0.5f; }, Signal, Shape,
            Gain);
    }

private:
    IntIn Mode;
    AudioInPin Signal;
    AudioInPin Shape;
    AudioInPin Gain;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zowshape>::withId(L"ZO-Wshape");

} // namespace
