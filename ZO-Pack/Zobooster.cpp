// ZO-Boost: a rational wave shaper whose slope at 0 is the boost amount and
// which passes +-1 unchanged.
#include <cmath>

#include "ZoCommon.h"

namespace {

using namespace zo;

// The order of the operations fixes the result bits.
inline float boost(float x, float amount) {
    const float b = amount * 10.0f; // volts: 1.0 is a boost of 10
    const float a = std::fabs(x);
    return ((a + b) * x) / (((b + (-1.0f)) * a + x * x) + 1.0f);
}

class Zobooster : public MpBase2 {
public:
    Zobooster() {
        initializePin(Mode);
        initializePin(Signal);
        initializePin(Boost);
        initializePin(Output);
    }

    void onSetPins() override {
        switch (modeChoice(Mode, 2)) {
        case 0: setSubProcess(&Zobooster::subProcess); break;
        case 1: setSubProcess(&Zobooster::subProcess_norm); break;
        default: break;
        }
        Output.setStreaming(Signal.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        mapFrames(getBlockPosition(), frames, Output, boost, Signal, Boost);
    }
    void subProcess_norm(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x, float amount) { return boost(x + x, amount) * 0.5f; }, Signal, Boost);
    }

private:
    IntIn Mode;
    AudioInPin Signal;
    AudioInPin Boost;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zobooster>::withId(L"ZO-Boost");

} // namespace
