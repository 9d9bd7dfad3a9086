// A Tevra-Pack GUI module from the built module file on a stand-in host,
// with what it transmitted read back per pin.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_host.h"
#include "gui_module.h"
#include "tevra_module.h"

namespace tevra_test {

struct GuiFixture {
    explicit GuiFixture(const std::wstring& id, int32 subType = 2,
                        wh_host::GuiHostOptions options = {})
        : host(wh_host::GuiHost::create(std::move(options))),
          module(wh_host::GuiModule::create(&packFactory(), id, subType, host->unknown())) {}
    // The same from another module file.
    GuiFixture(wh::IMpFactory2& factory, const std::wstring& id, int32 subType,
               wh_host::GuiHostOptions options)
        : host(wh_host::GuiHost::create(std::move(options))),
          module(wh_host::GuiModule::create(&factory, id, subType, host->unknown())) {}

    // The transmissions on one pin since the last clear, in order.
    std::vector<wh_host::Transmission> on(int32 pinId) const {
        std::vector<wh_host::Transmission> found;
        for (const auto& t : host->transmissions)
            if (t.pinId == pinId) found.push_back(t);
        return found;
    }
    std::vector<std::wstring> texts(int32 pinId) const {
        std::vector<std::wstring> found;
        for (const auto& t : on(pinId)) found.push_back(t.asText());
        return found;
    }
    std::vector<float> floats(int32 pinId) const {
        std::vector<float> found;
        for (const auto& t : on(pinId)) found.push_back(t.asFloat());
        return found;
    }
    std::optional<std::wstring> lastText(int32 pinId) const {
        const auto all = texts(pinId);
        if (all.empty()) return std::nullopt;
        return all.back();
    }
    // The pins transmitted on, in order.
    std::vector<int32> order() const {
        std::vector<int32> ids;
        for (const auto& t : host->transmissions) ids.push_back(t.pinId);
        return ids;
    }
    void clear() { host->transmissions.clear(); }

    wh_host::Ref<wh_host::GuiHost> host;
    std::unique_ptr<wh_host::GuiModule> module;
};

} // namespace tevra_test
