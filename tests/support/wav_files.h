// 32-bit float WAV files for tests of programs that read and write audio
// files, through libsndfile (which the host library links on this platform).
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace wh_test {

// Interleaved samples; false when the file could not be written.
inline bool writeFloatWav(const std::string& path, int rate, int channels,
                          const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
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
