// Tevra-FreqAnalyser, audio half: collects N samples of its input, windows
// them, transforms them and sends the power spectrum with the sample rate as
// a blob that the drawn half of the same id shows.
//
// The blob: N/2 + 1 floats in the platform's byte order and no header.
// Element 0 is (|F_0| / 2)^2, element k (1 .. N/2 - 1) the power of bin k,
// and the last element the sample rate in hertz (it takes the place of the
// power at half the rate). A reader finds N from the size: 2 (size/4 - 1).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "mp_sdk_audio.h"
#include "real_fft.h"

namespace {

using wh::int32;

// Samples per spectrum at a sample rate: 512 times the whole multiples of
// 11025 Hz in the rate, at most 16 and rounded down to a power of two (the
// transform takes powers of two only). 0, which means no spectrum, below
// 11025 Hz and at a rate that is no finite number.
int32 blockLength(float rate) {
    if (!(rate >= 11025.0f) || !std::isfinite(rate)) return 0;
    const float multiple = std::min(std::floor(rate / 11025.0f), 16.0f);
    int32 power = 1;
    while (static_cast<float>(2 * power) <= multiple) power *= 2;
    return 512 * power;
}

class FreqAnalyser : public MpBase2 {
public:
    FreqAnalyser() {
        initializePin(Spectrum);
        initializePin(Signal);
    }

    int32 open() override {
        n_ = blockLength(getSampleRate());
        samples_.assign(static_cast<size_t>(n_), 0.0f);
        window_.resize(static_cast<size_t>(n_));
        for (int32 i = 0; i < n_; ++i) {
            const float s = std::sin(static_cast<float>(i) * 3.1415927f / static_cast<float>(n_));
            window_[static_cast<size_t>(i)] = s * s;
        }
        // The blob of this length is made here, so that sending it never
        // allocates.
        const int32 bytes = blobBytes();
        if (n_ > 0 && Spectrum.value.getSize() != bytes)
            nextValue_.setValueRaw(static_cast<size_t>(bytes), nullptr);
        fill_ = 0;
        const int32 result = MpBase2::open();
        if (n_ > 0) {
            setSubProcess(&FreqAnalyser::subProcess);
            setSleep(false);
        } else {
            setSubProcess(&FreqAnalyser::subProcessNothing);
            setSleep(true);
        }
        return result;
    }

    void onSetPins() override {
        if (n_ == 0) return; // nothing to collect at this rate
        setSleep(false);
        countdown_ = Signal.isStreaming() ? -1 : 2;
        if (targetSubProcess == &FreqAnalyser::subProcessNothing) {
            fill_ = 0;
            setSubProcess(&FreqAnalyser::subProcess);
        }
    }

    void subProcess(int32 frames) { // [audio]
        const float* in = Signal.getBuffer();
        if (!in || frames <= 0) return; // keeps the fill position within 0 .. n_
        const int32 take = std::min(frames, n_ - fill_);
        std::copy_n(in + getBlockPosition(), take, samples_.begin() + fill_);
        fill_ += take;
        if (fill_ == n_) sendResultToGui(0);
    }

private:
    int32 blobBytes() const { return 4 * (n_ / 2 + 1); }

    void sendResultToGui(int32 blockPosition) { // [audio]
        float* b = samples_.data();
        for (int32 i = 0; i < n_; ++i) b[i] *= window_[static_cast<size_t>(i)];
        realft2(b, static_cast<unsigned>(n_), 1);
        // b[0] = F_0, b[1] = F_(N/2), b[2k], b[2k+1] = Re, Im of F_k: element k
        // is written only after elements 2k and 2k+1 were read.
        const int32 half = n_ / 2;
        for (int32 k = 1; k < half; ++k) b[k] = b[2 * k] * b[2 * k] + b[2 * k + 1] * b[2 * k + 1];
        const float dc = 0.5f * std::fabs(b[0]);
        b[0] = dc * dc;
        b[half] = getSampleRate();

        // A swap: the pin's array of the old length is freed at the next
        // open, not here.
        if (Spectrum.value.getSize() != blobBytes()) std::swap(Spectrum.value, nextValue_);
        Spectrum.value.setValueRaw(static_cast<size_t>(blobBytes()), b);
        Spectrum.sendPinUpdate(Spectrum.rawSize(), Spectrum.rawData(), blockPosition);

        fill_ = 0;
        setSubProcess(&FreqAnalyser::subProcess);
        if (countdown_ > 0 && --countdown_ == 0) {
            setSubProcess(&FreqAnalyser::subProcessNothing);
            setSleep(true);
        }
    }

    BlobOutPin Spectrum;
    AudioInPin Signal;

    int32 n_ = 0;                // samples per spectrum; 0: none at this rate
    int32 fill_ = 0;             // samples collected, 0 .. n_
    int32 countdown_ = -1;       // spectra still to send before sleeping; -1: no limit
    std::vector<float> samples_; // n_, transformed in place when full
    std::vector<float> window_;  // n_, (sin(i pi / n_))^2
    MpBlob nextValue_;           // storage for the first blob of a new length
};

const bool registered = wh::Register<FreqAnalyser>::withId(L"Tevra-FreqAnalyser");

} // namespace
