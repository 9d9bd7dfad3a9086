// A GUI module of the built Tevra-Pack file with a host of its own, as the
// host drives it, and what it transmitted pin by pin.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui_host.h"
#include "gui_module.h"
#include "pin_bytes.h"
#include "tevra_module.h"

namespace tevra_test {

using wh_test::bytesOf;

struct GuiModuleUnderTest {
    explicit GuiModuleUnderTest(const std::wstring& id)
        : module(wh_host::GuiModule::create(pack().file.factory(), id, 2, host->unknown())) {}

    // The transmissions on one pin since the last clear.
    std::vector<wh_host::Transmission> on(int32 pinId) const {
        std::vector<wh_host::Transmission> found;
        for (const auto& t : host->transmissions)
            if (t.pinId == pinId) found.push_back(t);
        return found;
    }
    std::vector<float> floatsOn(int32 pinId) const {
        std::vector<float> v;
        for (const auto& t : on(pinId)) v.push_back(t.asFloat());
        return v;
    }
    std::vector<std::wstring> textsOn(int32 pinId) const {
        std::vector<std::wstring> v;
        for (const auto& t : on(pinId)) v.push_back(t.asText());
        return v;
    }
    void clear() { host->transmissions.clear(); }

    wh_host::Ref<wh_host::GuiHost> host = wh_host::GuiHost::create();
    std::unique_ptr<wh_host::GuiModule> module;
};

} // namespace tevra_test
