// ZO-Math: one fast mathematical function of the signal, chosen by the
// Function pin, without domain checks (see fastmaths.h for the limits).
#include "ZoCommon.h"
#include "fastmaths.h"

namespace {

using namespace zo;

class Zomath : public MpBase2 {
public:
    Zomath() {
        initializePin(Function);
        initializePin(Signal);
        initializePin(Output);
    }

    void onSetPins() override {
        using Z = Zomath;
        static constexpr SubProcess kFunctions[] = {
            &Z::apply<fastmaths::fastSin>,     &Z::apply<fastmaths::fastCos>,
            &Z::apply<fastmaths::fastTan>,     &Z::apply<fastmaths::fastTanh>,
            &Z::apply<fastmaths::fastExp>,     &Z::apply<fastmaths::fastLn>,
            &Z::apply<fastmaths::fastLog2>,    &Z::apply<fastmaths::fastErf>,
            &Z::apply<fastmaths::fastSigmoid>,
        };
        constexpr int32 count = sizeof(kFunctions) / sizeof(kFunctions[0]);
        const int32 choice = modeChoice(Function, count);
        if (choice >= 0) setSubProcess(kFunctions[choice]);
        Output.setStreaming(Signal.isStreaming());
    }

    // [audio] subProcess_sin, _cos, _tan, _tanh, _exp, _log, _log2, _erf, _sig
    // The lambda gives each function a loop of its own, with the function
    // inlined (and vectorised); the pointer itself would share one loop that
    // calls it out of line for every sample.
    template <float (*F)(float)>
    void apply(int32 frames) {
        mapFrames(
            getBlockPosition(), frames, Output, [](float x) { return F(x); }, Signal);
    }

private:
    using SubProcess = void (Zomath::*)(int32);

    IntIn Function;
    AudioInPin Signal;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zomath>::withId(L"ZO-Math");

} // namespace
