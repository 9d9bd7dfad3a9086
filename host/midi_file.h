// Standard MIDI Files as the messages they play: each message with its time
// in seconds (tempo changes honoured), running status expanded, a
// system-exclusive message whole from F0 to F7 (one that the file divides
// into packets at the time of its last packet), an escape (F7) as the bytes
// it holds, meta events left out.
//
// A file is checked whole when it is opened and then played from its own
// bytes, message by message: besides the bytes it holds only its tempo map
// and one cursor a track, so that a large file costs little more than its
// size, and its time is linear in its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wh_host {

struct TimedMidi {
    double seconds;
    std::string bytes;
    std::string given; // SECONDS=HEX as the option gave it, for messages
};

// Why `bytes` is no single MIDI message: its first byte is no status, its
// length does not fit its status (a system-exclusive message runs from F0 to
// F7), or a data byte has its top bit set. Empty when it is one.
std::string midiMessageFault(std::string_view bytes);

// A message as a player hands it out.
struct MidiMessage {
    double seconds;
    std::string_view bytes; // at least one byte
};

class MidiFile {
public:
    // Checks every chunk and event. Throws HostError(EXIT_FILE) naming
    // `name` when the bytes are no MIDI file, are cut short, give lengths
    // that do not fit or times past 2^31 ticks.
    MidiFile(std::string bytes, const std::string& name);
    // Reads the file at `path` and checks it; a file that cannot be read is
    // a HostError(EXIT_FILE) that names the system's cause.
    static MidiFile read(const std::string& path);

    std::size_t messageCount() const { return messages_; }
    // The time of the last message the file plays; 0 when it plays none.
    double lastSeconds() const { return lastSeconds_; }

    // The messages in time order (equal times in track order, then file
    // order). The file outlives its players.
    class Player {
    public:
        explicit Player(const MidiFile& file);
        ~Player();
        Player(Player&&) noexcept;
        Player& operator=(Player&&) noexcept;
        // The next message, valid until the next call; null after the last.
        const MidiMessage* next();

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    struct TempoChange {
        std::uint32_t tick;
        std::uint32_t microsecondsPerQuarter;
    };
    struct TrackSpan {
        std::size_t begin, end; // the events of a track chunk, in bytes
    };

private:
    std::string bytes_;
    std::uint32_t division_ = 0;
    std::vector<TrackSpan> tracks_;
    std::vector<TempoChange> tempos_; // by tick; equal ticks in file order
    std::size_t messages_ = 0;
    double lastSeconds_ = 0;
};

} // namespace wh_host
