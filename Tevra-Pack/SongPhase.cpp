// Tevra-Song Phase: a song-position ramp run from the tempo, with a
// one-sample sync pulse when the song position jumps. With the tempo in
// beats per minute and the position in quarter notes, `phase` counts tenths
// of quarter notes and `Phase` is the position in four-quarter bars (volts:
// 1.0 is 10 bars).
//
// The phase is accumulated in double: a float ramp drifts within a minute
// at 48 kHz and stops rising for good after about nine.
#include <cmath>

#include "mp_sdk_audio.h"

namespace {

using wh::int32;

class SongPhase : public MpBase2 {
public:
    SongPhase() {
        initializePin(Tempo);
        initializePin(Transport);
        initializePin(SongPos);
        initializePin(TempoOut);
        initializePin(TransportOut);
        initializePin(Phase);
        initializePin(Sync);
        setSubProcess(&SongPhase::subProcess);
        setSleep(false); // the ramp never rests
    }

    void onSetPins() override {
        if (Tempo.updated) {
            TempoOut = Tempo.value;
            // A host without a usable rate, or a tempo that is no number,
            // holds the ramp still rather than filling it with NaN.
            const double rate = getSampleRate();
            const double step = static_cast<double>(Tempo.value) / (rate * 600.0);
            increment = rate > 0.0 && std::isfinite(step) ? step : 0.0;
        }
        if (Transport.updated) TransportOut = Transport.value;
        if (SongPos.updated) {
            phase = static_cast<double>(SongPos.value) * 0.1;
            syncLevel = 1.0f;
        }
        Phase.setStreaming(true);
        Sync.setStreaming(true);
    }

    void subProcess(int32 frames) { // [audio]
        float* p = Phase.getBuffer();
        float* s = Sync.getBuffer();
        if (!p || !s) return;
        p += getBlockPosition();
        s += getBlockPosition();
        for (int32 i = 0; i < frames; ++i) {
            phase += increment;
            p[i] = static_cast<float>(phase * 0.25);
            s[i] = syncLevel;
            syncLevel = 0.0f;
        }
    }

private:
    FloatInPin Tempo;
    BoolInPin Transport;
    FloatInPin SongPos;
    FloatOutPin TempoOut;
    BoolOutPin TransportOut;
    AudioOutPin Phase;
    AudioOutPin Sync;

    double phase = 0.0;
    double increment = 0.0;
    float syncLevel = 0.0f;
};

const bool registered = wh::Register<SongPhase>::withId(L"Tevra-Song Phase");

} // namespace
