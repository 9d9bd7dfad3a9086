// The probe module file (the support library loads it once per test program),
// and small helpers for reading what the modules transmitted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_host.h"
#include "gui_module.h"
#include "gui_probe_pins.h"
#include "module_driver.h"
#include "pin_bytes.h"

namespace gui_core_test {

// Returns the module file built under the name "gui_core_probes"; the reference points into what
// wh_test::builtModuleFile returns, so every caller shares the same loaded file.
inline const wh_host::ModuleFile& probeFile() {
    return wh_test::builtModuleFile("gui_core_probes").file;
}

inline std::unique_ptr<wh_host::GuiModule> createProbe(const wchar_t* id, wh::IMpUnknown* host,
                                                       std::int32_t subType = 2,
                                                       std::int32_t* result = nullptr) {
    // Passes the module file's factory, the probe id, the sub-type and the host to
    // GuiModule::create; when result is non-null it receives the creation code, and the sub-type
    // defaults to 2.
    return wh_host::GuiModule::create(probeFile().factory(), id, subType, host, result);
}

inline std::vector<wh_host::Transmission> on(const wh_host::GuiHost& host, std::int32_t pinId) {
    // Keeps the transmissions in the order the host recorded them, so the last element is the
    // newest.
    std::vector<wh_host::Transmission> found;
    for (const auto& t : host.transmissions)
        if (t.pinId == pinId) found.push_back(t);
    return found;
}

inline std::optional<wh_host::Transmission> lastOn(const wh_host::GuiHost& host,
                                                   std::int32_t pinId) {
    auto found = on(host, pinId);
    // With nothing sent on the pin the answer is std::nullopt rather than an empty Transmission.
    if (found.empty()) return std::nullopt;
    return found.back();
}

using wh_test::bytesOf;

// Copies the text's bytes as they are, without a terminator, next to the overloads that
// wh_test::bytesOf supplies.
inline std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline float floatFromBits(std::uint32_t bits) {
    float f;
    // memcpy reinterprets the 32 bits without breaking aliasing rules; for example, the IEEE 754
    // pattern 0x3F800000 gives 1.0f.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace gui_core_test
