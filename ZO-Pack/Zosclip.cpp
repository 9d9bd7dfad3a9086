// ZO-Sclip: soft clipping by u / (0.28 u^2 + 1) with u = drive * x, scaled
// back by the drive. Not monotonic beyond |u| = 1.89.
#include "ZoCommon.h"

namespace {

using namespace zo;

class Zosclip : public MpBase2 {
public:
    Zosclip() {
        initializePin(Signal);
        initializePin(Drive);
        initializePin(Output);
    }

    void onSetPins() override {
        setSubProcess(&Zosclip::subProcess);
        Output.setStreaming(Signal.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x, float d) {
                const float u = x * d;
                const float r = 1.0f / d;
                return (d * 0.25f + 1.0f) * ((u / (u * u * 0.28f + 1.0f)) * r);
            },
            Signal, Drive);
    }

private:
    AudioInPin Signal;
    AudioInPin Drive;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zosclip>::withId(L"ZO-Sclip");

} // namespace
