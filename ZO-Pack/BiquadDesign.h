// Coefficient design of one second-order section: bilinear transform of the
// analogue prototypes, with the prewarp tangent from a Pade approximant and
// the peak and shelf gains from a fast power. Cheap enough to run per frame:
// no library call but one square root. The order of every operation is
// fixed (it decides the coefficient bits); keep it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace zo {

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]
struct BiquadCoefs {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // pass-through
};

// tan(x) by the [3/4] Pade approximant, (105x - 10x^3) / (105 - 45x^2 + x^4).
// Its first pole lies at x ~ 1.5714, just above pi/2.
inline double Pade_Tan(double x) {
    const double x2 = x * x;
    return ((x2 * x + x2 * x) + x * (-21.0)) * (-5.0) / ((x2 * (-45.0) + 105.0) + x2 * x2);
}

inline constexpr std::int32_t kOneHighWord = 1072632447; // a little below 1.0's high word

// a^b through the high 32 bits of a double (the low 32 bits of the result
// are 0). The high word is kept within [+0, +infinity]: in that range every
// result is the plain formula's, outside it (negative or NaN-pattern words,
// which a positive power never needs) it saturates; a NaN gives NaN.
inline double fastPow(double a, double b) {
    const std::uint32_t high = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(a) >> 32);
    const std::int32_t h =
        static_cast<std::int32_t>(high - static_cast<std::uint32_t>(kOneHighWord));
    const double y = static_cast<double>(h) * b + static_cast<double>(kOneHighWord);
    constexpr double kInfinityHighWord = 2146435072.0; // 0x7ff00000
    std::uint64_t word;
    if (y >= 0.0 && y <= kInfinityHighWord)
        word = static_cast<std::uint64_t>(static_cast<std::int32_t>(y));
    else if (y > kInfinityHighWord)
        word = 0x7ff00000u;
    else if (y < 0.0)
        word = 0;
    else
        word = 0x7ff80000u; // NaN
    return std::bit_cast<double>(word << 32);
}

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kSqrt2 = 1.4142135623730951;
// Lowest cutoff, as a fraction of the sample rate (0.048 Hz at 48 kHz):
// fc <= 0 puts the poles on or outside the unit circle, and below this the
// distance of the poles from 1 (of the order K^2) vanishes in a double.
inline constexpr double kMinCutoffRatio = 1e-6;

// Highest cutoff: just below half the sample rate. Above it the tangent
// approaches the approximant's pole and then changes sign (unstable section).
inline double maxCutoff(double sampleRate) { return std::nextafter(sampleRate * 0.5, 0.0); }

