#pragma once
// K-weighting of the loudness meter: two biquads (a high shelf and a high pass) designed at
// 48 kHz and re-derived for other sample rates from the analogue parameters of that design.

#include <array>

namespace loudness {

struct BiquadCoefficients {
    double b0, b1, b2, a1, a2;
};

// One biquad, used on both channels with a state per channel; the meter runs it with
// biquadStep.
class SecondOrderIIRFilter {
public:
    static constexpr int kChannels = 2;
    struct State {
        double w1 = 0.0;
        double w2 = 0.0;
    };

    // The coefficients of the 48 kHz design.
    SecondOrderIIRFilter(double b0, double b1, double b2, double a1, double a2);

    // Makes the active coefficients those of the same analogue filter at `fs` (48 kHz, or a
    // rate that is not a number: the reference set). The state is kept. Returns false, and
    // leaves the coefficients alone, for a rate at which the filter's characteristic
    // frequency lies at or above the Nyquist frequency: no stable filter can follow it there.
    bool setSampleRate(double fs);

    void clearState();
    // [audio] Clears each state value that is not finite (one bad value must not silence the
    // filter for good) or below kSettled in size: a state decaying after the signal stops
    // would otherwise crawl through subnormal numbers, many times slower than zeros. Called
    // at least every 50 ms of signal, in which no state decays from kSettled to a subnormal.
    void settleState();
    // Far below anything the meter shows: such a state adds energy under the -300 LUFS floor.
    static constexpr double kSettled = 1e-20;

    const BiquadCoefficients& reference() const { return reference_; }
    const BiquadCoefficients& active() const { return active_; }
    State& state(int channel) { return state_[channel]; }
    const State& state(int channel) const { return state_[channel]; }

private:
    BiquadCoefficients reference_;
    BiquadCoefficients active_;
    // Analogue parameters of the reference set: quality, the gains at high, band and low
    // frequencies, and the pre-warped angle of the characteristic frequency.
    double q_, vh_, vb_, vl_, angle_;
    std::array<State, kChannels> state_{};
};

// The two BS.1770 stages at 48 kHz.
SecondOrderIIRFilter makePreFilter();
SecondOrderIIRFilter makeRlbFilter();

// One direct form II step; the order of operations is fixed so that every path through the
// meter gives the same bits.
inline double biquadStep(const BiquadCoefficients& c, SecondOrderIIRFilter::State& s, double x) {
    const double w = x - c.a1 * s.w1 - c.a2 * s.w2;
    const double y = c.b0 * w + c.b1 * s.w1 + c.b2 * s.w2;
    s.w2 = s.w1;
    s.w1 = w;
    return y;
}

} // namespace loudness
