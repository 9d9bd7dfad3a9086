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

    // The texts transmitted on a pin, in order.
    std::vector<std::wstring> texts(int32 pinId) const {
        std::vector<std::wstring> found;
        for (const auto& t : host->transmissions)
            if (t.pinId == pinId) found.push_back(t.asText());
        return found;
    }
    std::optional<std::wstring> lastText(int32 pinId) const {
        const auto all = texts(pinId);
        if (all.empty()) return std::nullopt;
        return all.back();
    }
    std::vector<int32> order() const {
        std::vector<int32> ids;
        for (const auto& t : host->transmissions) ids.push_back(t.pinId);
        return ids;
    }

    wh_host::Ref<wh_host::GuiHost> host;
    std::unique_ptr<wh_host::GuiModule> module;
};

} // namespace tevra_test
