#include "real_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(WH_WIDE_KERNELS)
#include <immintrin.h>
#endif

const SineTables sineTables;

namespace {

// The routines below are written with 1-based indices; this view maps them onto a
// zero-based array, so no pointer before the first element is ever formed here.
struct OneBased {
    float* first;
    float& operator[](std::size_t i) const { return first[i - 1]; }
};

bool IsPowerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

struct Twiddle {
    double wr;
    double wi;
};

// The trigonometric recurrence that steps the running twiddle by one rotation; every
// twiddle of both transforms comes from it, in this order of operations.
inline void Advance(double& wr, double& wi, double wpr, double wpi) {
    const double wtemp = wr;
    wr = wr * wpr - wi * wpi + wr;
    wi = wi * wpr + wtemp * wpi + wi;
}

// The rotation of four1's stage of span 2^(k+1), from level k of a sine table.
void StageRotation(const float* level, double& wpr, double& wpi) {
    const double wtemp = level[0];
    wpr = -2.0 * wtemp * wtemp;
    wpi = level[1];
}

// The rotation of realft's loop for n values.
void RealRotation(std::size_t n, int isign, double& wpr, double& wpi) {
    double theta = std::numbers::pi / static_cast<double>(n >> 1);
    if (isign != 1) theta = -theta;
    const double wtemp = std::sin(0.5 * theta);
    wpr = -2.0 * wtemp * wtemp;
    wpi = std::sin(theta);
}

// Calls swap(k, r) for every pair of complex points that the bit-reversal reordering of
// nn points exchanges, in the order of the classic loop.
template <class Swap>
void ForEachReversalSwap(std::size_t nn, Swap swap) {
    const std::size_t n = 2 * nn;
    std::size_t j = 1;
    for (std::size_t i = 1; i < n; i += 2) {
        if (j > i) swap((i - 1) / 2, (j - 1) / 2);
        std::size_t m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
}

// The recurrence is a chain of dependent multiplications that costs more than the
// butterflies it feeds, and its values depend only on the stage (or the real length)
// and the direction; the reordering's branches follow no pattern a processor can
// predict, and its swaps depend only on the length. So, up to the lengths the spectrum
// analyser and its neighbours use, both are run once at load, in fixed storage, and
// read back unchanged. Longer transforms compute them as they go.
constexpr std::size_t kCachedSpan = std::size_t{1} << 13; // four1 up to this many points
constexpr std::size_t kCachedReal = std::size_t{1} << 14; // realft up to this many values

// Between the first and the last stage, the wide four1 keeps eight points as a block of
// their eight real parts, then their eight imaginary parts, in the place of the eight
// (re, im) pairs; lane j of a block holds point kBlockLane[j] of the eight (the order
// that the unpacking of two registers of four pairs gives).
constexpr std::size_t kBlockLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};

struct ReversalSwap {
    std::uint16_t k;
    std::uint16_t r;
};

class TransformTables {
public:
    TransformTables() noexcept {
        // nn points keep their swaps (fewer than nn/2) from [nn/2] on.
        for (std::size_t nn = 1, bits = 0; nn <= kCachedSpan; nn *= 2, ++bits) {
            std::size_t count = 0;
            ForEachReversalSwap(nn, [&](std::size_t k, std::size_t r) {
                swaps_[nn / 2 + count++] = {static_cast<std::uint16_t>(k),
                                            static_cast<std::uint16_t>(r)};
            });
            swapCount_[bits] = count;
        }
        for (int d = 0; d < 2; ++d) {
            const int direction = d == 0 ? 1 : -1;
            const float* level = sineTables.GetTable(0, direction);
            // Span mmax keeps its mmax/2 twiddles at [mmax/2, mmax).
            for (std::size_t mmax = 2; mmax <= kCachedSpan; mmax *= 2, level += 2) {
                double wpr, wpi, wr = 1.0, wi = 0.0;
                StageRotation(level, wpr, wpi);
                for (std::size_t t = 0; t < mmax / 2; ++t) {
                    stage_[d][mmax / 2 + t] = {wr, wi};
                    Advance(wr, wi, wpr, wpi);
                }
                // The same twiddles part by part, each eight in the lane order of a block.
                for (std::size_t t = 0; mmax >= 16 && t < mmax / 2; ++t) {
                    const std::size_t at = mmax / 2 + (t & ~std::size_t{7});
                    stageRe_[d][at + kBlockLane[t & 7]] = stage_[d][at + (t & 7)].wr;
                    stageIm_[d][at + kBlockLane[t & 7]] = stage_[d][at + (t & 7)].wi;
                }
            }
            // Length n keeps the twiddles of i = 2 .. n/4 at [n/4, n/2 - 1).
            for (std::size_t n = 8; n <= kCachedReal; n *= 2) {
                double wpr, wpi;
                RealRotation(n, direction, wpr, wpi);
                double wr = 1.0 + wpr, wi = wpi;
                for (std::size_t i = 2; i <= n / 4; ++i) {
                    real_[d][n / 4 + i - 2] = {wr, wi};
                    Advance(wr, wi, wpr, wpi);
                }
            }
        }
    }

