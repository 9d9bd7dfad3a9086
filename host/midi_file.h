// Standard MIDI Files as the messages they play: each message with its time
// in seconds (tempo changes honoured), running status expanded, a
// system-exclusive message whole from F0 to F7, meta events left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wh_host {

struct TimedMidi {
    double seconds;
    std::string bytes;
};

// In time order (equal times in file order). Throws HostError(EXIT_FILE)
// naming `name` when the bytes are no MIDI file, are cut short or give
// lengths that do not fit.
std::vector<TimedMidi> parseMidiFile(std::string_view bytes, const std::string& name);
std::vector<TimedMidi> readMidiFile(const std::string& path);

} // namespace wh_host
