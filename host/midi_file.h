// Standard MIDI Files as the messages they play: each message with its time
// in seconds (tempo changes honoured), running status expanded, a
// system-exclusive message whole from F0 to F7 (one that the file divides
// into packets at the time of its last packet), an escape (F7) as the bytes
// it holds, meta events left out. Read in one pass, in time linear in the
// size of the file apart from merging the tracks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wh_host {

struct TimedMidi {
    double seconds;
    std::string bytes;
};

// In time order (equal times in track order, then file order), so the last
// one is the last message the file plays. Throws HostError(EXIT_FILE) naming
// `name` when the bytes are no MIDI file, are cut short, give lengths that do
// not fit or times past 2^31 ticks.
std::vector<TimedMidi> parseMidiFile(std::string_view bytes, const std::string& name);
std::vector<TimedMidi> readMidiFile(const std::string& path);

} // namespace wh_host
