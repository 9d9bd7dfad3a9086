#include "audio_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "module_file.h"

namespace wh_host {

namespace {

struct Container {
    const char* extension;
    int major;
    int defaultSubtype;
};
constexpr Container CONTAINERS[] = {
    {"wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT},    {"w64", SF_FORMAT_W64, SF_FORMAT_FLOAT},
    {"aif", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},   {"aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT},
    {"au", SF_FORMAT_AU, SF_FORMAT_FLOAT},      {"caf", SF_FORMAT_CAF, SF_FORMAT_FLOAT},
    {"flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24}, {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
};

struct SampleFormat {
    const char* name;
    int subtype;
};
constexpr SampleFormat SAMPLE_FORMATS[] = {
    {"float", SF_FORMAT_FLOAT},  {"double", SF_FORMAT_DOUBLE}, {"pcm16", SF_FORMAT_PCM_16},
    {"pcm24", SF_FORMAT_PCM_24}, {"pcm32", SF_FORMAT_PCM_32},
};

std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

int formatFor(const std::string& path, const std::string& format, int channels, int rate) {
    const std::string extension = extensionOf(path);
    const Container* container = nullptr;
    for (const Container& c : CONTAINERS)
        if (extension == c.extension) container = &c;
    if (!container)
        throw HostError(EXIT_USAGE, "cannot tell the audio file type of " + path +
                                        " (use .wav, .flac, .aiff, .au, .caf, .w64 or .ogg)");
    int subtype = container->defaultSubtype;
    if (!format.empty()) {
        bool known = false;
        for (const SampleFormat& f : SAMPLE_FORMATS)
            if (format == f.name) {
                subtype = f.subtype;
                known = true;
            }
        if (!known)
            throw HostError(EXIT_USAGE, "unknown sample format " + format +
                                            " (use float, double, pcm16, pcm24 or pcm32)");
    }
    SF_INFO info{};
    info.channels = std::max(channels, 1);
    info.samplerate = std::max(rate, 1);
    info.format = container->major | subtype;
    if (!sf_format_check(&info))
        throw HostError(EXIT_USAGE, "an ." + extension + " file cannot hold " +
                                        (format.empty() ? std::string("this") : format) +
                                        " samples: " + path);
    return info.format;
}

} // namespace

void checkOutputFormat(const std::string& path, const std::string& format) {
    formatFor(path, format, 1, 48000);
}

AudioData readAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw HostError(EXIT_FILE, "cannot read audio file " + path + ": " + sf_strerror(nullptr));
    AudioData data;
    data.channels = info.channels;
    data.sampleRate = info.samplerate;
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 ||
        info.frames > (wh::int64{1} << 40) / std::max(info.channels, 1)) {
        sf_close(file);
        throw HostError(EXIT_FILE, "cannot read audio file " + path + ": unusable format");
    }
    data.samples.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, data.samples.data(), info.frames);
    sf_close(file);
    if (got < 0) throw HostError(EXIT_FILE, "cannot read audio file " + path);
    data.frames = got; // a file that ends early gives what it holds
    data.samples.resize(static_cast<size_t>(got * info.channels));
    return data;
}

AudioFileWriter::AudioFileWriter(const std::string& path, int channels, int sampleRate,
                                 const std::string& format)
    : path_(path) {
    const int sfFormat = formatFor(path, format, channels, sampleRate);
    temporary_ = path + ".part-" + std::to_string(std::random_device{}() & 0xffffff);
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = sfFormat;
    SNDFILE* file = sf_open(temporary_.c_str(), SFM_WRITE, &info);
    if (!file)
        throw HostError(EXIT_FILE, "cannot write audio file " + path + ": " + sf_strerror(nullptr));
    file_ = file;
}

AudioFileWriter::~AudioFileWriter() {
    if (!committed_) discard();
}

void AudioFileWriter::discard() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    std::remove(temporary_.c_str());
}

void AudioFileWriter::write(const float* interleaved, wh::int64 frames) {
    if (frames <= 0) return;
    if (sf_writef_float(static_cast<SNDFILE*>(file_), interleaved, frames) != frames)
        throw HostError(EXIT_FILE, "cannot write audio file " + path_ + ": " +
                                       sf_strerror(static_cast<SNDFILE*>(file_)));
}

void AudioFileWriter::commit() {
    const int closed = sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    if (closed != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        std::remove(temporary_.c_str());
        throw HostError(EXIT_FILE, "cannot write audio file " + path_);
    }
    committed_ = true;
}

} // namespace wh_host
