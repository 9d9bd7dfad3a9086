#pragma once
// libebur128, the reference meter, run over a programme through its public interface. Its
// momentary and short-term loudness are read at every sub-block boundary of our meter, where
// our meter computes its own.

#include "programme.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace loudness_test {

struct ReferenceRun {
    int subBlockLength = 0;
    std::vector<double> momentary; // [k]: after (k + 1) sub-blocks
    std::vector<double> shortTerm;
    double integrated = 0.0;
    double range = 0.0;

    // The value of the last boundary at or before `frame`; NaN before the first.
    double momentaryAt(std::int64_t frame) const { return pick(momentary, frame); }
    double shortTermAt(std::int64_t frame) const { return pick(shortTerm, frame); }

private:
    double pick(const std::vector<double>& v, std::int64_t frame) const {
        const std::int64_t k = frame / subBlockLength - 1;
        if (k < 0 || k >= static_cast<std::int64_t>(v.size())) return std::nan("");
        return v[static_cast<std::size_t>(k)];
    }
};

inline ReferenceRun runReference(const Programme& p, int subBlockLength) {
    ebur128_state* st =
        ebur128_init(2, static_cast<unsigned long>(p.rate),
                     EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA);
    if (st == nullptr) throw std::runtime_error("ebur128_init failed");
    ReferenceRun run;
    run.subBlockLength = subBlockLength;
    std::vector<float> interleaved(2 * static_cast<std::size_t>(subBlockLength));
    for (std::int64_t start = 0; start + subBlockLength <= p.frames(); start += subBlockLength) {
        for (int i = 0; i < subBlockLength; ++i) {
            interleaved[2 * i] = p.left[start + i];
            interleaved[2 * i + 1] = p.right[start + i];
        }
        ebur128_add_frames_float(st, interleaved.data(), subBlockLength);
        double m = 0.0, s = 0.0;
        ebur128_loudness_momentary(st, &m);
        ebur128_loudness_shortterm(st, &s);
        run.momentary.push_back(m);
        run.shortTerm.push_back(s);
    }
    ebur128_loudness_global(st, &run.integrated);
    ebur128_loudness_range(st, &run.range);
    ebur128_destroy(&st);
    return run;
}

// libebur128 over a whole programme, read where our meter reads: at every sub-block boundary
// and at the programme's last frame, wherever that falls.
struct EndReference {
    double momentary = 0.0; // of the last 400 ms
    double shortTerm = 0.0; // of the last 3 s
    double momentaryMax = -HUGE_VAL;
    double shortTermMax = -HUGE_VAL;
    double integrated = 0.0;
    double range = 0.0;
};

inline EndReference endReference(const Programme& p, int subBlockLength) {
    ebur128_state* st =
        ebur128_init(2, static_cast<unsigned long>(p.rate),
                     EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA);
    if (st == nullptr) throw std::runtime_error("ebur128_init failed");
    EndReference ref;
    std::vector<float> interleaved(2 * static_cast<std::size_t>(subBlockLength));
    for (std::int64_t start = 0; start < p.frames(); start += subBlockLength) {
        const auto n = static_cast<int>(std::min<std::int64_t>(subBlockLength, p.frames() - start));
        for (int i = 0; i < n; ++i) {
            interleaved[2 * i] = p.left[start + i];
            interleaved[2 * i + 1] = p.right[start + i];
        }
        ebur128_add_frames_float(st, interleaved.data(), static_cast<std::size_t>(n));
        ebur128_loudness_momentary(st, &ref.momentary);
        ebur128_loudness_shortterm(st, &ref.shortTerm);
        ref.momentaryMax = std::max(ref.momentaryMax, ref.momentary);
        ref.shortTermMax = std::max(ref.shortTermMax, ref.shortTerm);
    }
    ebur128_loudness_global(st, &ref.integrated);
    ebur128_loudness_range(st, &ref.range);
    ebur128_destroy(&st);
    return ref;
}

// libebur128 gives minus infinity where we give -300.
inline double floorAt300(double v) { return std::max(v, -300.0); }

} // namespace loudness_test
