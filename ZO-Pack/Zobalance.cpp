// ZO-Balance: stereo balance with a linear or an equal-power law. The
// position is taken once per call, at its first frame.
#include <cmath>

#include "ZoCommon.h"

namespace {

using namespace zo;

class Zobalance : public MpBase2 {
public:
    Zobalance() {
        initializePin(Mode);
        initializePin(Left);
        initializePin(Right);
        initializePin(Balance);
        initializePin(Level);
        initializePin(LeftOut);
        initializePin(RightOut);
    }

    void onSetPins() override {
        switch (modeChoice(Mode, 2)) {
        case 0: setSubProcess(&Zobalance::subProcess); break;
        case 1: setSubProcess(&Zobalance::subProcess_equalpower); break;
        default: break;
        }
        // The outputs change when either signal does; position and level
        // alone do not make them stream, as with the other modules' gains.
        const bool s = Left.isStreaming() || Right.isStreaming();
        LeftOut.setStreaming(s);
        RightOut.setStreaming(s);
    }

    void subProcess(int32 frames) { // [audio]
        if (frames <= 0 || !Balance.getBuffer()) return;
        const float b = position();
        const float v = (b + b) + 1.0f;
        const float gL = 1.0f >= v ? 1.0f : 2.0f - v;
        const float gR = v <= 1.0f ? v : 1.0f; // a NaN v gives 1 here, NaN on the left
        mapFrames(
            getBlockPosition(), frames, LeftOut, [gL](float x) { return x * gL; }, Left);
        mapFrames(
            getBlockPosition(), frames, RightOut, [gR](float x) { return x * gR; }, Right);
    }

    void subProcess_equalpower(int32 frames) { // [audio]
        if (frames <= 0 || !Balance.getBuffer()) return;
        const float p = position() + 0.5f;
        const float gL = std::sqrt(1.0f - p);
        const float gR = std::sqrt(p);
        mapFrames(
            getBlockPosition(), frames, LeftOut,
            [gL](float x, float level) { return (x * gL) * level; }, Left, Level);
        mapFrames(
            getBlockPosition(), frames, RightOut,
            [gR](float x, float level) { return (x * gR) * level; }, Right, Level);
    }

private:
    // The position at the call's first frame, clamped to [-0.5, 0.5] (a
    // copy: the input buffer is only read). NaN stays NaN.
    float position() const {
        const float b = Balance.getValue(getBlockPosition());
        return -0.5f > b ? -0.5f : (b > 0.5f ? 0.5f : b);
    }

    IntIn Mode;
    AudioInPin Left;
    AudioInPin Right;
    AudioInPin Balance;
    AudioInPin Level;
    AudioOutPin LeftOut;
    AudioOutPin RightOut;
};

const bool registered = wh::Register<Zobalance>::withId(L"ZO-Balance");

} // namespace
