// Tevra-Voice Number: each polyphonic copy of the module learns its 0-based
// position among its clones from the host's clone iterator, at graph start.
// It has no block function of its own and sleeps after its first block.
#include "mp_sdk_audio.h"

namespace {

using wh::int32;

class VoiceNumber : public MpBase2 {
public:
    // More clones than any host plays at once; a walk stops there even when
    // the host's iterator never ends.
    static constexpr int32 maxClones = 1024;

    VoiceNumber() {
        initializePin(ControlIn);
        initializePin(Voice);
    }

    // Replaces the framework's: the output sends no first update, only the
    // positions it passes on the way to this clone.
    void onGraphStart() override {
        wh::IMpHost* audioHost = getHost();
        if (!audioHost) return;
        wh::IMpUnknown* answer = nullptr;
        if (audioHost->openCloneIterator(&answer) != wh::MP_OK || !answer) return;
        void* iterator = nullptr;
        if (answer->queryInterface(wh::MP_IID_CLONE_ITERATOR, &iterator) == wh::MP_OK && iterator) {
            walk(*static_cast<wh::IMpCloneIterator*>(iterator));
            static_cast<wh::IMpCloneIterator*>(iterator)->release();
        }
        answer->release();
    }

private:
    void walk(wh::IMpCloneIterator& clones) {
        const wh::IMpUnknown* self = static_cast<wh::IMpPlugin2*>(this);
        clones.firstClone();
        for (int32 k = 0; k < maxClones; ++k) {
            wh::IMpUnknown* clone = nullptr;
            if (clones.nextClone(&clone) != wh::MP_OK) return;
            Voice = k; // sent when it changes
            if (clone == self) return;
        }
    }

    FloatInPin ControlIn; // not read: it places the module in its voice
    IntOutPin Voice;
};

const bool registered = wh::Register<VoiceNumber>::withId(L"Tevra-Voice Number");

} // namespace
