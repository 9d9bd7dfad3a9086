// Tevra-Pattern Input, the audio half: hands the pattern that the editor
// sends on to the patch's players and puts out its step count. Blobs too
// short to be a pattern are ignored.
#include "PatternBlob.h"
#include "mp_sdk_audio.h"

namespace {

using namespace tevra::pattern;

class PatternInput : public MpBase2 {
public:
    PatternInput() {
        initializePin(Pattern);
        initializePin(PatternOut);
        initializePin(StepCount);
    }

    void onSetPins() override {
        // Only a pattern set in this event group is passed on.
        if (!Pattern.isUpdated() || Pattern.getValue().getSize() < kMinimumBytes) return;
        PatternOut = Pattern.getValue();
        // Not checked against the values the blob holds: a player checks.
        StepCount = stepCountOf(floatAt(Pattern, 0));
    }

private:
    BlobInPin Pattern;
    BlobOutPin PatternOut;
    IntOutPin StepCount;
};

const bool registered = wh::Register<PatternInput>::withId(L"Tevra-Pattern Input");

} // namespace
