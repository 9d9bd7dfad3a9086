// "WH Loudness": meters two channels after BS.1770 / EBU R128 and sends its seven results as
// float outputs about twenty times a second. The measurement itself is LoudnessMeasurement;
// this class only wires it to pins.

#include "LoudnessMeasurement.h"
#include "mp_sdk_audio.h"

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

    // Everything the measurement needs is allocated with the object; open only sizes it for
    // the host's rate. A rate that cannot be metered leaves the results at -300.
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
    }

    // [audio] Allocates nothing.
    void subProcess(int32 frames) {
        if (schedule.advance(frames)) sendResults();
        const int32 at = getBlockPosition();
        const float* left = signalL.getBuffer();
        const float* right = signalR.getBuffer();
        measurement.process(left ? left + at : nullptr, right ? right + at : nullptr, frames);
    }

private:
    void sendResults() {
        const loudness::LoudnessResults& r = measurement.results();
        send(momentaryPin, r.momentary);
        send(shortTermPin, r.shortTerm);
        send(integratedPin, r.integrated);
        send(momentaryMaxPin, r.momentaryMax);
        send(shortTermMaxPin, r.shortTermMax);
        send(rangeLowPin, r.rangeLow);
        send(rangeHighPin, r.rangeHigh);
    }
    // Only a changed value goes out, stamped at the start of the block.
    static void send(FloatOutPin& pin, float value) {
        if (!FloatOutPin::Traits::differs(pin.value, value)) return;
        pin.value = value;
        pin.sendPinUpdate(pin.rawSize(), pin.rawData(), 0);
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
};

const bool registered = wh::Register<Ebu128LoudnessMeter>::withId(L"WH Loudness");

} // namespace
