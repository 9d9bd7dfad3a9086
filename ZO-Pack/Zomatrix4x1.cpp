// ZO-Matrix4x1: four signals, each through its gain input, summed.
#include "ZoCommon.h"

namespace {

using namespace zo;

class Zomatrix4x1 : public MpBase2 {
public:
    Zomatrix4x1() {
        for (AudioInPin& p : In) initializePin(p);
        for (AudioInPin& p : Gain) initializePin(p);
        initializePin(Output);
    }

    void onSetPins() override {
        // Only the four signal inputs decide streaming; a streaming gain with static signals
        // leaves Output not streaming and the module asleep.
        const bool s = In[0].isStreaming() || In[1].isStreaming() || In[2].isStreaming() ||
                       In[3].isStreaming();
        Output.setStreaming(s);
        setSubProcess(&Zomatrix4x1::subProcess);
        setSleep(!s);
    }

    void subProcess(int32 frames) { // [audio]
        // The pins are passed in the lambda's parameter order: the four signals first, then the
        // four gains.
        mapFrames(
            getBlockPosition(), frames, Output,
            [](float x1, float x2, float x3, float x4, float g1, float g2, float g3, float g4) {
                // The grouping fixes the summation order; with all gains 1 and inputs 1, 2, 3, 4
                // it adds 3, then 3, then 4, giving 10.
                return ((x1 * g1 + x2 * g2) + x3 * g3) + x4 * g4;
            },
            In[0], In[1], In[2], In[3], Gain[0], Gain[1], Gain[2], Gain[3]);
    }

private:
    AudioInPin In[4];
    AudioInPin Gain[4];
    AudioOutPin Output;
};

const bool registered = wh::Register<Zomatrix4x1>::withId(L"ZO-Matrix4x1");

} // namespace
