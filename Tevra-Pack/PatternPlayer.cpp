// Tevra-Pattern Player: the value of one step of a pattern as a constant
// audio signal, less 0.5 when the pattern is bipolar. It keeps the last
// pattern that holds all its steps and sleeps after every change.
#include <algorithm>
#include <vector>

#include "PatternBlob.h"
#include "mp_sdk_audio.h"

namespace {

using namespace tevra::pattern;
using wh::int32;

class PatternPlayer : public MpBase2 {
public:
    PatternPlayer() {
        initializePin(Pattern);
        initializePin(Step);
        initializePin(Output);
        values_.reserve(kMaxSteps); // taking a pattern never allocates on the audio thread
    }

    void onSetPins() override {
        if (Pattern.isUpdated()) take(Pattern.getValue());
        // A new pattern alone leaves the current value as it is.
        if (Step.isUpdated() && Step.getValue() >= 0 && Step.getValue() < stepCount_)
            current_ = values_[Step.getValue()];
        Output.setStreaming(false);
        setSubProcess(&PatternPlayer::subProcess);
        setSleep(true);
    }

    void subProcess(int32 frames) { // [audio]
        const float v = current_ - (bipolar_ ? 0.5f : 0.0f);
        if (float* o = Output.getBuffer()) std::fill_n(o + getBlockPosition(), frames, v);
    }

private:
    // A blob that is no pattern, or holds fewer values than its step count,
    // changes nothing.
    void take(const MpBlob& blob) {
        if (blob.getSize() < kMinimumBytes) return;
        const int32 n = stepCountOf(floatAt(blob, 0));
        if (floatCount(blob) - kHeaderFloats < n) return;
        values_.resize(n);
        for (int32 i = 0; i < n; ++i) values_[i] = floatAt(blob, i + kHeaderFloats);
        stepCount_ = n;
        bipolar_ = bipolarOf(floatAt(blob, 1));
    }

    BlobInPin Pattern;
    IntInPin Step;
    AudioOutPin Output;

    std::vector<float> values_; // the steps of the last pattern taken
    int32 stepCount_ = 0;
    bool bipolar_ = false;
    float current_ = 0.0f;
};

const bool registered = wh::Register<PatternPlayer>::withId(L"Tevra-Pattern Player");

} // namespace
