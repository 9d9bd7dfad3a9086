// Tevra-Song Position: the host's tempo, transport and song position as
// constant audio signals (volts: 1.0 is 10 V, so the values are scaled by
// 0.1). Each output stops streaming with the first value of its input; once
// all three have, the module winds down and sleeps until the next change.
#include <algorithm>

#include "mp_sdk_audio.h"

namespace {

using wh::int32;

class SongPosition : public MpBase2 {
public:
    SongPosition() {
        initializePin(Tempo);
        initializePin(Transport);
        initializePin(SongPos);
        initializePin(TempoOut);
        initializePin(TransportOut);
        initializePin(PositionOut);
    }

    void onSetPins() override {
        if (Tempo.updated) TempoOut.setStreaming(false);
        if (Transport.updated) TransportOut.setStreaming(false);
        if (SongPos.updated) PositionOut.setStreaming(false);
        setSubProcess(&SongPosition::subProcess);
    }

    void subProcess(int32 frames) { // [audio]
        fill(TempoOut, frames, Tempo.value * 0.1f);
        fill(TransportOut, frames, Transport.value ? 1.0f : 0.0f);
        fill(PositionOut, frames, 0.1f * SongPos.value);
    }

private:
    void fill(AudioOutPin& out, int32 frames, float v) const {
        if (float* o = out.getBuffer()) std::fill_n(o + getBlockPosition(), frames, v);
    }

    FloatInPin Tempo;
    BoolInPin Transport;
    FloatInPin SongPos;
    AudioOutPin TempoOut;
    AudioOutPin TransportOut;
    AudioOutPin PositionOut;
};

const bool registered = wh::Register<SongPosition>::withId(L"Tevra-Song Position");

} // namespace
