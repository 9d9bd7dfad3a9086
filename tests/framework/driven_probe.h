// A probe module driven block by block, with a transcript of what it did.
#pragma once

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "description.h"
#include "event_list.h"
#include "probe_support.h"

namespace fw_test {

inline std::string hexOf(std::string_view bytes) {
    return wh_host::formatPinValue(wh_host::PinType::Blob, bytes);
}
template <class T>
std::string hexOfValue(const T& v) {
    return hexOf(std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
}
inline std::string wideBytes(const std::wstring& w) {
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
}

// What the module did, one line per host record: a report of the probe as
// it came, "value PIN HEX" for a pin value, "flag PIN 0|1" for a streaming
// flag, "sleep" for a sleep request.
inline std::string transcriptLine(const wh_host::AudioHost& host,
                                  const wh_host::AudioHost::Record& r) {
    using Kind = wh_host::AudioHost::Kind;
    switch (r.kind) {
    case Kind::Value:
        if (r.pinId == probe::PROBE_LOG_PIN) return std::string(host.bytes(r));
        return "value " + std::to_string(r.pinId) + " " + hexOf(host.bytes(r));
    case Kind::Streaming:
        return "flag " + std::to_string(r.pinId) + " " + std::to_string(r.streaming);
    case Kind::Sleep: return "sleep";
    }
    return "";
}

class DrivenProbe {
public:
    DrivenProbe(const wchar_t* id, std::initializer_list<wh::int32> audioPins,
                wh::int32 blockSize = 64)
        : probe(id, blockSize) {
        if (probe.plugin) {
            probe.giveBuffers(audioPins);
            probe.plugin->open();
        }
    }

    // Processes one block of the host's block size (or frames) with the
    // events added to `events` since the last block; answers the transcript
    // of that block.
    static constexpr wh::int32 HOST_BLOCK = std::numeric_limits<wh::int32>::min();
    std::vector<std::string> block(wh::int32 frames = HOST_BLOCK, bool keepOrder = false) {
        result = probe.plugin->process(frames == HOST_BLOCK ? probe.host.blockSize() : frames,
                                       events.list(keepOrder));
        events.clear();
        std::vector<std::string> lines;
        const auto& records = probe.host.records();
        for (; seen < records.size(); ++seen)
            lines.push_back(transcriptLine(probe.host, records[seen]));
        return lines;
    }

    ProbeInstance probe;
    wh_host::EventListBuilder events;
    wh::int32 result = 0;

private:
    size_t seen = 0;
};

} // namespace fw_test
