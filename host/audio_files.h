// Audio files through libsndfile: files read as float samples, whole or part
// by part, and a writer (through OutputFile) that leaves no partial file
// behind when it does not finish. Each call goes to the file as it is: a
// caller with small blocks gathers them into parts of about IO_CHUNK_BYTES,
// so that they do not cost a system call each (and the samples are copied
// once, into the caller's part).
#pragma once

#include <algorithm>
#include <memory>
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

// The highest sample rate the host runs at or reads.
inline constexpr wh::int64 MAX_SAMPLE_RATE = 10'000'000;

// The bytes of float samples worth one call into a file.
inline constexpr size_t IO_CHUNK_BYTES = 256 * 1024;
// At least one frame, however many channels.
inline wh::int64 chunkFrames(int channels) {
    return std::max<wh::int64>(
        1, static_cast<wh::int64>(IO_CHUNK_BYTES / sizeof(float)) / std::max(channels, 1));
}

// Reads a file block by block, as float samples.
class AudioFileReader {
public:
    // Throws HostError(EXIT_FILE) naming the file and, in the user's terms,
    // what is wrong with it.
    explicit AudioFileReader(const std::string& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // As the header gives it; a file that ends early reads fewer.
    wh::int64 frames() const { return frames_; }
    const std::string& path() const { return path_; }

    // Up to `frames` frames, interleaved; answers the frames read, fewer only
    // at the end. Throws HostError(EXIT_FILE) when the file cannot be read.
    wh::int64 read(float* interleaved, wh::int64 frames);

private:
    std::string path_;
    void* file_ = nullptr; // the platform's reader
    int channels_ = 0;
    int sampleRate_ = 0;
    wh::int64 frames_ = 0;
};

// A whole file. Throws HostError(EXIT_FILE) naming the file.
AudioData readAudioFile(const std::string& path);

class OutputFile;

// Writes `path` through an OutputFile: after commit() the file is whole, and
// it is at its name once the command has succeeded (see stop.h).
// Integer samples (pcm16, pcm24, pcm32, and FLAC) clip at full scale; commit()
// warns on standard error how many samples were clipped.
class AudioFileWriter {
public:
    // `format`: empty (by the extension: 32-bit float where the container
    // takes it), or float, double, pcm16, pcm24, pcm32. Throws
    // HostError(EXIT_USAGE) for a format the container cannot take and
    // HostError(EXIT_FILE) when the file cannot be made. `plannedFrames`
    // (when known) lets a .wav file that would pass the 4 GiB limit of its
    // sizes be written as RF64; a container that has no such form refuses
    // it with HostError(EXIT_USAGE) before anything is written.
    AudioFileWriter(const std::string& path, int channels, int sampleRate,
                    const std::string& format, wh::int64 plannedFrames = 0);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Both throw HostError(EXIT_FILE) naming the file and the cause; a
    // failure to write may show only at a later write or at commit().
    void write(const float* interleaved, wh::int64 frames);
    void commit();

private:
    void discard();
    void writeToFile(const float* interleaved, wh::int64 frames);

    std::string path_;
    std::unique_ptr<OutputFile> output_;
    void* file_ = nullptr; // the platform's writer
    int channels_ = 0;
    bool integer_ = false;  // samples beyond full scale clip
    wh::int64 clipped_ = 0; // samples that did
    bool committed_ = false;
};

// Samples beyond full scale (-1 to +1); NaN is not one.
inline wh::int64 samplesBeyondFullScale(const float* samples, size_t count) {
    wh::int64 beyond = 0;
    for (size_t i = 0; i < count; ++i) beyond += samples[i] > 1.0f || samples[i] < -1.0f;
    return beyond;
}

inline void AudioFileWriter::write(const float* interleaved, wh::int64 frames) {
    if (frames <= 0) return;
    if (integer_)
        clipped_ += samplesBeyondFullScale(interleaved, static_cast<size_t>(frames) * channels_);
    writeToFile(interleaved, frames);
}

// The warning for `clipped` samples of `path`; empty for none.
inline std::string clippedWarning(const std::string& path, wh::int64 clipped) {
    if (clipped == 0) return "";
    return "wh-host: warning: " + std::to_string(clipped) + " sample" + (clipped == 1 ? "" : "s") +
           " above full scale clipped in " + path + "\n";
}

// Checks that `format` names a sample format and the extension of `path` a
// container that takes it at this rate; throws HostError(EXIT_USAGE)
// otherwise.
void checkOutputFormat(const std::string& path, const std::string& format, int sampleRate = 48000);

} // namespace wh_host
