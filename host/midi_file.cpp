#include "midi_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "module_file.h"

namespace wh_host {

namespace {

// Larger than any score; a bigger file is not one.
constexpr std::uintmax_t MAX_MIDI_FILE_BYTES = 64u << 20;
// Times are counted in ticks up to here: past it a file is taken to be
// corrupt (at 96 ticks a quarter note it is months of music).
constexpr std::uint64_t MAX_TICKS = (std::uint64_t{1} << 31) - 1;
// 120 beats a minute until the file says otherwise.
constexpr std::uint32_t DEFAULT_TEMPO_US = 500000;

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// The file read in one pass over its bytes, every chunk and event checked to
// fit before it is used. Messages first carry their tick in `seconds` (exact
// in a double below MAX_TICKS); the tempo map turns it into seconds once all
// tracks are read.
class Reader {
public:
    explicit Reader(std::string_view bytes) : b_(bytes) {}

    // Answers what is wrong, or nothing.
    std::string read() {
        std::uint32_t length = 0;
        if (!tag("MThd") || !u32(length) || length != 6)
            return "its header is cut short or not 6 bytes long";
        const std::uint32_t format = u16(i_);
        const std::uint32_t tracks = u16(i_ + 2);
        division_ = u16(i_ + 4);
        if (format == 2) return "format 2 (independent sequences) is not read";
        if (format > 2) return "format " + std::to_string(format) + " is no MIDI file format";
        if (format == 0 && tracks != 1) return "format 0 holds one track";
        if (tracks == 0) return "it holds no track";
        if (division_ == 0) return "it gives no time division";
        if (division_ & 0x8000) return "it counts time in frames per second, which is not read";
        i_ += length;
        std::uint32_t found = 0;
        while (i_ < b_.size()) {
            const bool track = tag("MTrk");
            if (!track && !skip(4)) return "a chunk header is cut short";
            if (!u32(length) || !fits(length))
                return "chunk " + std::to_string(found + 1) + " is cut short";
            const std::size_t chunkEnd = i_ + length;
            if (track) {
                const std::size_t before = messages_.size();
                const std::string fault = this->track(chunkEnd);
                if (!fault.empty()) return "track " + std::to_string(found + 1) + ": " + fault;
                if (before > 0 && messages_.size() > before) merged_ = false;
                ++found;
            }
            i_ = chunkEnd;
        }
        if (found != tracks)
            return "it declares " + std::to_string(tracks) + " tracks and holds " +
                   std::to_string(found);
        return "";
    }

    std::vector<TimedMidi> messages() && {
        const auto byTick = [](const auto& a, const auto& b) { return a.seconds < b.seconds; };
        if (!merged_) std::stable_sort(messages_.begin(), messages_.end(), byTick);
        const auto tempoByTick = [](const TempoChange& a, const TempoChange& b) {
            return a.tick < b.tick;
        };
        std::stable_sort(tempos_.begin(), tempos_.end(), tempoByTick);
        // Walk both in tick order: each change starts a new stretch of time.
        std::uint64_t fromTick = 0;
        double fromSeconds = 0;
        double secondsPerTick = DEFAULT_TEMPO_US * 1e-6 / division_;
        auto tempo = tempos_.begin();
        for (TimedMidi& m : messages_) {
            const auto tick = static_cast<std::uint64_t>(m.seconds);
            for (; tempo != tempos_.end() && tempo->tick <= tick; ++tempo) {
                fromSeconds += static_cast<double>(tempo->tick - fromTick) * secondsPerTick;
                fromTick = tempo->tick;
                secondsPerTick = tempo->microsecondsPerQuarter * 1e-6 / division_;
            }
            m.seconds = fromSeconds + static_cast<double>(tick - fromTick) * secondsPerTick;
        }
        return std::move(messages_);
    }

private:
    std::string track(std::size_t end) {
        unsigned running = 0;
        bool ended = false;
        std::uint64_t tick = 0;
        // A system-exclusive message that came in parts, while more are due.
        std::string divided;
        const auto add = [&](std::string message) {
            messages_.push_back({static_cast<double>(tick), std::move(message)});
        };
        while (i_ < end) {
            if (ended) return "events after its end";
            std::uint32_t delta = 0, length = 0;
            if (!vlq(end, delta) || i_ >= end) return "an event is cut short";
            tick += delta;
            if (tick > MAX_TICKS) return "its events pass " + std::to_string(MAX_TICKS) + " ticks";
            const unsigned status = byte(i_);
            if (status == 0xFF) {
                ++i_;
                if (i_ >= end) return "a meta event is cut short";
                const unsigned type = byte(i_++);
                if (!vlq(end, length) || length > end - i_) return "a meta event is cut short";
                if (type == 0x51) {
                    if (length != 3) return "a tempo of " + std::to_string(length) + " bytes";
                    const std::uint32_t us = byte(i_) << 16 | byte(i_ + 1) << 8 | byte(i_ + 2);
                    if (us == 0) return "a tempo of no time per quarter note";
                    tempos_.push_back({tick, us});
                }
                ended = type == 0x2F;
                i_ += length;
                running = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                ++i_;
                if (!vlq(end, length) || length > end - i_)
                    return "a system-exclusive message is cut short";
                const std::string_view data = b_.substr(i_, length);
                i_ += length;
                running = 0;
                const bool last = !data.empty() && data.back() == '\xF7';
                if (status == 0xF0) {
                    if (!divided.empty())
                        return "a system-exclusive message begins before the one in parts ends";
                    std::string message = "\xF0" + std::string(data);
                    if (last)
                        add(std::move(message));
                    else
                        divided = std::move(message);
                } else if (!divided.empty()) {
                    // The next part; the message arrives whole with its last one.
                    divided += data;
                    if (last) add(std::exchange(divided, {}));
                } else if (!data.empty()) {
                    // An escape: bytes sent as they stand.
                    add(std::string(data));
                }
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
                    if (byte(i_ + k) & 0x80) return "a message is cut short";
                std::string message(1, static_cast<char>(running));
                message.append(b_.substr(i_, data));
                add(std::move(message));
                i_ += data;
            }
        }
        if (!divided.empty()) return "a system-exclusive message in parts never ends";
        return ended ? "" : "no end-of-track event";
    }

    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(b_[at]); }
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
    std::uint32_t u16(std::size_t at) const { return byte(at) << 8 | byte(at + 1); }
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
            const unsigned c = byte(i_++);
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80)) return true;
        }
        return false;
    }

    std::string_view b_;
    std::size_t i_ = 0;
    std::uint32_t division_ = 0;
    std::vector<TimedMidi> messages_;
    std::vector<TempoChange> tempos_;
    // True while only one track has messages: they are in tick order as read.
    bool merged_ = true;
};

} // namespace

std::vector<TimedMidi> parseMidiFile(std::string_view bytes, const std::string& name) {
    if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd")
        throw HostError(EXIT_FILE, "MIDI file " + name + " is no Standard MIDI File");
    Reader reader(bytes);
    const std::string fault = reader.read();
    if (!fault.empty()) throw HostError(EXIT_FILE, "MIDI file " + name + ": " + fault);
    return std::move(reader).messages();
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
