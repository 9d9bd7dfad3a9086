// Audio files through libsndfile: whole files read as float samples, and a
// writer that leaves no partial file behind when it does not finish.
#pragma once

#include <string>
#include <vector>

#include "mp_sdk_common.h"

namespace wh_host {

struct AudioData {
    int channels = 0;
    int sampleRate = 0;
    wh::int64 frames = 0;
    std::vector<float> samples; // interleaved

    float sample(wh::int64 frame, int channel) const {
        return samples[static_cast<size_t>(frame * channels + channel)];
    }
};

// Throws HostError(EXIT_FILE) naming the file.
AudioData readAudioFile(const std::string& path);

// Writes into a temporary file beside `path`, which commit() renames to
// `path`; destroyed without commit, it removes the temporary file.
class AudioFileWriter {
public:
    // `format`: empty (by the extension: 32-bit float where the container
    // takes it), or float, double, pcm16, pcm24, pcm32. Throws
    // HostError(EXIT_USAGE) for a format the container cannot take and
    // HostError(EXIT_FILE) when the file cannot be made.
    AudioFileWriter(const std::string& path, int channels, int sampleRate,
                    const std::string& format);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    void write(const float* interleaved, wh::int64 frames);
    void commit();

private:
    void discard();

    std::string path_;
    std::string temporary_;
    void* file_ = nullptr; // SNDFILE*
    bool committed_ = false;
};

// Checks that `format` names a sample format and the extension of `path` a
// container that takes it; throws HostError(EXIT_USAGE) otherwise.
void checkOutputFormat(const std::string& path, const std::string& format);

} // namespace wh_host
