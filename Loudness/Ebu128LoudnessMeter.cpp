// "WH Loudness": meters two channels after BS.1770 / EBU R128 and sends its seven results as
// float outputs about twenty times a second. The measurement itself is LoudnessMeasurement;
// this class only wires it to pins.

#include "LoudnessMeasurement.h"
#include "mp_sdk_audio.h"

#include <algorithm>

namespace {

class Ebu128LoudnessMeter : public MpBase2 {
public:
    Ebu128LoudnessMeter() {
        initializePin(signalL);
        initializePin(signalR);
        initializePin(option);
        initializePin(resetPin);
        initializePin(momentaryPin);
        initializePin(shortTermPin);
        initializePin(integratedPin);
        initializePin(momentaryMaxPin);
        initializePin(shortTermMaxPin);
        initializePin(rangeLowPin);
        initializePin(rangeHighPin);
        // The block function stays in the pre-sleep stage until onSetPins chooses it.
    }

    // Everything the measurement needs is allocated here, for the host's rate. A rate that
    // cannot be metered leaves the results at -300.
    int32 open() override {
        const float rate = getSampleRate();
        measurement.setSampleRate(rate);
        schedule.setSampleRate(rate);
        return MpBase2::open();
    }

    void onSetPins() override {
        if (resetPin.isUpdated() && resetPin.value) measurement.reset();
        setSubProcess(&Ebu128LoudnessMeter::subProcess);
        setSleep(false); // a meter keeps measuring through silence
        // An input that stops streaming ends its programme (a host's last call, of no frames,
        // may bring only that): everything up to here is measured, so the answer is the
        // reading at the end. A host may stop an input at its last frame instead: the
        // frames that follow in the call are read at its end as well.
        const bool leftStopped = stopsStreaming(signalL, leftStreaming);
        const bool rightStopped = stopsStreaming(signalR, rightStreaming);
        if (leftStopped || rightStopped) {
            measurement.readNow();
            sendResults(getBlockPosition());
            readAfterStop = true;
        }
    }

    // [audio] Allocates nothing.
    void subProcess(int32 frames) {
        const int32 at = getBlockPosition();
        const float* left = signalL.getBuffer();
        const float* right = signalR.getBuffer();
        measurement.process(left ? left + at : nullptr, right ? right + at : nullptr, frames);
        // What these frames changed goes out with them, stamped at the last of them.
        const bool due = schedule.advance(frames);
        if (readAfterStop) measurement.readNow();
        if (due || readAfterStop) sendResults(at + std::max(frames, 1) - 1);
        readAfterStop = false;
    }

private:
    static bool stopsStreaming(const AudioInPin& pin, bool& wasStreaming) {
        const bool stops = wasStreaming && !pin.isStreaming();
        wasStreaming = pin.isStreaming();
        return stops;
    }

    void sendResults(int32 position) {
        const loudness::LoudnessResults& r = measurement.results();
        send(momentaryPin, r.momentary, position);
        send(shortTermPin, r.shortTerm, position);
        send(integratedPin, r.integrated, position);
        send(momentaryMaxPin, r.momentaryMax, position);
        send(shortTermMaxPin, r.shortTermMax, position);
        send(rangeLowPin, r.rangeLow, position);
        send(rangeHighPin, r.rangeHigh, position);
    }
    // Only a changed value goes out.
    static void send(FloatOutPin& pin, float value, int32 position) {
        if (!FloatOutPin::Traits::differs(pin.value, value)) return;
        pin.value = value;
        pin.sendPinUpdate(pin.rawSize(), pin.rawData(), position);
    }

    AudioInPin signalL;
    AudioInPin signalR;
    IntInPin option; // not read
    BoolInPin resetPin;
    FloatOutPin momentaryPin;
    FloatOutPin shortTermPin;
    FloatOutPin integratedPin;
    FloatOutPin momentaryMaxPin;
    FloatOutPin shortTermMaxPin;
    FloatOutPin rangeLowPin;
    FloatOutPin rangeHighPin;

    loudness::LoudnessMeasurement measurement;
    loudness::OutputSchedule schedule;
    bool leftStreaming = false;
    bool rightStreaming = false;
    bool readAfterStop = false;
};

const bool registered = wh::Register<Ebu128LoudnessMeter>::withId(L"WH Loudness");

} // namespace
