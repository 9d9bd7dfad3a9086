// Tevra-Rescale: X mapped from [In Low, In High] onto [Out Low, Out High],
// every bound read per sample. Equal bounds at the frame of a change give a
// constant output (Out Low for equal In bounds).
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
        const bool streaming = anyStreaming && !(InHigh.getValue() == InLow.getValue()) &&
                               !(OutHigh.getValue() == OutLow.getValue());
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
