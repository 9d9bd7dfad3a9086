// Module description files: anything is refused with a HostError or read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "description.h"
#include "module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    try {
        const auto d = wh_host::parseDescription(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
        for (const auto& m : d.modules)
            for (const auto& p : m.pins) (void)wh_host::formatPinValue(p.type, p.defaultBytes);
    } catch (const wh_host::HostError&) {
    }
    return 0;
}
