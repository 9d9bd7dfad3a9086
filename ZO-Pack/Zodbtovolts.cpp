// ZO-dBtoVolts: decibels / 10 in, linear gain out, through the fast power
// of two. The factor 3.3073044 (not log2 10) makes 20 dB exactly 10.0.
#include "ZoCommon.h"
#include "fastmaths.h"

namespace {

using namespace zo;

class Zodbtovolts : public MpBase2 {
public:
    Zodbtovolts() {
        initializePin(Input);
        initializePin(Output);
    }

    void onSetPins() override {
        setSubProcess(&Zodbtovolts::subProcess);
        Output.setStreaming(Input.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x) { return fastmaths::fastPow2(x * 0.5f * 3.3073044f); }, Input);
    }

private:
    AudioInPin Input;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zodbtovolts>::withId(L"ZO-dBtoVolts");

} // namespace
