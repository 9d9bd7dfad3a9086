// A filter that runs on after its input has stopped streaming until its
// output has settled to a constant, then holds that constant, clears the
// output's streaming flag and sleeps instead of computing.
#pragma once

#include "mp_sdk_audio.h"

class s_FilterBase : public MpBase2 {
public:
    using int32 = wh::int32;

    int32 open() override { return MpBase2::open(); }

    // Own operations, in table order.
    virtual bool isFilterSettling() = 0;
    virtual void OnFilterSettled();
    virtual AudioOutPin& getOutputPin() = 0;
    virtual void StabilityCheck() {}

protected:
    // Starts the settling watch when the filter settles (its input does not
    // stream): the module's own block function runs under the watch.
    // Called at the end of onSetPins, after the block function is chosen.
    void initSettling();
    void subProcessSettling(int32 frames); // [audio]
    void subProcessStatic(int32 frames);   // [audio]

    SubProcess_ptr filterSubProcess = &MpBase2::subProcessNothing;
    int32 settleSamples = 32; // compared samples that must stay within the tolerance
    int32 settleCountdown = 0;
    float heldValue = 0.0f;
};
