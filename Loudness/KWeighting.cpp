/*
 * Keeps one biquad's 48 kHz coefficients and derives from them its analogue quality, three gains
 * and pre-warped angle. From those it rebuilds the coefficients for another rate by a bilinear
 * transform at a rescaled angle.
 */
#include "KWeighting.h"

#include <cmath>

namespace loudness {

SecondOrderIIRFilter::SecondOrderIIRFilter(double b0, double b1, double b2, double a1, double a2)
    : reference_{b0, b1, b2, a1, a2}, active_(reference_) {
    // k is the tangent of the pre-warped angle; vl and vh are the responses at DC and at Nyquist.
    const double k = std::sqrt((1.0 + a1 + a2) / (1.0 - a1 + a2));
    q_ = k * (1.0 - a1 + a2) / (2.0 * (1.0 - a2));
    vh_ = (b0 - b1 + b2) / (1.0 - a1 + a2);
    vb_ = (b0 - b2) / (1.0 - a2);
    vl_ = (b0 + b1 + b2) / (1.0 + a1 + a2);
    angle_ = std::atan(k);
}

bool SecondOrderIIRFilter::setSampleRate(double fs) {
    if (fs == 48000.0 || std::isnan(fs)) {
        active_ = reference_;
        return true;
    }
    // Scaling the angle by 48000 / fs keeps the same analogue frequency; at pi/2 or above its
    // tangent would be infinite or negative.
    const double warped = angle_ * 48000.0 / fs;
    if (!(warped > 0.0 && warped < M_PI / 2.0)) return false;
    const double k = std::tan(warped);
    const double kq = k / q_;
    const double k2 = k * k;
    const double d = 1.0 + kq + k2;
    active_.b0 = (vh_ + vb_ * kq + vl_ * k2) / d;
    active_.b1 = 2.0 * (vl_ * k2 - vh_) / d;
    active_.b2 = (vh_ - vb_ * kq + vl_ * k2) / d;
    active_.a1 = 2.0 * (k2 - 1.0) / d;
    active_.a2 = (1.0 - kq + k2) / d;
    return true;
}

void SecondOrderIIRFilter::clearState() { state_ = {}; }

void SecondOrderIIRFilter::settleState() {
    const auto settle = [](double& w) {
        // The test is negated so that a NaN, for which every comparison is false, is cleared too.
        if (!(std::fabs(w) >= kSettled && std::isfinite(w))) w = 0.0;
    };
    for (State& s : state_) {
        settle(s.w1);
        settle(s.w2);
    }
}

SecondOrderIIRFilter makePreFilter() {
    return SecondOrderIIRFilter(1.53512485958697, -2.69169618940638, 1.19839281085285,
                                -1.69065929318241, 0.73248077421585);
}

SecondOrderIIRFilter makeRlbFilter() {
    return SecondOrderIIRFilter(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
}

} // namespace loudness
