// MIDI files: anything is refused with a HostError or read into messages
// that each hold at least one byte, in time order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "midi_file.h"
#include "module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    try {
        const auto messages = wh_host::parseMidiFile(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.mid");
        double last = 0;
        for (const auto& m : messages) {
            if (m.bytes.empty() || !(m.seconds >= last)) std::abort();
            last = m.seconds;
        }
    } catch (const wh_host::HostError&) {
    }
    return 0;
}
