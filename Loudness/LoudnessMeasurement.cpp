/*
 * Filters two channels with K-weighting, sums each channel's squares into 50 ms ring entries, and
 * keeps each frame's weighted energy. At every completed sub-block it reads the momentary window
 * of the last 8 entries and the short-term window of all 60. Every second sub-block the same two
 * powers feed the integrated and range gates, each only once its window holds complete sub-blocks.
 * setSampleRate must run before process: it sizes the sub-blocks, allocates the frame energies,
 * and leaves the measurement inactive for a rate it cannot meter. OutputSchedule counts frames on
 * its own to say when results go out.
 */
#include "LoudnessMeasurement.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace loudness {

namespace {

// Both K-weighting stages over both channels, adding each channel's squared output to its
// sum and storing each frame's weighted energy. The two channels run in one loop so that their
// filter chains overlap. The stages hand doubles to each other and square in double: nothing
// is rounded to float on the way, so no finite input can overflow, and reading the host's
// buffers needs no scratch copy. A sample that is not finite, or subnormal, counts as silence.
void weighAndSum(const BiquadCoefficients& pre, const BiquadCoefficients& rlb,
                 SecondOrderIIRFilter::State* preState, SecondOrderIIRFilter::State* rlbState,
                 const float* left, int leftStride, const float* right, int rightStride, int frames,
                 const std::array<double, 2>& weight, double& sumLeft, double& sumRight,
                 double* energy) {
    // The states and sums are copied into locals for the loop and written back once after it.
    SecondOrderIIRFilter::State pl = preState[0], pr = preState[1];
    SecondOrderIIRFilter::State rl = rlbState[0], rr = rlbState[1];
    double sl = sumLeft, sr = sumRight;
    for (int i = 0; i < frames; ++i) {
        float xl = left[i * leftStride];
        float xr = right[i * rightStride];
        // isnormal is false for zero, which stays zero, and for infinities, NaNs and subnormals.
        xl = std::isnormal(xl) ? xl : 0.0f;
        xr = std::isnormal(xr) ? xr : 0.0f;
        const double yl = biquadStep(rlb, rl, biquadStep(pre, pl, xl));
        const double yr = biquadStep(rlb, rr, biquadStep(pre, pr, xr));
        sl += yl * yl;
        sr += yr * yr;
        energy[i] = weight[0] * (yl * yl) + weight[1] * (yr * yr);
    }
    preState[0] = pl;
    preState[1] = pr;
    rlbState[0] = rl;
    rlbState[1] = rr;
    sumLeft = sl;
    sumRight = sr;
}

// With a stride of 0, a missing channel reads this one zero for every frame.
const float kSilence = 0.0f;

} // namespace

float loudnessOf(double meanSquare) {
    // The negated test sends zero, negative values and NaN to the floor.
    if (!(meanSquare > 0.0)) return -300.0f;
    return std::max(-300.0f, static_cast<float>(10.0 * std::log10(meanSquare) - 0.691));
}

LoudnessMeasurement::LoudnessMeasurement()
    : preFilter_(makePreFilter()), rlbFilter_(makeRlbFilter()) {}

bool LoudnessMeasurement::setSampleRate(float sampleRate) {
    const bool preDerived = preFilter_.setSampleRate(sampleRate);
    const bool rlbDerived = rlbFilter_.setSampleRate(sampleRate);
    active_ = preDerived && rlbDerived && sampleRate >= kLowestRate && sampleRate <= kHighestRate;
    // Example: 48 kHz gives 2400-frame sub-blocks, a 19200-frame momentary window and a
    // 144000-frame short-term window; 20 Hz gives 1-frame sub-blocks.
    subBlockLength_ = active_ ? static_cast<int>(sampleRate * 0.05f) : 0;
    active_ = active_ && subBlockLength_ >= 1;
    shortTermLength_ = kRingLength * subBlockLength_;
    momentaryLength_ = kMomentaryBlocks * subBlockLength_;
    // A rate far above audio rates may ask for more than can be had: it is not metered.
    frameEnergy_.reset(active_ ? new (std::nothrow) double[shortTermLength_] : nullptr);
    active_ = active_ && frameEnergy_ != nullptr;
    ringIndex_ = 0;
    subBlockFill_ = 0;
    // Unlike reset, a new rate restarts the filter states and the sub-block position.
    preFilter_.clearState();
    rlbFilter_.clearState();
    reset();
    return active_;
}

void LoudnessMeasurement::reset() {
    for (auto& channel : ring_) channel.fill(0.0);
    gateCounter_ = 1;
    // The sub-block being filled lost its earlier samples: it is not a complete one.
    completeSubBlocks_ = subBlockFill_ > 0 ? -1 : 0;
    framesSinceReset_ = 0;
    integratedGate_.reset();
    rangeGate_.reset();
    results_ = LoudnessResults{};
}