// Types: 0 low-pass, 1 high-pass, 2 band-pass (peak gain Q), 3 band-pass
// (0 dB peak), 4 notch, 5 peak, 6 low shelf, 7 high shelf. G in decibels
// (peak and shelves only; G >= 0 boosts, G < 0 cuts). Returns false and
// leaves c untouched for a type outside 0..7 (negative included), a NaN
// cutoff, or a gain that is not finite on a peak or shelf: such a section
// would turn every later output into NaN, so the caller keeps its last one.
inline bool CalcBiQuad(std::int32_t type, double sampleRate, double fc, double Q, double G,
                       BiquadCoefs& c) {
    if (static_cast<std::uint32_t>(type) > 7u) return false;
    if (std::isnan(fc) || (type >= 5 && !std::isfinite(G))) return false;
    const double fHigh = maxCutoff(sampleRate);
    const double fLow = sampleRate * kMinCutoffRatio;
    if (fc > fHigh)
        fc = fHigh;
    else if (fc < fLow)
        fc = fLow;

    const double w = fc * kPi / sampleRate;
    const double K = Pade_Tan(w);
    const double K2 = K * K;
    const double Km1 = K2 - 1.0;
    double V = 0.0, W = 0.0;
    if (type >= 5) {
        V = fastPow(10.0, std::fabs(G) / 20.0);
        if (type >= 6) W = std::sqrt(V + V);
    }
    const bool boost = G >= 0.0;
    double r;
    switch (type) {
    case 0:
        r = 1.0 / ((1.0 + K / Q) + K2);
        c.b0 = K2 * r;
        c.b1 = 2.0 * c.b0;
        c.b2 = c.b0;
        c.a1 = (Km1 + Km1) * r;
        c.a2 = ((1.0 - K / Q) + K2) * r;
        break;
    case 1:
        r = 1.0 / ((1.0 + K / Q) + K2);
        c.b0 = 1.0 * r;
        c.b1 = -2.0 * c.b0;
        c.b2 = c.b0;
        c.a1 = (Km1 + Km1) * r;
        c.a2 = ((1.0 - K / Q) + K2) * r;
        break;
    case 2:
        r = 1.0 / ((1.0 + K / Q) + K2);
        c.b0 = K * r;
        c.b1 = 0.0;
        c.b2 = -c.b0;
        c.a1 = (Km1 + Km1) * r;
        c.a2 = ((1.0 - K / Q) + K2) * r;
        break;
    case 3:
        r = 1.0 / ((1.0 + K / Q) + K2);
        c.b0 = (K / Q) * r;
        c.b1 = 0.0;
        c.b2 = -c.b0;
        c.a1 = (Km1 + Km1) * r;
        c.a2 = ((1.0 - K / Q) + K2) * r;
        break;
    case 4:
        r = 1.0 / ((1.0 + K / Q) + K2);
        c.b0 = (1.0 + K2) * r;
        c.b1 = (Km1 + Km1) * r;
        c.b2 = c.b0;
        c.a1 = c.b1;
        c.a2 = ((1.0 - K / Q) + K2) * r;
        break;
    case 5: {
        const double plain = (1.0 / Q) * K;
        const double scaled = (V / Q) * K;
        const double up = boost ? scaled : plain;   // numerator's bandwidth term
        const double down = boost ? plain : scaled; // denominator's
        r = 1.0 / ((1.0 + down) + K2);
        c.b0 = ((1.0 + up) + K2) * r;
        c.b1 = (Km1 + Km1) * r;
        c.b2 = ((1.0 - up) + K2) * r;
        c.a1 = c.b1;
        c.a2 = ((1.0 - down) + K2) * r;
        break;
    }
    case 6: {
        const double VK2 = V * K2;
        const double VKm1 = VK2 - 1.0;
        const double butterUp = (1.0 + kSqrt2 * K) + K2, butterDown = (1.0 - kSqrt2 * K) + K2;
        const double shelfUp = (1.0 + W * K) + VK2, shelfDown = (1.0 - W * K) + VK2;
        if (boost) {
            r = 1.0 / butterUp;
            c.b0 = shelfUp * r;
            c.b1 = (VKm1 + VKm1) * r;
            c.b2 = shelfDown * r;
            c.a1 = (Km1 + Km1) * r;
            c.a2 = butterDown * r;
        } else {
            r = 1.0 / shelfUp;
            c.b0 = butterUp * r;
            c.b1 = (Km1 + Km1) * r;
            c.b2 = butterDown * r;
            c.a1 = (VKm1 + VKm1) * r;
            c.a2 = shelfDown * r;
        }
        break;
    }
    default: { // 7
        const double KmV = K2 - V;
        const double butterUp = (1.0 + kSqrt2 * K) + K2, butterDown = (1.0 - kSqrt2 * K) + K2;
        const double shelfUp = (V + W * K) + K2, shelfDown = (V - W * K) + K2;
        if (boost) {
            r = 1.0 / butterUp;
            c.b0 = shelfUp * r;
            c.b1 = (KmV + KmV) * r;
            c.b2 = shelfDown * r;
            c.a1 = (Km1 + Km1) * r;
            c.a2 = butterDown * r;
        } else {
            r = 1.0 / shelfUp;
            c.b0 = butterUp * r;
            c.b1 = (Km1 + Km1) * r;
            c.b2 = butterDown * r;
            c.a1 = (KmV + KmV) * r;
            c.a2 = shelfDown * r;
        }
        break;
    }
    }
    return true;
}

} // namespace zo
