// MIDI files: anything is refused with a HostError or opens and plays, to
// its end, as many messages as it counted, each of at least one byte, in time
// order, the last at the time the file gave for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "midi_file.h"
#include "module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    try {
        const wh_host::MidiFile file(std::string(reinterpret_cast<const char*>(data), size),
                                     "fuzz.mid");
        wh_host::MidiFile::Player player(file);
        double last = 0;
        std::size_t count = 0;
        while (const wh_host::MidiMessage* m = player.next()) {
            if (m->bytes.empty() || !(m->seconds >= last)) std::abort();
            last = m->seconds;
            ++count;
        }
        if (count != file.messageCount() || last != file.lastSeconds()) std::abort();
    } catch (const wh_host::HostError&) {
    }
    return 0;
}
