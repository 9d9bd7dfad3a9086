#include "midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "module_file.h"
#ifdef _WIN32
#include "mp_text_convert.h"
#endif

namespace wh_host {

namespace {

// Larger than any score; a bigger file is not one.
constexpr std::size_t MAX_MIDI_FILE_BYTES = std::size_t{64} << 20;
// Times are counted in ticks up to here: past it a file is taken to be
// corrupt (at 96 ticks a quarter note it is months of music).
constexpr std::uint64_t MAX_TICKS = (std::uint64_t{1} << 31) - 1;
// 120 beats a minute until the file says otherwise.
constexpr std::uint32_t DEFAULT_TEMPO_US = 500000;

using TempoChange = MidiFile::TempoChange;

// Where one track is read: its events one by one, every length checked to
// fit before it is used. The same walk checks the file when it is opened
// and plays it later, so a file that opened plays to its end.
struct TrackCursor {
    TrackCursor(std::string_view file, MidiFile::TrackSpan span)
        : b(file), i(span.begin), end(span.end) {}

    // Moves to the next message of the track: true with `message` and `tick`
    // set; false at the end of the track, with `fault` set when the track is
    // at fault. The tempo changes passed go to `tempos` when it is given.
    bool next(std::vector<TempoChange>* tempos, std::string& fault) {
        while (i < end) {
            if (ended) return fail(fault, "events after its end");
            std::uint32_t delta = 0, length = 0;
            if (!vlq(delta, "an event is cut short", "a delta time", fault)) return false;
            if (i >= end) return fail(fault, "an event is cut short");
            tick += delta;
            if (tick > MAX_TICKS)
                return fail(fault, "its events pass " + std::to_string(MAX_TICKS) + " ticks");
            const unsigned status = byte(i);
            if (status == 0xFF) {
                ++i;
                if (i >= end) return fail(fault, "a meta event is cut short");
                const unsigned type = byte(i++);
                if (!vlq(length, "a meta event is cut short", "the length of a meta event", fault))
                    return false;
                if (length > end - i) return fail(fault, "a meta event is cut short");
                if (type == 0x51) {
                    if (length != 3)
                        return fail(fault, "a tempo of " + std::to_string(length) + " bytes");
                    const std::uint32_t us = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
                    if (us == 0) return fail(fault, "a tempo of no time per quarter note");
                    if (tempos) tempos->push_back({static_cast<std::uint32_t>(tick), us});
                }
                ended = type == 0x2F;
                i += length;
                running = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                ++i;
                if (!vlq(length, "a system-exclusive message is cut short",
                         "the length of a system-exclusive message", fault))
                    return false;
                if (length > end - i) return fail(fault, "a system-exclusive message is cut short");
                const std::string_view data = b.substr(i, length);
                i += length;
                running = 0;
                const bool last = !data.empty() && data.back() == '\xF7';
                if (status == 0xF0) {
                    if (inParts)
                        return fail(
                            fault,
                            "a system-exclusive message begins before the one in parts ends");
                    std::string& to = last ? message : parts;
                    to.assign(1, '\xF0');
                    to += data;
                    if (last) return true;
                    inParts = true;
                } else if (inParts) {
                    // The next part; the message arrives whole with its last one.
                    parts += data;
                    if (last) {
                        message.swap(parts);
                        parts.clear();
                        inParts = false;
                        return true;
                    }
                } else if (!data.empty()) {
                    // An escape: bytes sent as they stand.
                    message.assign(data);
                    return true;
                }
            } else {
                if (status & 0x80) {
                    if (status >= 0xF0)
                        return fail(fault, "a system message that a file cannot hold");
                    running = status;
                    ++i;
                } else if (!running) {
                    return fail(fault, "a data byte without a status");
                }
                const std::size_t data = (running & 0xE0) == 0xC0 ? 1 : 2;
                if (data > end - i) return fail(fault, "a message is cut short");
                for (std::size_t k = 0; k < data; ++k)
                    if (byte(i + k) & 0x80) return fail(fault, "a message is cut short");
                message.assign(1, static_cast<char>(running));
                message.append(b.substr(i, data));
                i += data;
                return true;
            }
        }
        if (inParts) return fail(fault, "a system-exclusive message in parts never ends");
        if (!ended) return fail(fault, "no end-of-track event");
        return false;
    }

    std::string_view b;
    std::size_t i, end;
    std::uint64_t tick = 0;
    std::string message; // the message the cursor stands on; its room is reused
    std::string parts;   // of a system-exclusive message in parts, while more are due
    unsigned running = 0;
    bool ended = false;
    bool inParts = false;

private:
    static bool fail(std::string& fault, std::string why) {
        fault = std::move(why);
        return false;
    }
    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(b[at]); }
    // A variable-length number: at most four bytes, within the track.
    bool vlq(std::uint32_t& v, const char* cutShort, const char* what, std::string& fault) {
        v = 0;
        for (int k = 0; k < 4; ++k) {
            if (i >= end) return fail(fault, cutShort);
            const unsigned c = byte(i++);
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80)) return true;
        }
        return fail(fault, std::string(what) + " is longer than the four bytes a number may take");
    }
};