    // The swaps of the reordering of nn points (a power of two), or null when not kept.
    const ReversalSwap* Swaps(std::size_t nn, std::size_t& count) const {
        if (nn > kCachedSpan) return nullptr;
        count = swapCount_[std::countr_zero(nn)];
        return &swaps_[nn / 2];
    }
    // The twiddles of four1's stage of span mmax, or null when it is not kept.
    const Twiddle* Stage(std::size_t mmax, int isign) const {
        return mmax <= kCachedSpan ? &stage_[isign == 1 ? 0 : 1][mmax / 2] : nullptr;
    }
    // The same (mmax >= 16, within the cache) as real and imaginary parts in the lane
    // order of a block.
    const double* StageRe(std::size_t mmax, int isign) const {
        return &stageRe_[isign == 1 ? 0 : 1][mmax / 2];
    }
    const double* StageIm(std::size_t mmax, int isign) const {
        return &stageIm_[isign == 1 ? 0 : 1][mmax / 2];
    }
    // The twiddles of realft's loop for n values (i = 2 first), or null.
    const Twiddle* Real(std::size_t n, int isign) const {
        return n <= kCachedReal ? &real_[isign == 1 ? 0 : 1][n / 4] : nullptr;
    }

private:
    ReversalSwap swaps_[kCachedSpan];
    std::size_t swapCount_[std::countr_zero(kCachedSpan) + 1];
    Twiddle stage_[2][kCachedSpan];
    double stageRe_[2][kCachedSpan];
    double stageIm_[2][kCachedSpan];
    Twiddle real_[2][kCachedReal / 2];
};

// Built after sineTables, which it reads: same source, later definition.
const TransformTables transformTables;

// One butterfly, in the order of operations that fixes its float result: the twiddle
// product in double, rounded to float, then the float sum and difference.
inline void Butterfly(float* di, float* dj, const Twiddle& w) {
    const auto tempr = static_cast<float>(w.wr * dj[0] - w.wi * dj[1]);
    const auto tempi = static_cast<float>(w.wr * dj[1] + w.wi * dj[0]);
    dj[0] = di[0] - tempr;
    dj[1] = di[1] - tempi;
    di[0] += tempr;
    di[1] += tempi;
}

#if defined(__SSE2__) || defined(_M_X64)
// Two neighbouring butterflies at once, bit for bit the same as two calls of Butterfly:
// the same IEEE operations per lane (a - b computed as a + (-b), which is exact).
inline __m128d TwiddleProduct(const Twiddle& w, __m128d x) { // x = re im
    const __m128d negateLow = _mm_set_pd(0.0, -0.0);
    const __m128d crossed = _mm_shuffle_pd(x, x, 1);
    return _mm_add_pd(_mm_mul_pd(_mm_set1_pd(w.wr), x),
                      _mm_xor_pd(_mm_mul_pd(_mm_set1_pd(w.wi), crossed), negateLow));
}

inline void Butterfly2(float* di, float* dj, const Twiddle* w) {
    const __m128 xj = _mm_loadu_ps(dj); // re0 im0 re1 im1
    const __m128d t0 = TwiddleProduct(w[0], _mm_cvtps_pd(xj));
    const __m128d t1 = TwiddleProduct(w[1], _mm_cvtps_pd(_mm_movehl_ps(xj, xj)));
    const __m128 temp = _mm_movelh_ps(_mm_cvtpd_ps(t0), _mm_cvtpd_ps(t1));
    const __m128 xi = _mm_loadu_ps(di);
    _mm_storeu_ps(dj, _mm_sub_ps(xi, temp));
    _mm_storeu_ps(di, _mm_add_ps(xi, temp));
}
#else
inline void Butterfly2(float* di, float* dj, const Twiddle* w) {
    Butterfly(di, dj, w[0]);
    Butterfly(di + 2, dj + 2, w[1]);
}
#endif

// The butterflies of twiddles first .. first+count-1 of the stage of span mmax, over
// every block of the stage. Each butterfly is touched once per stage, so any visiting
// order gives the same result as the plain loop over m and then i.
void ApplyStage(float* data, std::size_t n, std::size_t mmax, const Twiddle* w, std::size_t first,
                std::size_t count) {
    for (std::size_t block = 0; block < n; block += 2 * mmax) {
        float* di = data + block + 2 * first;
        float* dj = di + mmax;
        std::size_t t = 0;
        for (; t + 1 < count; t += 2) Butterfly2(di + 2 * t, dj + 2 * t, w + t);
        if (t < count) Butterfly(di + 2 * t, dj + 2 * t, w[t]);
    }
}

// One step i (2 .. n/4) of realft's loop, which pairs F_k with F_(n/2-k).
inline void RealStep(OneBased data, std::size_t n, std::size_t i, double wr, double wi, float c1,
                     float c2) {
    const std::size_t i1 = i + i - 1;
    const std::size_t i2 = 1 + i1;
    const std::size_t i3 = n + 3 - i2;
    const std::size_t i4 = 1 + i3;
    const float h1r = c1 * (data[i1] + data[i3]);
    const float h1i = c1 * (data[i2] - data[i4]);
    const float h2r = -c2 * (data[i2] + data[i4]);
    const float h2i = c2 * (data[i1] - data[i3]);
    data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
    data[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
    data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
    data[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
}

// realft's loop with its twiddles given, w[0] for i = 2.
void RealPass(float* data, std::size_t n, const Twiddle* w, float c1, float c2) {
    for (std::size_t i = 2; i <= n / 4; ++i)
        RealStep(OneBased{data}, n, i, w[i - 2].wr, w[i - 2].wi, c1, c2);
}

using RealPassFunction = void (*)(float*, std::size_t, const Twiddle*, float, float);

using StageFunction = void (*)(float*, std::size_t, std::size_t, const Twiddle*, std::size_t,
                               std::size_t);

#if defined(WH_WIDE_KERNELS)
inline std::size_t ReverseBits(std::size_t x, int bits) {
    std::size_t r = 0;
    for (int b = 0; b < bits; ++b, x >>= 1) r = (r << 1) | (x & 1);
    return r;
}

// The butterflies several at a time on wider registers, for processors that have them.
namespace avx {
#define WH_TARGET "avx"
#define WH_WIDE512 0
#include "real_fft_wide.inc"
#undef WH_WIDE512
#undef WH_TARGET
} // namespace avx

namespace avx512 {
#define WH_TARGET "avx512f"
#define WH_WIDE512 1
#include "real_fft_wide.inc"
#undef WH_WIDE512
#undef WH_TARGET
} // namespace avx512
#endif

// A set of kernels; null four1: stage by stage.
struct Kernels {
    StageFunction stage;
    RealPassFunction real;
    void (*four1)(float* data, std::size_t nn, int isign);
};

constexpr Kernels kPlainKernels = {ApplyStage, RealPass, nullptr};
#if defined(WH_WIDE_KERNELS)
constexpr Kernels kAvxKernels = {avx::ApplyStage, avx::RealPassWide, avx::Four1Wide};
constexpr Kernels kAvx512Kernels = {avx512::ApplyStage, avx512::RealPassWide, avx512::Four1Wide};
#endif

constinit KernelChoice<Kernels> choice({{
    {&kPlainKernels, CpuFeature::none},
#if defined(WH_WIDE_KERNELS)
    {&kAvxKernels, CpuFeature::avx},
    {&kAvx512Kernels, CpuFeature::avx512f},
#else
    {nullptr, CpuFeature::none},
    {nullptr, CpuFeature::none},
#endif
}});

const bool chosen = choice.chooseAtLoad(kFftKernelsVariable);

// Swaps two (re, im) pairs as 8-byte words.
inline void SwapPairs(float* a, float* b) {
    std::uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    std::memcpy(a, &y, sizeof y);
    std::memcpy(b, &x, sizeof x);
}

// data points at the first value (zero-based); nn complex points.
void Four1(const Kernels& kernels, float* data, std::size_t nn, int isign) {
    if (kernels.four1 && nn >= 64 && nn <= kCachedSpan) {
        kernels.four1(data, nn, isign);
        return;
    }
    // size_t: 2 * nn may exceed an unsigned count.
    const std::size_t n = 2 * nn;
    std::size_t swaps;
    if (const ReversalSwap* swap = transformTables.Swaps(nn, swaps)) {
        for (std::size_t s = 0; s < swaps; ++s)
            SwapPairs(data + 2 * swap[s].k, data + 2 * swap[s].r);
    } else {
        ForEachReversalSwap(
            nn, [data](std::size_t k, std::size_t r) { SwapPairs(data + 2 * k, data + 2 * r); });
    }
    if (n < 4) return;

    const float* level = sineTables.GetTable(0, isign == 1 ? 1 : -1);
    for (std::size_t mmax = 2; n > mmax; mmax *= 2, level += 2) {
        if (const Twiddle* w = transformTables.Stage(mmax, isign)) {
            kernels.stage(data, n, mmax, w, 0, mmax / 2);
            continue;
        }
        // Beyond the cache: the recurrence in chunks, each applied to every block.
        constexpr std::size_t kChunk = 64;
        Twiddle chunk[kChunk];
        double wpr, wpi, wr = 1.0, wi = 0.0;
        StageRotation(level, wpr, wpi);
        for (std::size_t first = 0; first < mmax / 2; first += kChunk) {
            const std::size_t count = std::min(kChunk, mmax / 2 - first);
            for (std::size_t t = 0; t < count; ++t) {
                chunk[t] = {wr, wi};
                Advance(wr, wi, wpr, wpi);
            }
            kernels.stage(data, n, mmax, chunk, first, count);
        }
    }
}

void Realft(const Kernels& kernels, OneBased data, std::size_t n, int isign) {
    const float c1 = 0.5f;
    const float c2 = isign == 1 ? -0.5f : 0.5f;
    if (isign == 1) Four1(kernels, data.first, n >> 1, 1);

    if (const Twiddle* w = transformTables.Real(n, isign)) {
        kernels.real(data.first, n, w, c1, c2);
    } else {
        double wpr, wpi;
        RealRotation(n, isign, wpr, wpi);
        double wr = 1.0 + wpr, wi = wpi;
        for (std::size_t i = 2; i <= (n >> 2); ++i) {
            RealStep(data, n, i, wr, wi, c1, c2);
            Advance(wr, wi, wpr, wpi);
        }
    }

    const float h1r = data[1];
    if (isign == 1) {
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        Four1(kernels, data.first, n >> 1, -1);
    }
}

bool RealftChecked(float* first, unsigned n, int isign) {
    if (first == nullptr || n < 2 || !IsPowerOfTwo(n)) return false;
    Realft(choice.kernels(), OneBased{first}, n, isign);
    return true;
}

// Fast base-2 logarithm on the bits of a float: exponent plus a quadratic in the mantissa.
float FastLog2(float p) {
    const auto bits = std::bit_cast<std::uint32_t>(p);
    const auto exponent = static_cast<int>((bits >> 23) & 0xFFu);
    const float c = std::bit_cast<float>((bits & 0x807FFFFFu) | 0x3F800000u);
    return static_cast<float>(exponent - 128) + ((-c / 3.0f + 2.0f) * c - 2.0f / 3.0f);
}

} // namespace

bool four1(float* data, unsigned nn, int isign) {
    if (data == nullptr || !IsPowerOfTwo(nn)) return false;
    Four1(choice.kernels(), data + 1, nn, isign);
    return true;
}

bool realft(float* data, unsigned n, int isign) {
    return RealftChecked(data == nullptr ? nullptr : data + 1, n, isign);
}

bool realft2(float* data, unsigned n, int isign) { return RealftChecked(data, n, isign); }

bool fftKernelsAvailable(KernelSet set) { return choice.of(set) != nullptr; }

KernelSet activeFftKernels() { return choice.active(); }

bool useFftKernels(KernelSet set) { return choice.use(set); }

SineTables::SineTables() noexcept {
    InitTable(positive_, 1);
    InitTable(negative_, -1);
}

void SineTables::InitTable(Table& table, int direction) noexcept {
    const double s = direction == 1 ? 1.0 : -1.0;
    for (int k = 0; k < kLevels; ++k) {
        const double theta = s * std::ldexp(std::numbers::pi, -k);
        table[2 * k] = static_cast<float>(std::sin(0.5 * theta));
        table[2 * k + 1] = static_cast<float>(std::sin(theta));
    }
}

const float* SineTables::GetTable(int, int direction) const noexcept {
    return direction == 1 ? positive_.data() : negative_.data();
}

WindowedFft::WindowedFft(int n) {
    if (n <= 0) return;
    n_ = n;
    window_.resize(static_cast<std::size_t>(n));
    const float step = 6.2831855f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        window_[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * step);
        windowSum_ += window_[i];
    }
}

void WindowedFft::ComputeMagnitudeSpectrum(const float* input, std::vector<float>& out) const {
    out.clear();
    if (input == nullptr || n_ < 2 || !IsPowerOfTwo(static_cast<unsigned>(n_))) return;
    std::vector<float> t(window_.size());
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = input[i] * window_[i];
    realft2(t.data(), static_cast<unsigned>(n_), 1);
    out.resize(static_cast<std::size_t>(n_ / 2));
    t[1] = 0.0f; // F_(n/2) is not shown
    t[0] *= 0.5f;
    const float g = std::log10(0.5f * windowSum_);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float p = t[2 * k] * t[2 * k] + t[2 * k + 1] * t[2 * k + 1];
        out[k] = 3.0103f * FastLog2(p) - 20.0f * g;
    }
}
