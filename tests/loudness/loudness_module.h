#pragma once
// Runs "WH Loudness" from the built module file, across the dlopen boundary, the way a host
// does: buffers, open, then block by block with the first block's initial pin values,
// streaming starts and graph start, and reset events where asked.

#include "meter_trace.h"
#include "audio_host.h"
#include "event_list.h"
#include "module_file.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace loudness_test {

constexpr wh::int32 kSignalL = 0, kSignalR = 1, kOption = 2, kReset = 3, kFirstOutput = 4;

inline wh_host::ModuleFile& loudnessFile() {
    static wh_host::ModuleFile file(std::string(WH_MODULE_DIR) + "/Loudness.whm");
    return file;
}

class LoudnessModule {
public:
    LoudnessModule(wh::int32 blockSize, float rate) : host(ledger, blockSize, rate) {
        void* object = nullptr;
        result =
            loudnessFile().factory()->createInstance(L"WH Loudness", 0, host.unknown(), &object);
        plugin = static_cast<wh::IMpPlugin2*>(object);
        if (plugin == nullptr) throw std::runtime_error("WH Loudness was not created");
        left.assign(static_cast<std::size_t>(blockSize), 0.0f);
        right.assign(static_cast<std::size_t>(blockSize), 0.0f);
        plugin->setBuffer(kSignalL, left.data());
        plugin->setBuffer(kSignalR, right.data());
    }
    ~LoudnessModule() {
        if (plugin) plugin->release();
    }
    LoudnessModule(const LoudnessModule&) = delete;
    LoudnessModule& operator=(const LoudnessModule&) = delete;

    // The events of the first block: every control input, both inputs streaming, graph start.
    void firstBlockEvents(wh_host::EventListBuilder& events) const {
        events.intValue(0, kOption, 0).boolValue(0, kReset, false);
        events.streaming(0, kSignalL, true).streaming(0, kSignalR, true).graphStart(0);
    }

    // The output values the module sent, in time order, from the host's records.
    MeterTrace trace() const {
        MeterTrace t;
        for (const auto& r : host.records()) {
            if (r.kind != wh_host::AudioHost::Kind::Value) continue;
            const int result = r.pinId - kFirstOutput;
            if (result < 0 || result >= kResultCount || r.size != 4) continue;
            float v;
            std::memcpy(&v, host.bytes(r).data(), 4);
            t.events.push_back({r.frame, result, v});
            t.last[result] = v;
        }
        return t;
    }

    wh_host::RefLedger ledger;
    wh_host::AudioHost host;
    wh::int32 result = 0;
    wh::IMpPlugin2* plugin = nullptr;
    std::vector<float> left, right;
};

inline MeterTrace runModule(const Programme& p, const RunOptions& options = {}) {
    LoudnessModule m(options.blockSize, static_cast<float>(p.rate));
    m.plugin->open();
    wh_host::EventListBuilder events;
    std::size_t nextReset = 0;
    bool resetHigh = false;
    for (std::int64_t start = 0; start < p.frames(); start += options.blockSize) {
        const int n =
            static_cast<int>(std::min<std::int64_t>(options.blockSize, p.frames() - start));
        std::copy_n(p.left.begin() + start, n, m.left.begin());
        std::copy_n(p.right.begin() + start, n, m.right.begin());
        events.clear();
        if (start == 0) m.firstBlockEvents(events);
        if (resetHigh) { // the reset input goes back to false at the next block
            events.boolValue(0, kReset, false);
            resetHigh = false;
        }
        while (nextReset < options.resets.size() && options.resets[nextReset] < start + n) {
            const auto at =
                static_cast<wh::int32>(std::max(options.resets[nextReset++], start) - start);
            if (resetHigh) events.boolValue(at, kReset, false);
            events.boolValue(at, kReset, true);
            resetHigh = true;
        }
        m.host.setBlockStart(start);
        m.plugin->process(n, events.list());
    }
    return m.trace();
}

} // namespace loudness_test
