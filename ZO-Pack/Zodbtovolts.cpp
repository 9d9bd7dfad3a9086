// ZO-dBtoVolts: decibels / 10 in, linear gain out, through the fast power
// of two (fastmaths::fastDbToVolts).
#include "ZoCommon.h"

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
        mapBlock(fastmaths::blockFunctions().dbToVolts, getBlockPosition(), frames, Output, Input);
    }

private:
    AudioInPin Input;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zodbtovolts>::withId(L"ZO-dBtoVolts");

} // namespace
