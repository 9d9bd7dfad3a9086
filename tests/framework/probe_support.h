// Loading the probe module file and reading what its probes report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio_host.h"
#include "mp_sdk_audio_interfaces.h"
#include "module_driver.h"
#include "module_file.h"
#include "probe_protocol.h"

namespace fw_test {

inline std::string probeFilePath() { return std::string(WH_TEST_MODULE_DIR) + "/fw_probes.whm"; }

// The probe module file, loaded once for the test program.
inline const wh_host::ModuleFile& probeFile() { return wh_test::builtModuleFile("fw_probes").file; }

// The lines a probe reported, in order.
inline std::vector<std::string> reports(const wh_host::AudioHost& host) {
    std::vector<std::string> lines;
    for (const auto& r : host.records())
        if (r.kind == wh_host::AudioHost::Kind::Value && r.pinId == probe::PROBE_LOG_PIN)
            lines.emplace_back(host.bytes(r));
    return lines;
}

// A module made with an audio host, released at the end of its life.
class ProbeInstance {
public:
    ProbeInstance(const wchar_t* id, wh::int32 blockSize = 64, float rate = 48000.0f)
        : host(ledger, blockSize, rate) {
        void* object = nullptr;
        result = probeFile().factory()->createInstance(id, 0, host.unknown(), &object);
        unknown = static_cast<wh::IMpUnknown*>(object);
        if (unknown) {
            void* p = nullptr;
            unknown->queryInterface(wh::MP_IID_PLUGIN2, &p);
            plugin = static_cast<wh::IMpPlugin2*>(p);
        }
    }
    ~ProbeInstance() {
        if (plugin) plugin->release();
        if (unknown) unknown->release();
    }
    ProbeInstance(const ProbeInstance&) = delete;
    ProbeInstance& operator=(const ProbeInstance&) = delete;

    // Hands the module a buffer of the block size for each pin id given.
    void giveBuffers(std::initializer_list<wh::int32> pinIds) {
        for (wh::int32 id : pinIds) {
            buffers.emplace_back(static_cast<size_t>(host.blockSize()), 0.0f);
            plugin->setBuffer(id, buffers.back().data());
        }
    }

    wh_host::RefLedger ledger;
    wh_host::AudioHost host;
    wh::int32 result = 0;
    wh::IMpUnknown* unknown = nullptr;
    wh::IMpPlugin2* plugin = nullptr;
    std::vector<std::vector<float>> buffers;
};

} // namespace fw_test
