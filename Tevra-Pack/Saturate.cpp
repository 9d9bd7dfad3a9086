// Tevra-Saturate and Tevra-Saturate 2: soft saturation of Signal by the
// gain p2(10 Drive + 1), Drive read once per call. Saturate averages sc over
// three points between the previous driven sample and this one; Saturate 2
// does the same over `Oversampling` points, or takes sc of the sample alone.
// The output stays within +-0.5.
#include "TevraMaths.h"
#include "mp_frame_map.h"
#include "mp_sdk_audio.h"

namespace {

using tevra::boundedDrive;
using tevra::meanOfPoints;
using tevra::p2;
using tevra::sc;
using wh::int32;

float driveGain(const AudioInPin& drive) { return p2(10.0f * drive.getValue() + 1.0f); }

// [audio] The oversampled form: n points a sample, d = 1 / n.
void saturateOversampled(int32 position, int32 frames, AudioOutPin& out, const AudioInPin& signal,
                         float gain, int32 n, float d, float& previousInput) {
    wh::mapFrames(
        position, frames, out,
        [&](float x) {
            const float f = boundedDrive(x * gain);
            const float y = meanOfPoints(previousInput, f, n, d);
            previousInput = f;
            return y;
        },
        signal);
}

class Saturate : public MpBase2 {
public:
    Saturate() {
        initializePin(Signal);
        initializePin(Drive);
        initializePin(Output);
    }

    void onSetPins() override {
        setSubProcess(&Saturate::subProcess);
        const bool streaming = Signal.isStreaming() || Drive.isStreaming();
        Output.setStreaming(streaming);
        setSleep(!streaming);
    }

    void subProcess(int32 frames) { // [audio]
        saturateOversampled(getBlockPosition(), frames, Output, Signal, driveGain(Drive), 3,
                            1.0f / 3.0f, previousInput);
    }

private:
    AudioInPin Signal;
    AudioInPin Drive;
    AudioOutPin Output;

    float previousInput = 0.0f;
};

class Saturate2 : public MpBase2 {
public:
    // Points a sample at most: each costs one sc per sample, and a host value
    // of 2^31 - 1 would stall the audio thread.
    static constexpr int32 maxOversampling = 64;

    Saturate2() {
        initializePin(Signal);
        initializePin(Drive);
        initializePin(Oversampling);
        initializePin(Output);
    }

    void onSetPins() override {
        if (Oversampling.updated) {
            const int32 n = Oversampling.value;
            oversampling = n <= 0 ? 1 : n > maxOversampling ? maxOversampling : n;
            if (oversampling > 1)
                setSubProcess(&Saturate2::subProcessOversampled);
            else
                setSubProcess(&Saturate2::subProcess);
        }
        const bool streaming = Signal.isStreaming() || Drive.isStreaming();
        Output.setStreaming(streaming);
        setSleep(!streaming);
    }

    void subProcess(int32 frames) { // [audio]
        const float gain = driveGain(Drive);
        wh::mapFrames(
            getBlockPosition(), frames, Output, [gain](float x) { return sc(x * gain) * 0.5f; },
            Signal);
    }

    void subProcessOversampled(int32 frames) { // [audio]
        saturateOversampled(getBlockPosition(), frames, Output, Signal, driveGain(Drive),
                            oversampling, 1.0f / static_cast<float>(oversampling), previousInput);
    }

private:
    AudioInPin Signal;
    AudioInPin Drive;
    IntInPin Oversampling;
    AudioOutPin Output;

    int32 oversampling = 0;
    float previousInput = 0.0f;
};

const bool registered = wh::Register<Saturate>::withId(L"Tevra-Saturate") &&
                        wh::Register<Saturate2>::withId(L"Tevra-Saturate 2");

} // namespace
