// ZO-Math: one fast mathematical function of the signal, chosen by the
// Function pin, without domain checks (see fastmaths.h for the limits).
#include "ZoCommon.h"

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
        using F = fastmaths::BlockFunctions;
        static constexpr fastmaths::BlockFunction F::*kFunctions[] = {
            &F::sin, &F::cos, &F::tan, &F::tanh, &F::exp, &F::ln, &F::log2, &F::erf, &F::sigmoid,
        };
        constexpr int32 count = sizeof(kFunctions) / sizeof(kFunctions[0]);
        const int32 choice = modeChoice(Function, count);
        if (choice >= 0) {
            function_ = kFunctions[choice];
            setSubProcess(&Zomath::subProcess);
        }
        Output.setStreaming(Signal.isStreaming());
    }

    // [audio] The chosen function on the widest kernels the processor runs.
    void subProcess(int32 frames) {
        mapBlock(fastmaths::blockFunctions().*function_, getBlockPosition(), frames, Output,
                 Signal);
    }

private:
    fastmaths::BlockFunction fastmaths::BlockFunctions::*function_ = nullptr;

    IntIn Function;
    AudioInPin Signal;
    AudioOutPin Output;
};

const bool registered = wh::Register<Zomath>::withId(L"ZO-Math");

} // namespace
