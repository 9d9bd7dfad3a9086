// Tevra-FloatRescale: Output follows Input mapped from [Input Low, Input
// High] onto [Output Low, Output High], and Input follows Output the other
// way. Assigning a pin runs no handler, so the two directions never chain.
#include "TevraMaths.h"
#include "mp_sdk_gui2.h"

namespace {

class RescaleGui : public WhGuiInvisibleBase {
public:
    RescaleGui() {
        initializePin(Input, &RescaleGui::onSetInput);
        initializePin(InputLow, &RescaleGui::onSetInput);
        initializePin(InputHigh, &RescaleGui::onSetInput);
        initializePin(OutputLow, &RescaleGui::onSetInput);
        initializePin(OutputHigh, &RescaleGui::onSetInput);
        initializePin(Output, &RescaleGui::onSetOutput);
    }

    void onSetInput() {
        Output = tevra::rescale(Input, InputLow, InputHigh, OutputLow, OutputHigh);
    }
    void onSetOutput() {
        Input = tevra::rescale(Output, OutputLow, OutputHigh, InputLow, InputHigh);
    }

private:
    MpGuiPin<float> Input;
    MpGuiPin<float> InputLow;
    MpGuiPin<float> InputHigh;
    MpGuiPin<float> OutputLow;
    MpGuiPin<float> OutputHigh;
    MpGuiPin<float> Output;
};

const bool registered = wh::Register<RescaleGui>::withId(L"Tevra-FloatRescale");

} // namespace
