#include "real_fft.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

const SineTables sineTables;

namespace {

// The routines below are written with 1-based indices; this view maps them onto a
// zero-based array, so no pointer before the first element is ever formed here.
struct OneBased {
    float* first;
    float& operator[](std::size_t i) const { return first[i - 1]; }
};

bool IsPowerOfTwo(unsigned n) { return n != 0 && (n & (n - 1)) == 0; }

void Four1(OneBased data, std::size_t nn, int isign) {
    // size_t: 2 * nn may exceed an unsigned count.
    const std::size_t n = 2 * nn;
    std::size_t j = 1;
    for (std::size_t i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        std::size_t m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    if (n < 4) return;

    const float* level = sineTables.GetTable(0, isign == 1 ? 1 : -1);
    std::size_t mmax = 2;
    while (n > mmax) {
        const std::size_t istep = 2 * mmax;
        double wtemp = level[0];
        const double wpi = level[1];
        const double wpr = -2.0 * wtemp * wtemp;
        double wr = 1.0;
        double wi = 0.0;
        for (std::size_t m = 1; m < mmax; m += 2) {
            for (std::size_t i = m; i <= n; i += istep) {
                const std::size_t k = i + mmax;
                const auto tempr = static_cast<float>(wr * data[k] - wi * data[k + 1]);
                const auto tempi = static_cast<float>(wr * data[k + 1] + wi * data[k]);
                data[k] = data[i] - tempr;
                data[k + 1] = data[i + 1] - tempi;
                data[i] += tempr;
                data[i + 1] += tempi;
            }
            wtemp = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        level += 2;
        mmax = istep;
    }
}

void Realft(OneBased data, std::size_t n, int isign) {
    double theta = std::numbers::pi / static_cast<double>(n >> 1);
    const float c1 = 0.5f;
    float c2;
    if (isign == 1) {
        c2 = -0.5f;
        Four1(data, n >> 1, 1);
    } else {
        c2 = 0.5f;
        theta = -theta;
    }
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    const std::size_t np3 = n + 3;
    for (std::size_t i = 2; i <= (n >> 2); ++i) {
        const std::size_t i1 = i + i - 1;
        const std::size_t i2 = 1 + i1;
        const std::size_t i3 = np3 - i2;
        const std::size_t i4 = 1 + i3;
        const float h1r = c1 * (data[i1] + data[i3]);
        const float h1i = c1 * (data[i2] - data[i4]);
        const float h2r = -c2 * (data[i2] + data[i4]);
        const float h2i = c2 * (data[i1] - data[i3]);
        data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        data[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        data[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        wtemp = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
    }
    const float h1r = data[1];
    if (isign == 1) {
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        Four1(data, n >> 1, -1);
    }
}

bool RealftChecked(float* first, unsigned n, int isign) {
    if (first == nullptr || n < 2 || !IsPowerOfTwo(n)) return false;
    Realft(OneBased{first}, n, isign);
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
    Four1(OneBased{data + 1}, nn, isign);
    return true;
}

bool realft(float* data, unsigned n, int isign) {
    return RealftChecked(data == nullptr ? nullptr : data + 1, n, isign);
}

bool realft2(float* data, unsigned n, int isign) { return RealftChecked(data, n, isign); }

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