void LoudnessMeasurement::process(const float* left, const float* right, int frames) {
    if (!active_ || frames <= 0) return;
    const int leftStride = left != nullptr ? 1 : 0;
    const int rightStride = right != nullptr ? 1 : 0;
    if (left == nullptr) left = &kSilence;
    if (right == nullptr) right = &kSilence;
    int done = 0;
    while (done < frames) {
        // Example: with 2400-frame sub-blocks, 2000 frames already filled and 1000 given, 400
        // frames finish the sub-block and the remaining 600 start the next.
        const int count = std::min(frames - done, subBlockLength_ - subBlockFill_);
        weighAndSum(preFilter_.active(), rlbFilter_.active(), &preFilter_.state(0),
                    &rlbFilter_.state(0), left + done * leftStride, leftStride,
                    right + done * rightStride, rightStride, count, kChannelWeight,
                    ring_[0][ringIndex_], ring_[1][ringIndex_],
                    frameEnergy_.get() + ringIndex_ * subBlockLength_ + subBlockFill_);
        preFilter_.settleState();
        rlbFilter_.settleState();
        subBlockFill_ += count;
        framesSinceReset_ = std::min(shortTermLength_, framesSinceReset_ + count);
        done += count;
        // The loop exits here only when all frames are done, since count was limited to what the
        // sub-block lacked.
        if (subBlockFill_ < subBlockLength_) break;
        subBlockStep();
        ringIndex_ = (ringIndex_ + 1) % kRingLength;
        // The entry about to be filled holds the oldest of the 60 sub-blocks; zeroing it drops
        // that sub-block from the short-term window.
        ring_[0][ringIndex_] = 0.0;
        ring_[1][ringIndex_] = 0.0;
        subBlockFill_ = 0;
    }
}

void LoudnessMeasurement::subBlockStep() {
    if (completeSubBlocks_ < kRingLength) ++completeSubBlocks_;
    std::array<double, kChannels> shortTermMean{};
    std::array<double, kChannels> momentaryMean{};
    for (int ch = 0; ch < kChannels; ++ch) {
        double all = 0.0;
        for (double e : ring_[ch]) all += e;
        double recent = 0.0;
        // ringIndex_ still names the entry just completed, so the momentary window is that entry
        // and the seven before it.
        for (int i = 0; i < kMomentaryBlocks; ++i)
            recent += ring_[ch][(ringIndex_ - i + kRingLength) % kRingLength];
        // Dividing by the full window lengths counts any part not yet filled since the start as
        // silence.
        shortTermMean[ch] = all / shortTermLength_;
        momentaryMean[ch] = recent / momentaryLength_;
    }
    double shortTermPower = 0.0;
    double momentaryPower = 0.0;
    for (int ch = 0; ch < kChannels; ++ch) {
        shortTermPower += kChannelWeight[ch] * shortTermMean[ch];
        momentaryPower += kChannelWeight[ch] * momentaryMean[ch];
    }
    takeReading(momentaryPower, shortTermPower);

    // A gating step runs every second 50 ms sub-block, i.e. every 100 ms.
    if (gateCounter_ == kGateStep) {
        gateCounter_ = 1;
        gatingStep(momentaryPower, shortTermPower);
    } else {
        ++gateCounter_;
    }
}

void LoudnessMeasurement::takeReading(double momentaryPower, double shortTermPower) {
    results_.shortTerm = loudnessOf(shortTermPower);
    results_.momentary = loudnessOf(momentaryPower);
    results_.shortTermMax = std::max(results_.shortTermMax, results_.shortTerm);
    results_.momentaryMax = std::max(results_.momentaryMax, results_.momentary);
}

void LoudnessMeasurement::readNow() {
    // On a sub-block boundary the last sub-block step read exactly these windows.
    if (!active_ || subBlockFill_ == 0) return;
    takeReading(energyOfLast(momentaryLength_) / momentaryLength_,
                energyOfLast(shortTermLength_) / shortTermLength_);
}

double LoudnessMeasurement::energyOfLast(int frames) const {
    // end is where the next frame's energy will be written, so the last frames lie just before it,
    // wrapping to the top of the array.
    const int end = ringIndex_ * subBlockLength_ + subBlockFill_;
    const int count = std::min(frames, framesSinceReset_);
    const double* e = frameEnergy_.get();
    double sum = 0.0;
    // Frames before the reset, or before the start, are silence.
    const int wrapped = std::max(0, count - end);
    for (int i = shortTermLength_ - wrapped; i < shortTermLength_; ++i) sum += e[i];
    for (int i = end - (count - wrapped); i < end; ++i) sum += e[i];
    return sum;
}

void LoudnessMeasurement::gatingStep(double momentaryPower, double shortTermPower) {
    // A block counts only after 8 complete sub-blocks for the integrated gate and all 60 for the
    // range gate.
    if (completeSubBlocks_ >= kMomentaryBlocks) {
        integratedGate_.addBlock(momentaryPower);
        results_.integrated = integratedGate_.integrated();
    }
    if (completeSubBlocks_ >= kRingLength) {
        rangeGate_.addBlock(shortTermPower);
        results_.rangeLow = rangeGate_.low();
        results_.rangeHigh = rangeGate_.high();
    }
}

void OutputSchedule::setSampleRate(float sampleRate) {
    const bool usable = sampleRate >= LoudnessMeasurement::kLowestRate &&
                        sampleRate <= LoudnessMeasurement::kHighestRate;
    // Example: 48 kHz gives 2400 frames; an unusable rate gives 1, so every call with frames
    // reports.
    period_ = usable ? std::max(1, static_cast<int>(sampleRate) / 20) : 1;
}

bool OutputSchedule::advance(int frames) {
    // The countdown starts at 0, so the first call with frames reports. Each report adds only one
    // period, so a call far longer than the period leaves the countdown negative, and the next
    // calls report as well until it recovers.
    if (frames > 0) countdown_ -= frames;
    if (countdown_ >= 0) return false;
    countdown_ += period_;
    return true;
}

} // namespace loudness
