// ZO-Fold: a parabolic sine without range reduction; close to sin(v) for
// |v| <= pi, growing without bound beyond.
#include <cmath>

#include "ZoCommon.h"

namespace {

using namespace zo;

// Two stages: a parabola s in v, then (|s| s - s) * 0.225 + s, which leaves s = 0 and s = +-1
// unchanged and reshapes the values between them. Example: v = 1.5708 gives s = -1.0000 + 2.0000 =
// 1, so the output is 1.
inline float fold(float v) {
    const float s = std::fabs(v) * (v * (-0.4052847f)) + v * 1.2732395f;
    return (std::fabs(s) * s - s) * 0.225f + s;
}

class Zofold : public MpBase2 {
public:
    Zofold() {
        initializePin(Mode);
        initializePin(Signal);
        initializePin(Gain);
        initializePin(Output);
    }

    void onSetPins() override {
        // Any other result of modeChoice keeps whichever sub-process was set before.
        switch (modeChoice(Mode, 2)) {
        case 0: setSubProcess(&Zofold::subProcess); break;
        case 1: setSubProcess(&Zofold::subProcess_norm); break;
        default: break;
        }
        Output.setStreaming(Signal.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output, [](float x, float g) { return fold(x * g); },
            Signal, Gain);
    }
    // The input is doubled before the gain and the result halved: with g = 1 and x = 0.5, the
    // output is fold(1) * 0.5.
    void subProcess_norm(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x, float g) { return fold((x + x) * g) * 0.5f; }, Signal, Gain);
    }

private:
    IntIn Mode;
    AudioInPin Signal;
    AudioInPin Gain;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zofold>::withId(L"ZO-Fold");

} // namespace
