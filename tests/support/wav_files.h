// 32-bit float WAV files for tests of programs that read and write audio
// files, through libsndfile (which the host library links on this platform).
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wh_test {

namespace wav_detail {
inline SNDFILE* openFloatWav(const std::string& path, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    return sf_open(path.c_str(), SFM_WRITE, &info);
}
} // namespace wav_detail

// Interleaved samples; false when the file could not be written.
inline bool writeFloatWav(const std::string& path, int rate, int channels,
                          const std::vector<float>& interleaved) {
    SNDFILE* file = wav_detail::openFloatWav(path, rate, channels);
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// A stereo file from its two channels (of equal length), interleaved a chunk at a
// time, so that a long programme is not held twice.
inline bool writeStereoFloatWav(const std::string& path, int rate, const std::vector<float>& left,
                                const std::vector<float>& right) {
    SNDFILE* file = wav_detail::openFloatWav(path, rate, 2);
    if (!file) return false;
    const size_t frames = std::min(left.size(), right.size());
    std::vector<float> chunk;
    bool written = true;
    for (size_t at = 0; at < frames && written; at += 65536) {
        const size_t n = std::min<size_t>(65536, frames - at);
        chunk.resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            chunk[2 * i] = left[at + i];
            chunk[2 * i + 1] = right[at + i];
        }
        written = sf_writef_float(file, chunk.data(), static_cast<sf_count_t>(n)) ==
                  static_cast<sf_count_t>(n);
    }
    return sf_close(file) == 0 && written;
}

// The interleaved samples of any file libsndfile reads; `info` says what it
// is. Empty when it cannot be read.
inline std::vector<float> readAudioSamples(const std::string& path, SF_INFO& info) {
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

} // namespace wh_test
