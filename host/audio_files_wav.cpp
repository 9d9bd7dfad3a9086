// Audio files for the Windows build of the host, which has no libsndfile: WAV only,
// 16-, 24- and 32-bit integer or 32- and 64-bit float samples, read whole as float, and
// a writer (through OutputFile) that leaves no partial file behind when it does not
// finish.
#include "audio_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "module_file.h"
#include "mp_text_convert.h"
#include "output_file.h"

namespace wh_host {

namespace {

// Converts the UTF-8 path to a wide string so that _wfopen can open paths with characters outside
// the active code page.
std::FILE* openFile(const std::string& path, const wchar_t* mode) {
    return _wfopen(wh::wideFromUtf8(path).c_str(), mode);
}

// Gives the lower-cased text after the last dot, or "" when there is no dot or the dot lies in a
// directory name: "Song.WAV" gives "wav" and "dir.v2/take" gives "".
std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

struct SampleFormat {
    const char* name;
    int bits;
    bool isFloat;
};
// The first entry is what formatFor hands back when no format is named, so 32-bit float is the
// default.
constexpr SampleFormat SAMPLE_FORMATS[] = {
    {"float", 32, true},  {"double", 64, true}, {"pcm16", 16, false},
    {"pcm24", 24, false}, {"pcm32", 32, false},
};

// Throws HostError(EXIT_USAGE) for a path that does not end in .wav and for an unknown format
// name. It returns a reference into the static table, so the result stays valid.
const SampleFormat& formatFor(const std::string& path, const std::string& format) {
    if (extensionOf(path) != "wav")
        throw HostError(EXIT_USAGE, "this build writes .wav files only: " + path);
    if (format.empty()) return SAMPLE_FORMATS[0];
    for (const SampleFormat& f : SAMPLE_FORMATS)
        if (format == f.name) return f;
    throw HostError(EXIT_USAGE, "unknown sample format " + format +
                                    " (use float, double, pcm16, pcm24 or pcm32)");
}

// Builds the value from the last byte down, so the first byte ends up least significant: bytes
// 0x34 0x12 give 0x1234. It reads at most 4 bytes.
std::uint32_t le(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Appends the low `bytes` bytes of v, least significant first, the inverse of le.
void putLe(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Float samples are rebuilt bit for bit. A 64-bit one is joined from two little-endian halves, low
// half first, and then narrowed to float. 8-bit samples are unsigned, with 128 as zero.
float decode(const unsigned char* p, int bits, bool isFloat) {
    if (isFloat && bits == 32) {
        const std::uint32_t u = le(p, 4);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    if (isFloat) {
        const std::uint64_t u = le(p, 4) | (std::uint64_t{le(p + 4, 4)} << 32);
        double d;
        std::memcpy(&d, &u, 8);
        return static_cast<float>(d);
    }
    if (bits == 8) return (static_cast<int>(p[0]) - 128) / 128.0f;
    // Dividing by 2^31 maps every integer width onto [-1, 1). For 16 bits, 0x8000 shifts to
    // 0x80000000, which is -1.0, and 0x7FFF gives 32767/32768.
    const std::uint32_t u = le(p, bits / 8) << (32 - bits); // sign in the top bit
    return static_cast<float>(static_cast<std::int32_t>(u) / 2147483648.0);
}

// What the writer keeps behind its opaque file handle.
struct WavOutput {
    int bits;
    bool isFloat;
    // The sample bytes written so far; commit() puts this into the header.
    std::uint64_t dataBytes = 0;
};

// The reader of this build decodes the whole file at once and hands it out
// in blocks.
struct WavInput {
    // The whole file, decoded to interleaved floats.
    AudioData data;
    // The frame that the next read() starts from.
    wh::int64 next = 0;
};

} // namespace

// Runs the same path and format checks as the writer's constructor, so a bad --out fails before
// anything runs.
void checkOutputFormat(const std::string& path, const std::string& format, int) {
    formatFor(path, format);
}

// Takes the last "fmt " and the last "data" chunk it meets. It decodes every sample to float,
// interleaved as stored, and throws HostError(EXIT_FILE) with the reason on any failure.
AudioData readAudioFile(const std::string& path) {
    const auto fail = [&](const std::string& why) {
        return HostError(EXIT_FILE, "cannot read audio file " + path + ": " + why);
    };
    std::FILE* file = openFile(path, L"rb");
    if (!file) throw fail(std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    // Reads in 64 KiB pieces until fread gives nothing; a read error ends the loop just as the end
    // of the file does.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    std::fclose(file);

    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        throw fail("not a WAV file (this build reads WAV only)");
    int channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool isFloat = false, haveFormat = false;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0;
    // The loop goes on only while a whole 8-byte chunk header is present.
    for (size_t at = 12; at + 8 <= size;) {
        const std::uint32_t chunk = le(b + at + 4, 4);
        const size_t body = at + 8;
        const size_t length = std::min<size_t>(chunk, size - body); // a short last chunk
        // The fields read here reach byte 15 of the chunk, hence at least 16 bytes.
        if (std::memcmp(b + at, "fmt ", 4) == 0 && length >= 16) {
            std::uint32_t tag = le(b + body, 2);
            channels = static_cast<int>(le(b + body + 2, 2));
            rate = le(b + body + 4, 4);
            bits = static_cast<int>(le(b + body + 14, 2));
            // For the extensible format, the first two bytes of the subformat GUID at offset 24
            // hold the real tag.
            if (tag == 0xFFFE && length >= 26) tag = le(b + body + 24, 2); // extensible
            isFloat = tag == 3;
            // Only PCM (1) and IEEE float (3) count; any other tag leaves haveFormat false, and
            // the file is refused.
            haveFormat = tag == 1 || tag == 3;
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            data = b + body;
            dataBytes = length;
        }
        // Chunks are padded to an even length. A 7-byte chunk at offset 12 makes the next one
        // start at 12 + 8 + 7 + 1 = 28.
        at = body + length + (length & 1);
    }
    const bool bitsOk = isFloat ? (bits == 32 || bits == 64)
                                : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!haveFormat || !bitsOk || channels <= 0 || rate == 0 || !data)
        throw fail("a WAV encoding this host does not read");
    if (rate > MAX_SAMPLE_RATE)
        throw fail("rate above the limit of " + std::to_string(MAX_SAMPLE_RATE) + " Hz");
    AudioData audio;
    audio.channels = channels;
    audio.sampleRate = static_cast<int>(rate);
    // This cannot be zero, because channels > 0 and bits >= 8 were checked above.
    const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
    // A partial frame at the end is dropped: 1001 data bytes of 16-bit stereo (4-byte frames) give
    // 250 frames.
    audio.frames = static_cast<wh::int64>(dataBytes / frameBytes);
    audio.samples.resize(static_cast<size_t>(audio.frames) * channels);
    for (size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = decode(data + i * (bits / 8), bits, isFloat);
    return audio;
}

// The whole file is decoded here. file_ owns the WavInput, which the destructor deletes.
AudioFileReader::AudioFileReader(const std::string& path) : path_(path) {
    auto* input = new WavInput{readAudioFile(path)};
    file_ = input;
    channels_ = input->data.channels;
    sampleRate_ = input->data.sampleRate;
    frames_ = input->data.frames;
}

AudioFileReader::~AudioFileReader() { delete static_cast<WavInput*>(file_); }

wh::int64 AudioFileReader::read(float* interleaved, wh::int64 frames) {
    auto* input = static_cast<WavInput*>(file_);
    // Never past the end: with 1000 frames, next at 900 and 256 asked for, n is 100. Once the file
    // is done, n is 0.
    const wh::int64 n = std::max<wh::int64>(0, std::min(frames, frames_ - input->next));
    std::copy_n(input->data.samples.begin() + input->next * channels_, n * channels_, interleaved);
    input->next += n;
    return n;
}

AudioFileWriter::AudioFileWriter(const std::string& path, int channels, int sampleRate,
                                 const std::string& format, wh::int64 plannedFrames)
    : path_(path), channels_(std::max(channels, 1)) {
    const SampleFormat& f = formatFor(path, format);
    // Refuses plans whose sample bytes would not fit the 32-bit RIFF sizes, keeping 4096 bytes in
    // reserve. For 16-bit stereo the limit is 4294963199 / 4 = 1073740799 frames.
    if (plannedFrames > (0xFFFFFFFFll - 4096) / (channels_ * (f.bits / 8)))
        throw HostError(EXIT_USAGE, path +
                                        ": more than 4 GiB of samples, which a .wav file of "
                                        "this build cannot hold");
    // OutputFile is made only after the checks pass, so a refused path, format or length never
    // gets one.
    output_ = std::make_unique<OutputFile>(path, "audio file");
    file_ = new WavOutput{f.bits, f.isFloat};
    integer_ = !f.isFloat;
    // The header with sizes of 0; commit() writes the real ones.
    std::string header = "RIFF";
    putLe(header, 0, 4);
    header += "WAVEfmt ";
    putLe(header, 16, 4);
    putLe(header, f.isFloat ? 3 : 1, 2);
    putLe(header, static_cast<std::uint32_t>(channels_), 2);
    putLe(header, static_cast<std::uint32_t>(std::max(sampleRate, 1)), 4);
    // The byte rate is the rate times the frame size: 48000 × 2 channels × 2 bytes = 192000.
    putLe(header, static_cast<std::uint32_t>(std::max(sampleRate, 1) * channels_ * (f.bits / 8)),
          4);
    putLe(header, static_cast<std::uint32_t>(channels_ * (f.bits / 8)), 2);
    putLe(header, static_cast<std::uint32_t>(f.bits), 2);
    header += "data";
    putLe(header, 0, 4);
    if (!output_->write(header.data(), header.size())) output_->fail(output_->cause());
}

AudioFileWriter::~AudioFileWriter() {
    // Without commit(), the OutputFile is dropped so that no partial file stays behind.
    if (!committed_) discard();
}

void AudioFileWriter::discard() {
    delete static_cast<WavOutput*>(file_);
    file_ = nullptr;
    output_.reset();
}

// Converts the whole block into one string and writes it with a single call.
void AudioFileWriter::writeToFile(const float* interleaved, wh::int64 frames) {
    auto* wav = static_cast<WavOutput*>(file_);
    const int bits = wav->bits;
    const bool isFloat = wav->isFloat;
    std::string out;
    const size_t count = static_cast<size_t>(frames) * channels_;
    out.reserve(count * (bits / 8));
    for (size_t i = 0; i < count; ++i) {
        const float v = interleaved[i];
        if (isFloat && bits == 32) {
            std::uint32_t u;
            std::memcpy(&u, &v, 4);
            putLe(out, u, 4);
        } else if (isFloat) {
            const double d = v;
            std::uint64_t u;
            std::memcpy(&u, &d, 8);
            // The double goes out as two 32-bit halves, low half first, matching decode.
            putLe(out, static_cast<std::uint32_t>(u), 4);
            putLe(out, static_cast<std::uint32_t>(u >> 32), 4);
        } else {
            const double scale = std::ldexp(1.0, bits - 1);
            // The upper bound stops 1.0 from overflowing. For 16 bits the scale is 32768, so 1.0
            // becomes 32767, -1.0 becomes -32768 and 0.5 becomes 16384.
            const double clipped = std::clamp(static_cast<double>(v), -1.0, 1.0 - 1.0 / scale);
            const auto q = static_cast<std::int32_t>(std::lround(clipped * scale));
            // Keeping only the low bits/8 bytes of the two's-complement value writes negative
            // 24-bit samples correctly.
            putLe(out, static_cast<std::uint32_t>(q), bits / 8);
        }
    }
    if (!output_->write(out.data(), out.size())) output_->fail(output_->cause());
    wav->dataBytes += out.size();
}

// The RIFF size is 36 plus the data bytes, which is the file length less its first 8 bytes: 192000
// data bytes give 192036. Setting committed_ keeps the destructor from discarding the file.
void AudioFileWriter::commit() {
    const std::uint64_t dataBytes = static_cast<WavOutput*>(file_)->dataBytes;
    if (dataBytes > 0xFFFFFFFFu - 36) output_->fail("more than 4 GiB of samples");
    std::string riff, data;
    putLe(riff, static_cast<std::uint32_t>(36 + dataBytes), 4);
    putLe(data, static_cast<std::uint32_t>(dataBytes), 4);
    if (!output_->seek(4) || !output_->write(riff.data(), 4) || !output_->seek(40) ||
        !output_->write(data.data(), 4))
        output_->fail(output_->cause());
    output_->commit();
    committed_ = true;
    std::cerr << clippedWarning(path_, clipped_);
}

} // namespace wh_host