// Ticks to seconds along the tempo map, for ticks that never go back: each
// change starts a new stretch of time.
class TempoClock {
public:
    TempoClock(const std::vector<TempoChange>& tempos, std::uint32_t division)
        : tempos_(tempos),
          division_(division),
          secondsPerTick_(DEFAULT_TEMPO_US * 1e-6 / division) {}

    double seconds(std::uint64_t tick) {
        for (; next_ < tempos_.size() && tempos_[next_].tick <= tick; ++next_) {
            fromSeconds_ += static_cast<double>(tempos_[next_].tick - fromTick_) * secondsPerTick_;
            fromTick_ = tempos_[next_].tick;
            secondsPerTick_ = tempos_[next_].microsecondsPerQuarter * 1e-6 / division_;
        }
        return fromSeconds_ + static_cast<double>(tick - fromTick_) * secondsPerTick_;
    }

private:
    const std::vector<TempoChange>& tempos_;
    std::uint32_t division_;
    std::size_t next_ = 0;
    std::uint64_t fromTick_ = 0;
    double fromSeconds_ = 0;
    double secondsPerTick_;
};

std::uint32_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) << 8 |
                                      static_cast<unsigned char>(b[at + 1]));
}
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) << 16 | u16(b, at + 2); }

std::FILE* openForReading(const std::string& path) {
#ifdef _WIN32
    return _wfopen(wh::wideFromUtf8(path).c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

} // namespace

std::string midiMessageFault(std::string_view bytes) {
    if (bytes.empty()) return "no bytes";
    const auto status = static_cast<unsigned char>(bytes[0]);
    const auto hex = [](unsigned v) {
        const char* digits = "0123456789ABCDEF";
        return std::string{digits[v >> 4], digits[v & 15]};
    };
    if (status < 0x80) return "it begins with " + hex(status) + ", which is no status byte";
    if (status == 0xF0) {
        if (bytes.size() < 2 || static_cast<unsigned char>(bytes.back()) != 0xF7)
            return "a system-exclusive message ends with F7";
        bytes = bytes.substr(0, bytes.size() - 1);
    } else {
        struct Kind {
            unsigned low, high; // status bytes
            std::size_t length;
            const char* name;
        };
        static const Kind kinds[] = {
            {0x80, 0x8F, 3, "a note off"},       {0x90, 0x9F, 3, "a note on"},
            {0xA0, 0xAF, 3, "a key pressure"},   {0xB0, 0xBF, 3, "a control change"},
            {0xC0, 0xCF, 2, "a program change"}, {0xD0, 0xDF, 2, "a channel pressure"},
            {0xE0, 0xEF, 3, "a pitch bend"},     {0xF1, 0xF1, 2, "a time code quarter frame"},
            {0xF2, 0xF2, 3, "a song position"},  {0xF3, 0xF3, 2, "a song select"},
            {0xF6, 0xF6, 1, "a tune request"},   {0xF8, 0xFF, 1, "a real-time message"}};
        const Kind* kind = nullptr;
        for (const Kind& k : kinds)
            if (status >= k.low && status <= k.high) kind = &k;
        if (!kind || status == 0xF9 || status == 0xFD)
            return "status " + hex(status) + " is no message of its own";
        if (bytes.size() != kind->length)
            return std::string(kind->name) + " (" + hex(status) + ") takes " +
                   std::to_string(kind->length - 1) + " data byte" +
                   (kind->length == 2 ? "" : "s") + ", this gives " +
                   std::to_string(bytes.size() - 1);
    }
    for (std::size_t k = 1; k < bytes.size(); ++k)
        if (static_cast<unsigned char>(bytes[k]) & 0x80)
            return "data byte " + hex(static_cast<unsigned char>(bytes[k])) +
                   " has its top bit set";
    return "";
}

MidiFile::MidiFile(std::string bytes, const std::string& name) : bytes_(std::move(bytes)) {
    const std::string_view b = bytes_;
    const auto refuse = [&](const std::string& why) {
        return HostError(EXIT_FILE, "MIDI file " + name + ": " + why);
    };
    if (b.size() < 14 || b.substr(0, 4) != "MThd")
        throw HostError(EXIT_FILE, "MIDI file " + name + " is no Standard MIDI File");
    // A header longer than the 6 bytes known here is read as far as they go.
    const std::uint32_t headerLength = u32(b, 4);
    if (headerLength < 6) throw refuse("its header is shorter than 6 bytes");
    if (headerLength > b.size() - 8) throw refuse("its header is cut short");
    const std::uint32_t format = u16(b, 8);
    const std::uint32_t tracks = u16(b, 10);
    division_ = u16(b, 12);
    if (format == 2) throw refuse("format 2 (independent sequences) is not read");
    if (format > 2) throw refuse("format " + std::to_string(format) + " is no MIDI file format");
    if (format == 0 && tracks != 1) throw refuse("format 0 holds one track");
    if (tracks == 0) throw refuse("it holds no track");
    if (division_ == 0) throw refuse("it gives no time division");
    if (division_ & 0x8000) throw refuse("it counts time in frames per second, which is not read");

    std::uint64_t lastTick = 0;
    std::size_t chunks = 0;
    std::string fault;
    for (std::size_t i = 8 + headerLength; i < b.size();) {
        ++chunks;
        if (b.size() - i < 8)
            throw refuse(b.size() - i < 4 ? "a chunk header is cut short"
                                          : "chunk " + std::to_string(chunks) + " is cut short");
        const std::uint32_t length = u32(b, i + 4);
        if (length > b.size() - i - 8)
            throw refuse("chunk " + std::to_string(chunks) + " is cut short");
        const TrackSpan span{i + 8, i + 8 + length};
        if (b.substr(i, 4) == "MTrk") {
            TrackCursor cursor(b, span);
            while (cursor.next(&tempos_, fault)) {
                ++messages_;
                lastTick = std::max(lastTick, cursor.tick);
            }
            if (!fault.empty())
                throw refuse("track " + std::to_string(tracks_.size() + 1) + ": " + fault);
            tracks_.push_back(span);
        }
        i = span.end;
    }
    if (tracks_.size() != tracks)
        throw refuse("it declares " + std::to_string(tracks) + " tracks and holds " +
                     std::to_string(tracks_.size()));
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    tempos_.shrink_to_fit();
    // The same walk as a player's, so the same time as it gives.
    if (messages_ > 0) lastSeconds_ = TempoClock(tempos_, division_).seconds(lastTick);
}

MidiFile MidiFile::read(const std::string& path) {
    const auto fail = [&](const std::string& why) {
        return HostError(EXIT_FILE, "cannot read MIDI file " + path + ": " + why);
    };
    std::FILE* file = openForReading(path);
    if (!file) throw fail(std::strerror(errno));
    std::string bytes;
    // Room for the whole file at once when its size is known, so that it is
    // held once; a larger file is not read to its end.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec)
        bytes.reserve(
            static_cast<std::size_t>(std::min<std::uintmax_t>(size, MAX_MIDI_FILE_BYTES + 1)));
    char buffer[65536];
    errno = 0;
    std::size_t got = 0;
    while (bytes.size() <= MAX_MIDI_FILE_BYTES &&
           (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int cause = errno;
    std::fclose(file);
    if (failed) throw fail(cause ? std::strerror(cause) : "the system could not read it");
    if (bytes.size() > MAX_MIDI_FILE_BYTES)
        throw HostError(EXIT_FILE, "MIDI file " + path + " is too large to be one (more than " +
                                       std::to_string(MAX_MIDI_FILE_BYTES >> 20) + " MiB)");
    return MidiFile(std::move(bytes), path);
}

struct MidiFile::Player::State {
    explicit State(const MidiFile& f) : clock(f.tempos_, f.division_) {
        cursors.reserve(f.tracks_.size());
        for (const TrackSpan& span : f.tracks_) cursors.emplace_back(f.bytes_, span);
        for (std::size_t t = 0; t < cursors.size(); ++t) advance(t);
    }

    // Track t moves on to its next message, which then waits its turn.
    void advance(std::size_t t) {
        std::string fault; // never set: the file was checked whole
        if (!cursors[t].next(nullptr, fault)) return;
        due.push_back({cursors[t].tick, t});
        std::push_heap(due.begin(), due.end(), std::greater<>());
    }

    std::vector<TrackCursor> cursors;
    // (tick, track) of every track whose message waits, the earliest on top:
    // equal ticks go in track order.
    std::vector<std::pair<std::uint64_t, std::size_t>> due;
    TempoClock clock;
    MidiMessage current{};
    std::size_t handedOut = static_cast<std::size_t>(-1);
};

MidiFile::Player::Player(const MidiFile& file) : state_(std::make_unique<State>(file)) {}
MidiFile::Player::~Player() = default;
MidiFile::Player::Player(Player&&) noexcept = default;
MidiFile::Player& MidiFile::Player::operator=(Player&&) noexcept = default;

const MidiMessage* MidiFile::Player::next() {
    State& s = *state_;
    if (s.handedOut < s.cursors.size()) s.advance(s.handedOut);
    s.handedOut = static_cast<std::size_t>(-1);
    if (s.due.empty()) return nullptr;
    std::pop_heap(s.due.begin(), s.due.end(), std::greater<>());
    const std::size_t t = s.due.back().second;
    s.due.pop_back();
    s.handedOut = t;
    s.current = {s.clock.seconds(s.cursors[t].tick), s.cursors[t].message};
    return &s.current;
}

} // namespace wh_host
