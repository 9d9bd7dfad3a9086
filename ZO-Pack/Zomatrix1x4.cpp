// ZO-Matrix1x4: one signal into four outputs, each through its gain input.
#include "ZoCommon.h"

namespace {

using namespace zo;

class Zomatrix1x4 : public MpBase2 {
public:
    Zomatrix1x4() {
        initializePin(Input);
        for (AudioInPin& p : Gain) initializePin(p);
        for (AudioOutPin& p : Out) initializePin(p);
    }

    void onSetPins() override {
        const bool s = Input.isStreaming();
        for (AudioOutPin& o : Out) o.setStreaming(s);
        setSubProcess(&Zomatrix1x4::subProcess);
        // setSleep gets true exactly when Input is not streaming, matching the flag just set on
        // all four outputs.
        setSleep(!s);
    }

    void subProcess(int32 frames) { // [audio]
        const int32 pos = getBlockPosition();
        // Every buffer is checked before the first write, so one missing buffer leaves all four
        // outputs unwritten for this block, even those whose buffers exist.
        if (!Input.getBuffer()) return;
        const float* in = Input.getBuffer() + pos;
        const float* g[4];
        float* out[4];
        for (int c = 0; c < 4; ++c) {
            if (!Gain[c].getBuffer() || !Out[c].getBuffer()) return;
            g[c] = Gain[c].getBuffer() + pos;
            out[c] = Out[c].getBuffer() + pos;
        }
        // Each input sample is read once and multiplied by the gain sample at the same frame index
        // for each of the four outputs.
        for (int32 i = 0; i < frames; ++i) {
            const float x = in[i];
            for (int c = 0; c < 4; ++c) out[c][i] = x * g[c][i];
        }
    }

private:
    AudioInPin Input;
    // Gain[c] scales Input into Out[c].
    AudioInPin Gain[4];
    AudioOutPin Out[4];
};

const bool registered = wh::Register<Zomatrix1x4>::withId(L"ZO-Matrix1x4");

} // namespace
