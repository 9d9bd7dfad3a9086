#pragma once
// Gating of the loudness meter: the histograms of gating-block loudness and the two gates built
// on them (integrated loudness, and the loudness range as the 10th and 95th percentiles of the
// gated short-term loudness).

#include <cstdint>
#include <vector>

namespace loudness {

// A loudness in tenths of a LU, rounded half away from zero, for a mean square `meanSquare`
// (L = 10 log10(P) - 0.691); clamped to the histogram's keys.
int histogramKey(double meanSquare);

// True for a block above the absolute gate of -70 LUFS (and with a finite mean square).
bool passesAbsoluteGate(double meanSquare);

// Counts per key, in one array allocated at construction so that entering a block never
// allocates. Keys below -700 never occur (only blocks above -70 LUFS are entered); the top key
// lies far above what a block of finite float samples can reach.
class GatingHistogram {
public:
    static constexpr int kLowestKey = -700;
    static constexpr int kHighestKey = 9999;

    GatingHistogram();

    void clear();
    void add(int key);
    bool empty() const { return entries_ == 0; }
    int largestKey() const { return largest_; }
    int count(int key) const {
        return key < kLowestKey || key > kHighestKey ? 0 : counts_[key - kLowestKey];
    }

    // Over the keys k >= from: the number of blocks and the sum of count_k * 10^(k/100 + 0.0691).
    struct Sum {
        std::int64_t blocks;
        double energy;
    };
    Sum sumFrom(int from) const;
    std::int64_t blocksFrom(int from) const;
    // The first key, walking up from `from`, at which the running count reaches `target`.
    int keyUpwardsReaching(int from, double target) const;
    // The first key, walking down from the largest, at which the running count reaches `target`.
    int keyDownwardsReaching(double target) const;

private:
    std::vector<std::int32_t> counts_;
    std::int64_t entries_ = 0;
    int smallest_ = kHighestKey;
    int largest_ = kLowestKey;
};

// The gated mean of the blocks above -70 LUFS, for the relative gate.
class AbsoluteGatedMean {
public:
    explicit AbsoluteGatedMean(double gateBelowMean) : gateBelowMean_(gateBelowMean) {}
    void reset();
    // Enters a block above the absolute gate; false (and nothing changes) otherwise.
    bool add(double meanSquare);
    // In LUFS: the gated mean less the gate's distance; -70 before any block.
    double relativeGate() const { return relativeGate_; }

private:
    double gateBelowMean_;
    std::int64_t count_ = 0;
    double sum_ = 0.0;
    double relativeGate_ = -70.0;
};

// Integrated loudness over the 400 ms gating blocks.
class IntegratedGate {
public:
    IntegratedGate();
    void reset();
    // [audio] A complete gating block, by its channel-weighted mean square.
    void addBlock(double meanSquare);
    float integrated() const { return integrated_; }
    const GatingHistogram& histogram() const { return histogram_; }

private:
    AbsoluteGatedMean mean_;
    GatingHistogram histogram_;
    float integrated_ = -300.0f;
};

// Loudness range over the 3 s short-term blocks.
class RangeGate {
public:
    RangeGate();
    void reset();
    // [audio] A complete short-term block, by its channel-weighted mean square.
    void addBlock(double meanSquare);
    float low() const { return low_; }
    float high() const { return high_; }
    const GatingHistogram& histogram() const { return histogram_; }

private:
    AbsoluteGatedMean mean_;
    GatingHistogram histogram_;
    float low_ = -300.0f;
    float high_ = -300.0f;
};

// The key at which a relative gate of `gate` LUFS starts: its tenths, truncated toward zero.
int gateStartKey(double gate);

} // namespace loudness
