/*
 * Picks a libsndfile container and sample type from a path's extension and an optional format
 * name, reads audio files as interleaved floats, and writes them through an OutputFile. formatFor
 * is the one check shared by checkOutputFormat and the writer's constructor, so a bad extension,
 * format or rate is refused as a usage error before any output is created. The reader validates
 * the header once in its constructor and then hands out frames; readAudioFile reads a whole file
 * with a single read. The writer keeps its file only after commit(); without it, the destructor
 * drops both the libsndfile handle and the OutputFile.
 */
#include "audio_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "module_file.h"
#include "output_file.h"

namespace wh_host {

namespace {

// One output container: the extension that selects it, libsndfile's major format, the subtype used
// when no format is named, and whether its header sizes are 32-bit, which decides how a large run
// is handled.
struct Container {
    const char* extension;
    int major;
    int defaultSubtype;
    bool sizesOf32Bits; // its header cannot count past 4 GiB
};
// Matched exactly against the lower-cased extension, so aif and aiff both give AIFF; FLAC defaults
// to 24-bit PCM and Ogg to Vorbis rather than float.
constexpr Container CONTAINERS[] = {
    {"wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT, true},
    {"w64", SF_FORMAT_W64, SF_FORMAT_FLOAT, false},
    {"aif", SF_FORMAT_AIFF, SF_FORMAT_FLOAT, true},
    {"aiff", SF_FORMAT_AIFF, SF_FORMAT_FLOAT, true},
    {"au", SF_FORMAT_AU, SF_FORMAT_FLOAT, true},
    {"caf", SF_FORMAT_CAF, SF_FORMAT_FLOAT, false},
    {"flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24, false},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, false},
};

struct SampleFormat {
    const char* name;
    int subtype;
    int bytes;
};
// The names the format option accepts, with the bytes each sample takes on disk, used by the
// writer to judge whether the data passes the 32-bit size limit.
constexpr SampleFormat SAMPLE_FORMATS[] = {
    {"float", SF_FORMAT_FLOAT, 4},  {"double", SF_FORMAT_DOUBLE, 8}, {"pcm16", SF_FORMAT_PCM_16, 2},
    {"pcm24", SF_FORMAT_PCM_24, 3}, {"pcm32", SF_FORMAT_PCM_32, 4},
};

// FLAC stores its rate in 20 bits (in tens of hertz above this).
constexpr int FLAC_MAX_RATE = 655350;
// Data bytes above this do not fit a 32-bit size with the header's chunks.
constexpr wh::int64 MAX_32_BIT_DATA = 0xFFFFFFFFll - 4096;

// Text after the last dot, lower-cased, or empty when there is no dot or the last dot lies in a
// directory name: "Mix.WAV" gives "wav", while "out.d/take" gives "" because the dot comes before
// the slash.
std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

const Container* containerFor(const std::string& extension) {
    for (const Container& c : CONTAINERS)
        if (extension == c.extension) return &c;
    return nullptr;
}

// A device or a pipe named without an audio extension (/dev/null, /dev/fd/N)
// is written as .wav, a pipe as .au: it takes only what is written front to
// back.
const Container* unnamedContainer(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status s = fs::status(path, error);
    // Only an existing device, pipe or socket gets a fallback; a missing path, a regular file or a
    // directory with an unknown extension is still refused by formatFor.
    if (error || !fs::exists(s) || fs::is_regular_file(s) || fs::is_directory(s)) return nullptr;
    return containerFor(fs::is_fifo(s) || fs::is_socket(s) ? "au" : "wav");
}

struct OutputFormat {
    const Container* container;
    int subtype;
    int bytesPerSample; // 0: compressed
};

// Resolves the container (by extension first, then by the kind of file already at the path), the
// subtype and its bytes per sample, then checks the rate limit and the container and subtype pair
// with libsndfile; each failure is a usage error.
OutputFormat formatFor(const std::string& path, const std::string& format, int channels, int rate) {
    const Container* container = containerFor(extensionOf(path));
    if (!container) container = unnamedContainer(path);
    if (!container)
        throw HostError(EXIT_USAGE, "cannot tell the audio file type of " + path +
                                        " (use .wav, .flac, .aiff, .au, .caf, .w64 or .ogg)");
    // Four bytes per sample matches the float default; a named format below replaces both the
    // subtype and the byte count.
    OutputFormat out{container, container->defaultSubtype, 4};
    if (!format.empty()) {
        bool known = false;
        for (const SampleFormat& f : SAMPLE_FORMATS)
            if (format == f.name) {
                out.subtype = f.subtype;
                out.bytesPerSample = f.bytes;
                known = true;
            }
        if (!known)
            throw HostError(EXIT_USAGE, "unknown sample format " + format +
                                            " (use float, double, pcm16, pcm24 or pcm32)");
    }
    // Compressed output has no fixed bytes per sample, and 0 keeps it out of the writer's RF64
    // size test.
    if (container->major == SF_FORMAT_FLAC || container->major == SF_FORMAT_OGG)
        out.bytesPerSample = 0;
    // A FLAC file at 700000 Hz is above 655350 and refused here, while a .wav at the same rate
    // passes because it is under MAX_SAMPLE_RATE.
    const int maxRate =
        container->major == SF_FORMAT_FLAC ? FLAC_MAX_RATE : static_cast<int>(MAX_SAMPLE_RATE);
    if (rate > maxRate)
        throw HostError(EXIT_USAGE, path + ": rate above the limit of " + std::to_string(maxRate) +
                                        " Hz of ." + container->extension + " files");
    // sf_format_check needs at least one channel and a positive rate, so zero or negative values
    // are raised to 1; checkOutputFormat passes one channel, so it checks only the container,
    // subtype and rate.
    SF_INFO info{};
    info.channels = std::max(channels, 1);
    info.samplerate = std::max(rate, 1);
    info.format = container->major | out.subtype;
    if (!sf_format_check(&info))
        throw HostError(EXIT_USAGE,
                        std::string("an .") + container->extension + " file cannot hold " +
                            (format.empty() ? std::string("this") : format) + " samples: " + path);
    return out;
}

// Why libsndfile could not open a file, in the user's terms.
std::string openFailure(int error) {
    switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT: return "not an audio file";
    // SF_ERR_SYSTEM means the operating system refused, so errno, cleared by the caller before the
    // open, holds the reason.
    case SF_ERR_SYSTEM: return std::strerror(errno);
    case SF_ERR_MALFORMED_FILE: return "a damaged audio file";
    case SF_ERR_UNSUPPORTED_ENCODING: return "an encoding this host does not read";
    default: return "an audio format this host does not handle";
    }
}

} // namespace

// The same checks the writer makes, without creating the output, so a bad destination can be
// refused before any processing.
void checkOutputFormat(const std::string& path, const std::string& format, int sampleRate) {
    formatFor(path, format, 1, sampleRate);
}

AudioFileReader::AudioFileReader(const std::string& path) : path_(path) {
    SF_INFO info{};
    // Cleared so that a system failure reported through sf_error(nullptr) carries this open's
    // cause and not an older one.
    errno = 0;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw HostError(EXIT_FILE,
                        "cannot read audio file " + path + ": " + openFailure(sf_error(nullptr)));
    file_ = file;
    std::string fault;
    // A header with no channels, no rate or a negative length is called damaged before the rate
    // and channel limits are tried.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        fault = "a damaged audio file";
    else if (info.samplerate > MAX_SAMPLE_RATE)
        fault = "rate above the limit of " + std::to_string(MAX_SAMPLE_RATE) + " Hz";
    else if (info.channels > 1024)
        fault = "more than 1024 channels";
    // The handle is closed here because a constructor that throws never reaches its destructor.
    if (!fault.empty()) {
        sf_close(file);
        file_ = nullptr;
        throw HostError(EXIT_FILE, "cannot read audio file " + path + ": " + fault);
    }
    channels_ = info.channels;
    sampleRate_ = info.samplerate;
    frames_ = info.frames;
}

AudioFileReader::~AudioFileReader() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

wh::int64 AudioFileReader::read(float* interleaved, wh::int64 frames) {
    if (frames <= 0) return 0;
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(file_), interleaved, frames);
    // A short count is not an error: only a negative count or a system error throws, so a
    // truncated file yields the frames it holds.
    if (got < 0 || sf_error(static_cast<SNDFILE*>(file_)) == SF_ERR_SYSTEM)
        throw HostError(EXIT_FILE, "cannot read audio file " + path_ + ": " + std::strerror(errno));
    return got; // a file that ends early gives what it holds
}

AudioData readAudioFile(const std::string& path) {
    AudioFileReader reader(path);
    AudioData data;
    data.channels = reader.channels();
    data.sampleRate = reader.sampleRate();
    // Caps the sample count at 2^32: with 2 channels, a header stating more than 2147483648 frames
    // is refused before any memory is allocated.
    if (reader.frames() > (wh::int64{1} << 32) / data.channels)
        throw HostError(EXIT_FILE, "cannot read audio file " + path + ": too long to hold whole");
    data.samples.resize(static_cast<size_t>(reader.frames() * data.channels));
    data.frames = reader.read(data.samples.data(), reader.frames());
    // Shrinks the samples to the frames actually read when the file ends before its header's
    // count.
    data.samples.resize(static_cast<size_t>(data.frames * data.channels));
    return data;
}

AudioFileWriter::AudioFileWriter(const std::string& path, int channels, int sampleRate,
                                 const std::string& format, wh::int64 plannedFrames)
    : path_(path), channels_(channels) {
    const OutputFormat f = formatFor(path, format, channels, sampleRate);
    // Example: 2 channels of float take 8 bytes a frame, so up to (0xFFFFFFFF - 4096) / 8 =
    // 536870399 frames fit; more planned frames make the run large. With plannedFrames at 0 it is
    // never large.
    const bool large = f.bytesPerSample > 0 &&
                       plannedFrames > MAX_32_BIT_DATA / (std::max(channels, 1) * f.bytesPerSample);
    int major = f.container->major;
    // A large .wav becomes RF64; other containers with 32-bit sizes are refused before the output
    // exists, and .w64 and .caf go on unchanged.
    if (large && major == SF_FORMAT_WAV)
        major = SF_FORMAT_RF64;
    else if (large && f.container->sizesOf32Bits)
        throw HostError(EXIT_USAGE, path + ": more than 4 GiB of samples, which a ." +
                                        std::string(f.container->extension) +
                                        " file cannot hold (use .wav, .w64 or .caf)");
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = major | f.subtype;
    output_ = std::make_unique<OutputFile>(path, "audio file");
    // libsndfile gets a descriptor of its own: it closes the one it is given
    // also when it fails to open.
    const int descriptor = ::dup(output_->descriptor());
    if (descriptor < 0) output_->fail(output_->cause(errno));
    errno = 0;
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        // errno and sf_error are read at once, before close and fstat can change errno.
        const int system = errno;
        const int error = sf_error(nullptr);
        // Closes the duplicate only while it is still a valid descriptor, since libsndfile may
        // already have closed it.
        if (::fcntl(descriptor, F_GETFD) != -1) ::close(descriptor);
        if (error == SF_ERR_SYSTEM) output_->fail(output_->cause(system));
        const std::string kind = std::string("a .") + f.container->extension + " file";
        // A failed open on a pipe or socket is put down to the container needing to seek back;
        // otherwise the channel count and rate are named as the cause.
        struct stat st {};
        if (::fstat(output_->descriptor(), &st) == 0 &&
            (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
            output_->fail(kind + " cannot be written to a pipe (.au, .flac and .ogg files can)");
        output_->fail(kind + " cannot hold " + std::to_string(channels) + " channels at " +
                      std::to_string(sampleRate) + " Hz");
    }
    file_ = file;
    // integer_ also makes write() count the samples that will clip.
    integer_ = f.subtype == SF_FORMAT_PCM_16 || f.subtype == SF_FORMAT_PCM_24 ||
               f.subtype == SF_FORMAT_PCM_32;
    // Integer samples clip at full scale rather than wrap to the other sign.
    if (integer_) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No peak chunk in float files: keeping it scans every sample written
    // again, a sixth of a plain run's time, for a figure few readers use.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

AudioFileWriter::~AudioFileWriter() {
    if (!committed_) discard();
}

// Closes libsndfile's duplicate descriptor before dropping the OutputFile that owns the original.
void AudioFileWriter::discard() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    output_.reset();
}

// Any short write is a failure: a system error is described from errno, any other by libsndfile's
// message.
void AudioFileWriter::writeToFile(const float* interleaved, wh::int64 frames) {
    auto* file = static_cast<SNDFILE*>(file_);
    errno = 0;
    if (sf_writef_float(file, interleaved, frames) != frames) {
        const int system = errno;
        output_->fail(sf_error(file) == SF_ERR_SYSTEM ? output_->cause(system)
                                                      : std::string(sf_strerror(file)));
    }
}

// Closing finishes libsndfile's header and buffers, so a failure may first show here; the
// OutputFile is committed only after a clean close, and committed_ then stops the destructor from
// discarding it. The clipping warning comes last and is empty when no sample clipped.
void AudioFileWriter::commit() {
    errno = 0;
    const int closed = sf_close(static_cast<SNDFILE*>(file_));
    const int system = errno;
    file_ = nullptr;
    if (closed != 0)
        output_->fail(closed == SF_ERR_SYSTEM ? output_->cause(system)
                                              : std::string(sf_error_number(closed)));
    output_->commit();
    committed_ = true;
    std::cerr << clippedWarning(path_, clipped_);
}

} // namespace wh_host
