#pragma once
// Test programmes for the loudness meter: stereo 1 kHz tone sequences at given levels (the
// shape of the EBU Tech 3341 and 3342 signals) and noise programmes with changing levels.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace loudness_test {

struct Programme {
    double rate = 48000.0;
    std::vector<float> left;
    std::vector<float> right;
    std::int64_t frames() const { return static_cast<std::int64_t>(left.size()); }
};

// A stretch of the same 1 kHz sine on both channels; `dbfs` is the peak level per channel.
// Anything at or below -200 dBFS is silence.
struct ToneSegment {
    double seconds;
    double dbfs;
};

inline std::int64_t framesOf(double seconds, double rate) {
    return static_cast<std::int64_t>(std::llround(seconds * rate));
}

// The phase runs on across segments, so a level change is a pure step of the envelope.
inline Programme toneProgramme(const std::vector<ToneSegment>& segments, double rate,
                               double frequency = 1000.0) {
    Programme p;
    p.rate = rate;
    std::int64_t n = 0;
    for (const ToneSegment& s : segments) {
        const std::int64_t count = framesOf(s.seconds, rate);
        const double amplitude = s.dbfs <= -200.0 ? 0.0 : std::pow(10.0, s.dbfs / 20.0);
        for (std::int64_t i = 0; i < count; ++i, ++n) {
            const double phase = 2.0 * M_PI * frequency * static_cast<double>(n) / rate;
            const float x = static_cast<float>(amplitude * std::sin(phase));
            p.left.push_back(x);
            p.right.push_back(x);
        }
    }
    return p;
}

// Independent coloured noise on each channel under a slowly moving level: the level in dB
// is `meanDb` plus four slow sines (periods of 8 to 48 s, random phases) of `swingDb` / 2
// each, like the dynamics of a programme.
inline Programme noiseProgramme(std::uint32_t seed, double seconds, double rate, double meanDb,
                                double swingDb) {
    Programme p;
    p.rate = rate;
    std::mt19937 rng(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double period[4], phase[4];
    for (int i = 0; i < 4; ++i) {
        period[i] = 8.0 + 40.0 * unit(rng);
        phase[i] = 2.0 * M_PI * unit(rng);
    }
    const std::int64_t total = framesOf(seconds, rate);
    const std::int64_t step = framesOf(0.01, rate); // the level moves in 10 ms steps
    p.left.reserve(total);
    p.right.reserve(total);
    double lpL = 0.0, lpR = 0.0, gain = 0.0;
    for (std::int64_t n = 0; n < total; ++n) {
        if (n % step == 0) {
            const double t = static_cast<double>(n) / rate;
            double db = meanDb;
            for (int i = 0; i < 4; ++i)
                db += 0.5 * swingDb * std::sin(2.0 * M_PI * t / period[i] + phase[i]);
            gain = std::pow(10.0, db / 20.0);
        }
        lpL = 0.6 * lpL + 0.4 * white(rng);
        lpR = 0.6 * lpR + 0.4 * white(rng);
        p.left.push_back(static_cast<float>(gain * lpL));
        p.right.push_back(static_cast<float>(gain * lpR));
    }
    return p;
}

} // namespace loudness_test
