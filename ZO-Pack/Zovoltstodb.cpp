// ZO-VoltsTodB: linear value in, decibels / 10 out (20 log10 x / 10); -15
// (-150 dB) for x <= 0 and 0 for NaN.
#include <cmath>

#include "ZoCommon.h"

namespace {

using namespace zo;

class Zovoltstodb : public MpBase2 {
public:
    Zovoltstodb() {
        initializePin(Input);
        initializePin(Output);
        initializePin(Mode);
    }

    void onSetPins() override {
        // Any other result of modeChoice keeps the sub-process set before.
        switch (modeChoice(Mode, 2)) {
        case 0: setSubProcess(&Zovoltstodb::subProcess); break;
        case 1: setSubProcess(&Zovoltstodb::subProcess_fastlog); break;
        default: break;
        }
        Output.setStreaming(Input.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x) {
                // Twice log10 is 20 log10 x divided by 10: x = 10 gives 2, and x = 0.5 gives about
                // -0.602.
                if (x > 0.0f) {
                    const float l = log10f(x);
                    return l + l;
                }
                // Reached for x <= 0 and for NaN; NaN fails 0 >= x and yields 0, while zero or a
                // negative value yields -15.
                return 0.0f >= x ? -15.0f : 0.0f;
            },
            Input);
    }
    void subProcess_fastlog(int32 frames) { // [audio]
        // The fast kernel's output for zero, negative or NaN input comes from fastmaths, not from
        // the tests in subProcess.
        mapBlock(fastmaths::blockFunctions().voltsToDb, getBlockPosition(), frames, Output, Input);
    }

private:
    AudioInPin Input;
    AudioOutPin Output;
    IntIn Mode;
};

const bool registered = wh::Register<Zovoltstodb>::withId(L"ZO-VoltsTodB");

} // namespace
