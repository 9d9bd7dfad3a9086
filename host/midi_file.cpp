#include "midi_file.h"

#include <smf.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "module_file.h"

namespace wh_host {

namespace {

// Larger than any score; a bigger file is not one.
constexpr std::uintmax_t MAX_MIDI_FILE_BYTES = 64u << 20;

// The reader's complaints become the message of the failure instead of
// going to standard error. It reads on past a cut-off track or a bad event
// with a warning; any warning means the file is not what it claims.
class LogCapture {
public:
    LogCapture() : previous_(g_log_set_default_handler(&LogCapture::keep, this)) {}
    ~LogCapture() { g_log_set_default_handler(previous_, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::string& first() const { return first_; }

private:
    static void keep(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
        auto* capture = static_cast<LogCapture*>(self);
        const bool fault =
            (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0;
        if (fault && capture->first_.empty()) capture->first_ = message ? message : "?";
    }
    GLogFunc previous_;
    std::string first_;
};

// The reader trusts what it reads (it stops at assertions on a cut track), so
// every chunk and event is checked to fit before it sees the bytes. Answers
// what is wrong, or nothing.
class Check {
public:
    explicit Check(std::string_view bytes) : b_(bytes) {}

    std::string file() {
        std::uint32_t length = 0;
        if (!tag("MThd") || !u32(length) || length != 6)
            return "its header is cut short or not 6 bytes long";
        const std::size_t headerEnd = i_ + length;
        const std::uint32_t tracks = u16(i_ + 2);
        const std::uint32_t division = u16(i_ + 4);
        const std::uint32_t format = u16(i_);
        if (format == 2) return "format 2 (independent sequences) is not read";
        if (format > 2) return "format " + std::to_string(format) + " is no MIDI file format";
        if (format == 0 && tracks != 1) return "format 0 holds one track";
        if (tracks == 0) return "it holds no track";
        if (division == 0) return "it gives no time division";
        if (division & 0x8000) return "it counts time in frames per second, which is not read";
        i_ = headerEnd;
        std::uint32_t found = 0;
        while (i_ < b_.size()) {
            const bool track = tag("MTrk");
            if (!track && !skip(4)) return "a chunk header is cut short";
            if (!u32(length) || !fits(length))
                return "chunk " + std::to_string(found + 1) + " is cut short";
            const std::size_t chunkEnd = i_ + length;
            if (track) {
                const std::string fault = this->track(chunkEnd);
                if (!fault.empty()) return "track " + std::to_string(found + 1) + ": " + fault;
                ++found;
            }
            i_ = chunkEnd;
        }
        if (found != tracks)
            return "it declares " + std::to_string(tracks) + " tracks and holds " +
                   std::to_string(found);
        return "";
    }

private:
    std::string track(std::size_t end) {
        unsigned running = 0;
        bool ended = false;
        while (i_ < end) {
            if (ended) return "events after its end";
            std::uint32_t delta = 0, length = 0;
            if (!vlq(end, delta) || i_ >= end) return "an event is cut short";
            const unsigned status = static_cast<unsigned char>(b_[i_]);
            if (status == 0xFF) {
                ++i_;
                if (i_ >= end) return "a meta event is cut short";
                const unsigned type = static_cast<unsigned char>(b_[i_++]);
                if (!vlq(end, length) || length > end - i_) return "a meta event is cut short";
                if (type == 0x51 && length != 3)
                    return "a tempo of " + std::to_string(length) + " bytes";
                ended = type == 0x2F;
                i_ += length;
                running = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                ++i_;
                if (!vlq(end, length) || length > end - i_)
                    return "a system-exclusive message is cut short";
                if (status == 0xF7 || length == 0 ||
                    static_cast<unsigned char>(b_[i_ + length - 1]) != 0xF7)
                    return "a system-exclusive message comes in parts, which is not read";
                i_ += length;
                running = 0;
            } else {
                if (status & 0x80) {
                    if (status >= 0xF0) return "a system message that a file cannot hold";
                    running = status;
                    ++i_;
                } else if (!running) {
                    return "a data byte without a status";
                }
                const std::size_t data = (running & 0xE0) == 0xC0 ? 1 : 2;
                if (data > end - i_) return "a message is cut short";
                for (std::size_t k = 0; k < data; ++k)
                    if (static_cast<unsigned char>(b_[i_ + k]) & 0x80)
                        return "a message is cut short";
                i_ += data;
            }
        }
        return ended ? "" : "no end-of-track event";
    }

    bool fits(std::uint32_t length) const { return length <= b_.size() - i_; }
    bool skip(std::size_t n) {
        if (n > b_.size() - i_) return false;
        i_ += n;
        return true;
    }
    bool tag(std::string_view name) {
        if (b_.size() - i_ < 4 || b_.substr(i_, 4) != name) return false;
        i_ += 4;
        return true;
    }
    std::uint32_t u16(std::size_t at) const {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b_[at])) << 8 |
               static_cast<unsigned char>(b_[at + 1]);
    }
    bool u32(std::uint32_t& v) {
        if (b_.size() - i_ < 4) return false;
        v = u16(i_) << 16 | u16(i_ + 2);
        i_ += 4;
        return true;
    }
    // A variable-length number: at most four bytes.
    bool vlq(std::size_t end, std::uint32_t& v) {
        v = 0;
        for (int k = 0; k < 4 && i_ < end; ++k) {
            const unsigned c = static_cast<unsigned char>(b_[i_++]);
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80)) return true;
        }
        return false;
    }

    std::string_view b_;
    std::size_t i_ = 0;
};

struct SmfDelete {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

} // namespace

std::vector<TimedMidi> parseMidiFile(std::string_view bytes, const std::string& name) {
    if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd")
        throw HostError(EXIT_FILE, "MIDI file " + name + " is no Standard MIDI File");
    const std::string fault = Check(bytes).file();
    if (!fault.empty()) throw HostError(EXIT_FILE, "MIDI file " + name + ": " + fault);
    std::unique_ptr<smf_t, SmfDelete> smf;
    std::string complaint;
    {
        LogCapture log;
        smf.reset(smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())));
        complaint = log.first();
    }
    if (!smf || !complaint.empty())
        throw HostError(EXIT_FILE, "MIDI file " + name + " cannot be read" +
                                       (complaint.empty() ? "" : " (" + complaint + ")"));
    std::vector<TimedMidi> messages;
    while (smf_event_t* e = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(e) || !e->midi_buffer || e->midi_buffer_length <= 0) continue;
        messages.push_back(
            {e->time_seconds, std::string(reinterpret_cast<const char*>(e->midi_buffer),
                                          static_cast<size_t>(e->midi_buffer_length))});
    }
    return messages;
}

std::vector<TimedMidi> readMidiFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw HostError(EXIT_FILE, "cannot read MIDI file " + path);
    if (std::filesystem::file_size(path, ec) > MAX_MIDI_FILE_BYTES || ec)
        throw HostError(EXIT_FILE, "MIDI file " + path + " is too large to be one");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || in.bad()) throw HostError(EXIT_FILE, "cannot read MIDI file " + path);
    return parseMidiFile(bytes.str(), path);
}

} // namespace wh_host
