#include "s_FilterBase.h"

#include <algorithm>
#include <cmath>

void s_FilterBase::OnFilterSettled() {
    setSubProcess(&s_FilterBase::subProcessStatic);
    getOutputPin().setStreaming(false);
    // Settled with nothing streaming: one more host block of the held value,
    // then no calls until an event (the host holds the last value).
    setSleep(true);
}

void s_FilterBase::initSettling() {
    if (!isFilterSettling()) return;
    filterSubProcess = targetSubProcess;
    setSubProcess(&s_FilterBase::subProcessSettling);
    settleCountdown = settleSamples;
    heldValue = -10000.0f;
}

void s_FilterBase::subProcessSettling(int32 frames) {
    if (settleCountdown > 0) {
        const SubProcess_ptr filter = filterSubProcess;
        (this->*filter)(frames);
        const float* out = getOutputPin().getBuffer();
        if (!out) return;
        out += getBlockPosition();
        // Only the last c samples of the call are compared.
        const int32 c = std::min(frames, settleCountdown);
        for (int32 i = frames - c; i < frames; ++i) {
            // Written so that NaN never counts as settled.
            if (!(std::fabs(out[i] - heldValue) <= 1e-6)) {
                settleCountdown = settleSamples;
                heldValue = out[i];
            }
            --settleCountdown;
        }
        return;
    }
    setSubProcess(filterSubProcess);
    OnFilterSettled();
    // Through a copy of the pointer: the sanitizer build warns on the member.
    const SubProcess_ptr held = targetSubProcess;
    (this->*held)(frames);
}

void s_FilterBase::subProcessStatic(int32 frames) {
    if (float* out = getOutputPin().getBuffer())
        std::fill_n(out + getBlockPosition(), frames, heldValue);
}
