// ZO-Matrix4x4: four signals mixed into four outputs, each through its own
// gain input (GainRC carries InR into OutC).
#include "ZoCommon.h"

namespace {

using namespace zo;

class Zomatrix4x4 : public MpBase2 {
public:
    Zomatrix4x4() {
        for (int r = 0; r < 4; ++r) {
            initializePin(In[r]);
            for (int c = 0; c < 4; ++c) initializePin(Gain[r][c]);
        }
        for (AudioOutPin& o : Out) initializePin(o);
    }

    void onSetPins() override {
        // As in the other mixers, only the inputs decide streaming; the sixteen gain pins are not
        // consulted.
        const bool s = In[0].isStreaming() || In[1].isStreaming() || In[2].isStreaming() ||
                       In[3].isStreaming();
        for (AudioOutPin& o : Out) o.setStreaming(s);
        setSubProcess(&Zomatrix4x4::subProcess);
        setSleep(!s);
    }

    void subProcess(int32 frames) { // [audio]
        const int32 pos = getBlockPosition();
        const float* in[4];
        const float* g[4][4];
        float* out[4];
        // All nine buffers of a row are checked before anything is written, so one missing buffer
        // leaves every output unwritten for the block.
        for (int r = 0; r < 4; ++r) {
            if (!In[r].getBuffer() || !Out[r].getBuffer()) return;
            in[r] = In[r].getBuffer() + pos;
            out[r] = Out[r].getBuffer() + pos;
            for (int c = 0; c < 4; ++c) {
                if (!Gain[r][c].getBuffer()) return;
                g[r][c] = Gain[r][c].getBuffer() + pos;
            }
        }
        for (int32 i = 0; i < frames; ++i) {
            // All four inputs of the frame are read before any output of that frame is written.
            const float x0 = in[0][i], x1 = in[1][i], x2 = in[2][i], x3 = in[3][i];
            for (int c = 0; c < 4; ++c) // summed in row order
                out[c][i] =
                    ((x0 * g[0][c][i] + x1 * g[1][c][i]) + x2 * g[2][c][i]) + x3 * g[3][c][i];
        }
    }

private:
    AudioInPin In[4];
    // Gain[r][c] carries In[r] into Out[c].
    AudioInPin Gain[4][4];
    AudioOutPin Out[4];
};

const bool registered = wh::Register<Zomatrix4x4>::withId(L"ZO-Matrix4x4");

} // namespace
