// Tevra-Rescale: X mapped from [In Low, In High] onto [Out Low, Out High],
// every bound read per sample. Equal bounds that hold still give a constant
// output (Out Low for equal In bounds); bounds that stream may be equal for
// an instant only, so they keep the output streaming.
#include "TevraMaths.h"
#include "mp_frame_map.h"
#include "mp_sdk_audio.h"

namespace {

using wh::int32;

class Rescale : public MpBase2 {
public:
    Rescale() {
        initializePin(X);
        initializePin(InLow);
        initializePin(InHigh);
        initializePin(OutLow);
        initializePin(OutHigh);
        initializePin(Output);
    }

    void onSetPins() override {
        const bool anyStreaming = X.isStreaming() || InLow.isStreaming() || InHigh.isStreaming() ||
                                  OutLow.isStreaming() || OutHigh.isStreaming();
        const bool outHeldEqual = OutHigh.getValue() == OutLow.getValue() &&
                                  !OutLow.isStreaming() && !OutHigh.isStreaming();
        const bool inHeldEqual =
            InHigh.getValue() == InLow.getValue() && !InLow.isStreaming() && !InHigh.isStreaming();
        // Equal In bounds held still leave Out Low, which may stream itself.
        const bool streaming = !outHeldEqual && (inHeldEqual ? OutLow.isStreaming() : anyStreaming);
        Output.setStreaming(streaming);
        setSubProcess(&Rescale::subProcess);
        setSleep(!streaming);
    }

    void subProcess(int32 frames) { // [audio]
        wh::mapFrames(
            getBlockPosition(), frames, Output,
            [](float x, float inLow, float inHigh, float outLow, float outHigh) {
                return tevra::rescale(x, inLow, inHigh, outLow, outHigh);
            },
            X, InLow, InHigh, OutLow, OutHigh);
    }

private:
    AudioInPin X;
    AudioInPin InLow;
    AudioInPin InHigh;
    AudioInPin OutLow;
    AudioInPin OutHigh;
    AudioOutPin Output;
};

const bool registered = wh::Register<Rescale>::withId(L"Tevra-Rescale");

} // namespace
