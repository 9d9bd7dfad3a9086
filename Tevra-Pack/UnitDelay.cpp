// Tevra-Unit Delay: the input one sample later. When the input stops
// streaming at frame P, the output carries the previous sample at P and the
// input's constant from P + 1 on, where it stops streaming.
#include "mp_sdk_audio.h"

namespace {

using wh::int32;

class UnitDelay : public MpBase2 {
public:
    UnitDelay() {
        initializePin(Signal);
        initializePin(Output);
        setSubProcess(&UnitDelay::subProcess);
    }

    void onSetPins() override {
        stopCountdown = Signal.isStreaming() ? -1 : 1;
        Output.setStreaming(true);
        setSleep(false);
    }

    void subProcess(int32 frames) { // [audio]
        const float* in = Signal.getBuffer();
        float* out = Output.getBuffer();
        if (!in || !out) return;
        const int32 position = getBlockPosition();
        in += position;
        out += position;
        for (int32 i = 0; i < frames; ++i) {
            out[i] = lastSample;
            lastSample = in[i];
            // -1 is the resting value: the countdown stops there.
            if (stopCountdown >= 0) {
                if (stopCountdown == 0) {
                    Output.setStreaming(false, position + i);
                    setSleep(true);
                }
                --stopCountdown;
            }
        }
    }

private:
    AudioInPin Signal;
    AudioOutPin Output;

    float lastSample = 0.0f;
    int32 stopCountdown = -1;
};

const bool registered = wh::Register<UnitDelay>::withId(L"Tevra-Unit Delay");

} // namespace
