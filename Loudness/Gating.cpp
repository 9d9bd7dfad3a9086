/*
 * Gates block loudness for the integrated and range measurements. Each block's mean square first
 * passes the absolute gate in AbsoluteGatedMean, whose running mean sets the relative gate. It is
 * then entered into a GatingHistogram under its key in tenths of a LU. After each entry the gate's
 * result is recomputed from the histogram: integrated loudness from the energy of the keys at or
 * above the relative gate, and the range from the keys where the running counts reach 10% upward
 * and 5% downward. A shared table of per-key mean squares lets those sums skip a power function
 * per key.
 */
#include "Gating.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace loudness {

namespace {

// 10700 keys, one array slot each, with key k at index k - kLowestKey.
constexpr int kKeyCount = GatingHistogram::kHighestKey - GatingHistogram::kLowestKey + 1;

// 10^(k/100 + 0.0691): the mean square of a block whose key is k, one entry per key, so
// that the gate's sums cost no power function per key.
struct KeyEnergies {
    std::array<double, kKeyCount> values;
    KeyEnergies() {
        for (int i = 0; i < kKeyCount; ++i) {
            const int key = GatingHistogram::kLowestKey + i;
            values[i] = std::pow(10.0, key * 0.01 + 0.0691);
        }
    }
};

// The table is built on the first call; the histogram's constructor makes that call, so the table
// is built there rather than inside a first addBlock.
const KeyEnergies& keyEnergies() {
    static const KeyEnergies table;
    return table;
}

// The mean square of a block at -70 LUFS: 10^(-69.309 / 10).
constexpr double kAbsoluteGateDb = -69.309;

} // namespace

int histogramKey(double meanSquare) {
    // Example: a mean square of 0.01 gives -206.91, which becomes -207, i.e. -20.7 LUFS. Adding or
    // subtracting 0.5 and then truncating rounds half away from zero.
    double x = 100.0 * std::log10(meanSquare) - 6.91;
    x = x > 0.0 ? x + 0.5 : x - 0.5;
    // Clamp before the conversion: a NaN or a value out of range must not reach the cast.
    if (!(x > GatingHistogram::kLowestKey)) return GatingHistogram::kLowestKey;
    if (x > GatingHistogram::kHighestKey) return GatingHistogram::kHighestKey;
    return static_cast<int>(x);
}

bool passesAbsoluteGate(double meanSquare) {
    // A mean square of -69.309 dB is -70 LUFS after the -0.691 offset. A zero mean square gives
    // -inf and a NaN fails isfinite, so neither passes.
    return std::isfinite(meanSquare) && 10.0 * std::log10(meanSquare) > kAbsoluteGateDb;
}

int gateStartKey(double gate) {
    // Example: a gate of -30.25 LUFS gives -302.5, truncated to -302, so the keys from -30.2 LUFS
    // upward are summed.
    const double tenths = gate * 10.0;
    if (!(tenths > GatingHistogram::kLowestKey)) return GatingHistogram::kLowestKey;
    if (tenths > GatingHistogram::kHighestKey) return GatingHistogram::kHighestKey;
    return static_cast<int>(tenths); // toward zero
}

GatingHistogram::GatingHistogram() : counts_(kKeyCount, 0) { keyEnergies(); }

void GatingHistogram::clear() {
    // Only the span between the smallest and largest keys seen can hold counts, so only it is
    // zeroed. An empty histogram has smallest above largest and is skipped.
    if (entries_ != 0) {
        std::fill(counts_.begin() + (smallest_ - kLowestKey),
                  counts_.begin() + (largest_ - kLowestKey) + 1, 0);
    }
    entries_ = 0;
    smallest_ = kHighestKey;
    largest_ = kLowestKey;
}

void GatingHistogram::add(int key) {
    // An out-of-range key is counted at the nearest end rather than indexing outside the array.
    key = std::clamp(key, kLowestKey, kHighestKey);
    ++counts_[key - kLowestKey];
    ++entries_;
    smallest_ = std::min(smallest_, key);
    largest_ = std::max(largest_, key);
}

