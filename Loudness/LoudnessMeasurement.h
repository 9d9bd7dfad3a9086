#pragma once
// The measurement of the loudness meter, apart from any pin or host: K-weighting, the ring of
// 50 ms sub-block energies, the momentary (400 ms) and short-term (3 s) windows, the gates and
// the seven results, plus the schedule on which the results go out.

#include "Gating.h"
#include "KWeighting.h"

#include <array>
#include <cstdint>
#include <memory>

namespace loudness {

// In LUFS; -300 stands for "nothing measured".
struct LoudnessResults {
    float momentary = -300.0f;
    float shortTerm = -300.0f;
    float integrated = -300.0f;
    float momentaryMax = -300.0f;
    float shortTermMax = -300.0f;
    float rangeLow = -300.0f;
    float rangeHigh = -300.0f;
};

// 10 log10(P) - 0.691 as a float, at least -300, and -300 for a mean square that is not above 0.
float loudnessOf(double meanSquare);

class LoudnessMeasurement {
public:
    static constexpr int kRingLength = 60;
    static constexpr int kMomentaryBlocks = 8;
    static constexpr int kGateStep = 2;
    static constexpr int kChannels = 2;
    // Rates outside this range cannot be metered (no 50 ms sub-block, or sizes out of range);
    // nor can rates below about 3.4 kHz, where the K-weighting's shelf lies above the Nyquist
    // frequency.
    static constexpr double kLowestRate = 20.0;
    static constexpr double kHighestRate = 10.0e6;

    LoudnessMeasurement();

    // Sizes the windows and re-derives the filters for `sampleRate`, then resets; allocates
    // the 3 s of frame energies that the rate needs. Returns false when the rate cannot be
    // metered (or that room cannot be had); the measurement then stays idle at its reset
    // values.
    bool setSampleRate(float sampleRate);

    // Clears the measurement; the filter states and the sub-block position run on.
    void reset();

    // [audio] Measures `frames` samples of each channel; a null channel is silence and a
    // non-finite sample counts as silence. Allocates nothing.
    void process(const float* left, const float* right, int frames);

    // [audio] Takes the momentary and short-term loudness of exactly the last 400 ms and 3 s
    // measured, wherever the last frame falls in its sub-block, and lets the maxima take them
    // in: the reading at the end of a programme. Allocates nothing.
    void readNow();

    const LoudnessResults& results() const { return results_; }
    int subBlockLength() const { return subBlockLength_; }
    int momentaryLength() const { return momentaryLength_; }
    int shortTermLength() const { return shortTermLength_; }
    const SecondOrderIIRFilter& preFilter() const { return preFilter_; }
    const SecondOrderIIRFilter& rlbFilter() const { return rlbFilter_; }

private:
    void subBlockStep();
    void gatingStep(double momentaryPower, double shortTermPower);
    void takeReading(double momentaryPower, double shortTermPower);
    // The summed energies of the last `frames` frames measured since the reset.
    double energyOfLast(int frames) const;

    SecondOrderIIRFilter preFilter_;
    SecondOrderIIRFilter rlbFilter_;
    bool active_ = false;

    // Per channel: the summed squares of each 50 ms sub-block.
    std::array<std::array<double, kRingLength>, kChannels> ring_{};
    int ringIndex_ = 0;
    int subBlockFill_ = 0;
    int subBlockLength_ = 0;
    int shortTermLength_ = 0;
    int momentaryLength_ = 0;
    int gateCounter_ = 1;
    // Complete sub-blocks since the start or the last reset (capped at the ring length): a
    // gating block enters the gates only once all of its sub-blocks are real signal.
    int completeSubBlocks_ = 0;
    // The channel-weighted energy of each frame of the last 3 s, so that a window can end
    // within a sub-block: frame i of ring entry e lies at e * subBlockLength_ + i.
    std::unique_ptr<double[]> frameEnergy_;
    int framesSinceReset_ = 0; // capped at shortTermLength_

    // BS.1770 weights 1.41 to channels 3 and 4 only; a two-channel meter has neither.
    static constexpr std::array<double, kChannels> kChannelWeight{1.0, 1.0};

    IntegratedGate integratedGate_;
    RangeGate rangeGate_;
    LoudnessResults results_;
};

// When the results go out: after the frames of a call have been measured, at the end of the
// first call and then of each call in which another `period` frames have run out.
class OutputSchedule {
public:
    // `sampleRate` / 20 frames, truncated; at least 1.
    void setSampleRate(float sampleRate);
    // [audio] True when the results go out at the end of this call of `frames` frames.
    bool advance(int frames);
    int period() const { return period_; }

private:
    std::int64_t countdown_ = 0; // wide: a host that sends huge calls must not overflow it
    int period_ = 1;
};

} // namespace loudness
