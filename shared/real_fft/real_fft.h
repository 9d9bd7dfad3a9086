// Radix-2 FFTs in place: a complex transform (four1) and a transform of real data packed
// into a complex transform of half the length (realft). No allocation, no state of their
// own; the per-stage sine values come from tables built when the module file is loaded.
//
// Index conventions follow the classic 1-based form: four1 and realft read data[1..N]
// (data points one element before the first value); realft2 takes a zero-based array.
//
// Sign convention: isign 1 computes H_k = sum_j h_j e^(+2 pi i jk/N); any other isign
// uses the negative exponent. No scaling in either direction.
//
// Domain: the length must be a power of two (four1: nn >= 1 complex points; realft:
// n >= 2 real values). A call outside it, or with a null pointer, is refused: the
// function returns false and touches nothing.
#pragma once

#include <array>
#include <vector>

#include "kernel_sets.h"

// [any thread] nn complex pairs (re, im) in data[1..2nn].
bool four1(float* data, unsigned nn, int isign);

// [any thread] isign 1: forward transform of the n real values data[1..n]. Output:
// data[1] = F_0, data[2] = F_(n/2) (both real), data[2k+1], data[2k+2] = Re, Im of F_k for
// k = 1 .. n/2-1. Any other isign: the inverse step, which returns the input times n/2.
bool realft(float* data, unsigned n, int isign);

// [any thread] realft on a zero-based array data[0..n-1].
bool realft2(float* data, unsigned n, int isign);

// The transforms run on one of the kernel sets, all giving the same bits. At load they
// take the widest set the processor runs, no wider than the one the environment variable
// WH_FFT_KERNELS names where it is set: plain is the path for a processor or a debugger
// that the wide instructions trouble, and lets a benchmark compare the sets. The avx set
// needs AVX.
inline constexpr const char* kFftKernelsVariable = "WH_FFT_KERNELS";

// [any thread] Whether this build has the set and the processor runs it (plain always).
bool fftKernelsAvailable(KernelSet set);
// [any thread] The set the transforms use.
KernelSet activeFftKernels();
// [any thread] The transforms use this set from their next call on (one already running
// ends on the set it began with); false, and nothing changes, where it is not available.
bool useFftKernels(KernelSet set);

// Sine values for the stages of four1: per direction s (+1, -1) and level k = 0..31 the
// pair sin(theta_k / 2), sin(theta_k) with theta_k = s pi / 2^k, the stage angle of the
// butterfly span 2^(k+1). Fixed storage, so building them at load cannot fail.
class SineTables {
public:
    static constexpr int kLevels = 32;
    using Table = std::array<float, 2 * kLevels>;

    SineTables() noexcept;

    static void InitTable(Table& table, int direction) noexcept;
    // The +1 table for direction 1, else the -1 table. The first argument is unused.
    const float* GetTable(int, int direction) const noexcept;

private:
    Table positive_{};
    Table negative_{};
};

extern const SineTables sineTables;

// Hann-windowed magnitude spectrum in decibels relative to a full-scale sine on the bin.
class WindowedFft {
public:
    // The periodic Hann window of n points; n <= 0 gives an empty window.
    explicit WindowedFft(int n);

    // [any thread] Reads n samples and fills out with n/2 levels in dB. For a window length that
    // the transform cannot take, or a null input, out is left empty.
    void ComputeMagnitudeSpectrum(const float* input, std::vector<float>& out) const;

private:
    std::vector<float> window_;
    int n_ = 0;
    float windowSum_ = 0.0f;
};
