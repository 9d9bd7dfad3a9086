// ZO-Limit: gain, clamp between two limits (the upper test first), gain.
#include "ZoCommon.h"

namespace {

using namespace zo;

class Zolimit : public MpBase2 {
public:
    Zolimit() {
        initializePin(Signal);
        initializePin(Gain);
        initializePin(Upper);
        initializePin(Lower);
        initializePin(OutputGain);
        initializePin(Output);
    }

    void onSetPins() override {
        setSubProcess(&Zolimit::subProcess);
        // Only Signal decides streaming; a changing Gain, limit or output gain does not make
        // Output stream.
        Output.setStreaming(Signal.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x, float gain, float upper, float lower, float outGain) {
                // The limits act on the gained signal, and OutputGain scales after the clamp, so
                // the output lies between outGain * lower and outGain * upper.
                const float v = x * gain;
                // If lower exceeds upper, the upper test wins for large values: with upper = 0 and
                // lower = 1, v = 2 gives 0 and v = -1 gives 1.
                const float c = v > upper ? upper : (lower > v ? lower : v); // NaN passes
                return outGain * c;
            },
            Signal, Gain, Upper, Lower, OutputGain);
    }

private:
    AudioInPin Signal;
    AudioInPin Gain;
    AudioInPin Upper;
    AudioInPin Lower;
    AudioInPin OutputGain;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zolimit>::withId(L"ZO-Limit");

} // namespace