GatingHistogram::Sum GatingHistogram::sumFrom(int from) const {
    const auto& energies = keyEnergies().values;
    Sum sum{0, 0.0};
    // Ascending keys, as an ordered map would visit them; empty keys add exactly nothing.
    for (int k = std::max(from, smallest_); k <= largest_; ++k) {
        const std::int32_t n = counts_[k - kLowestKey];
        if (n == 0) continue;
        sum.blocks += n;
        sum.energy += n * energies[k - kLowestKey];
    }
    return sum;
}

std::int64_t GatingHistogram::blocksFrom(int from) const {
    std::int64_t blocks = 0;
    for (int k = std::max(from, smallest_); k <= largest_; ++k) blocks += counts_[k - kLowestKey];
    return blocks;
}

int GatingHistogram::keyUpwardsReaching(int from, double target) const {
    std::int64_t running = 0;
    int k = std::max(from, smallest_);
    // The loop stops before largest_; a target not reached by then yields the largest key.
    for (; k < largest_; ++k) {
        const std::int32_t n = counts_[k - kLowestKey];
        if (n == 0) continue;
        running += n;
        if (running >= target) return k;
    }
    return largest_;
}

int GatingHistogram::keyDownwardsReaching(double target) const {
    std::int64_t running = 0;
    int k = largest_;
    // The loop stops above smallest_; a target not reached by then yields the smallest key.
    for (; k > smallest_; --k) {
        const std::int32_t n = counts_[k - kLowestKey];
        if (n == 0) continue;
        running += n;
        if (running >= target) return k;
    }
    return smallest_;
}

void AbsoluteGatedMean::reset() {
    count_ = 0;
    sum_ = 0.0;
    relativeGate_ = -70.0;
}

bool AbsoluteGatedMean::add(double meanSquare) {
    if (!passesAbsoluteGate(meanSquare)) return false;
    ++count_;
    sum_ += meanSquare;
    // With gateBelowMean 10.691 the gate lies 10 LU below the mean loudness, because 10
    // log10(mean) is that loudness plus 0.691.
    relativeGate_ = 10.0 * std::log10(sum_ / static_cast<double>(count_)) - gateBelowMean_;
    return true;
}

IntegratedGate::IntegratedGate() : mean_(10.691) {}

void IntegratedGate::reset() {
    mean_.reset();
    histogram_.clear();
    integrated_ = -300.0f;
}

void IntegratedGate::addBlock(double meanSquare) {
    // Blocks at or below -70 LUFS never count, whatever the relative gate.
    if (!mean_.add(meanSquare)) return;
    histogram_.add(histogramKey(meanSquare));
    const double gate = mean_.relativeGate();
    // When the gate is at or above the loudest key's loudness, no block would be summed, so the
    // previous result stays.
    if (!(gate < histogram_.largestKey() * 0.1)) return;
    const GatingHistogram::Sum sum = histogram_.sumFrom(gateStartKey(gate));
    integrated_ = sum.blocks >= 1
                      ? static_cast<float>(10.0 * std::log10(sum.energy / sum.blocks) - 0.691)
                      : -300.0f;
}

// 20.691 puts the range's relative gate 20 LU below the mean short-term loudness.
RangeGate::RangeGate() : mean_(20.691) {}

void RangeGate::reset() {
    mean_.reset();
    histogram_.clear();
    low_ = -300.0f;
    high_ = -300.0f;
}

void RangeGate::addBlock(double meanSquare) {
    if (!mean_.add(meanSquare)) return;
    histogram_.add(histogramKey(meanSquare));
    const double gate = mean_.relativeGate();
    if (!(gate < histogram_.largestKey() * 0.1)) return;
    const int from = gateStartKey(gate);
    const double blocks = static_cast<double>(histogram_.blocksFrom(from));
    // Example: 200 gated blocks give targets of 20 blocks upward and 10 downward; the keys found
    // are scaled back to LUFS by 0.1.
    low_ = static_cast<float>(histogram_.keyUpwardsReaching(from, blocks * 0.1) * 0.1);
    high_ = static_cast<float>(histogram_.keyDownwardsReaching(blocks * 0.05) * 0.1);
}

} // namespace loudness
