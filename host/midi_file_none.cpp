// Builds without the MIDI file reader (Windows): --midi is refused.
#include "midi_file.h"

#include "module_file.h"

namespace wh_host {

std::vector<TimedMidi> parseMidiFile(std::string_view, const std::string& name) {
    throw HostError(EXIT_USAGE, "this build of wh-host reads no MIDI files (" + name + ")");
}

std::vector<TimedMidi> readMidiFile(const std::string& path) { return parseMidiFile({}, path); }

} // namespace wh_host
