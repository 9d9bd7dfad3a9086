// Tevra-dB to Volts and Tevra-Volts to dB, through the float's bit pattern.
// Decibels travel as volts: 1.0 is 10 dB.
#include "TevraMaths.h"
#include "fastmaths.h"
#include "mp_frame_map.h"
#include "mp_sdk_audio.h"

namespace {

using wh::int32;

// [audio] One conversion from input to output, streaming as the input does.
template <class Derived>
class Conversion : public MpBase2 {
public:
    Conversion() {
        initializePin(Input);
        initializePin(Output);
    }

    void onSetPins() override {
        setSubProcess(&Conversion::subProcess);
        Output.setStreaming(Input.isStreaming());
        setSleep(!Input.isStreaming());
    }

    void subProcess(int32 frames) { // [audio]
        wh::mapFrames(getBlockPosition(), frames, Output, &Derived::convert, Input);
    }

private:
    AudioInPin Input;
    AudioOutPin Output;
};

// The gain 10^(dB / 20) from dB / 10; the factor 3.3073044 (not log2 10)
// makes 20 dB come out as 10.0.
class dBtoVolts : public Conversion<dBtoVolts> {
public:
    static float convert(float x) { return tevra::p2(x * 0.5f * 3.3073044f); }
};

// A fast natural logarithm from the bit pattern, scaled to dB / 10. The sign
// bit makes negative inputs large: -1.0 gives about 154.
class VoltsTodB : public Conversion<VoltsTodB> {
public:
    static float convert(float x) { return fastmaths::fastLn(x) * 0.8685889f; }
};

const bool registered = wh::Register<dBtoVolts>::withId(L"Tevra-dB to Volts") &&
                        wh::Register<VoltsTodB>::withId(L"Tevra-Volts to dB");

} // namespace
