// What the benchmarks of module files share: a fixed noise block, the module
// files of the build, and an audio module created on a host of the caller's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio_host.h"
#include "module_file.h"
#include "mp_sdk_audio_interfaces.h"

namespace wh_bench {

// Uniform noise in [-0.5, 0.5), the same in every run.
inline std::vector<float> noise(int frames) {
    std::vector<float> v(static_cast<size_t>(frames));
    std::uint32_t seed = 12345;
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
    return v;
}

// NAME.whm of the build, loaded once and never unloaded: the file's own
// statics (its factory) are destroyed at exit before anything here could
// let go of them.
inline wh_host::ModuleFile& moduleFile(const std::string& name) {
    static auto* files = new std::map<std::string, std::unique_ptr<wh_host::ModuleFile>>;
    auto& file = (*files)[name];
    if (!file)
        file =
            std::make_unique<wh_host::ModuleFile>(std::string(WH_MODULE_DIR) + "/" + name + ".whm");
    return *file;
}

// An audio module of a module file, released with this object.
class AudioModule {
public:
    AudioModule(const std::string& file, const wchar_t* id, wh_host::AudioHost& host) {
        void* object = nullptr;
        moduleFile(file).factory()->createInstance(id, 0, host.unknown(), &object);
        unknown_ = static_cast<wh::IMpUnknown*>(object);
        void* table = nullptr;
        if (unknown_) unknown_->queryInterface(wh::MP_IID_PLUGIN2, &table);
        plugin_ = static_cast<wh::IMpPlugin2*>(table);
    }
    ~AudioModule() {
        if (plugin_) plugin_->release();
        if (unknown_) unknown_->release();
    }
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;

    wh::IMpPlugin2* operator->() const { return plugin_; }

private:
    wh::IMpUnknown* unknown_ = nullptr;
    wh::IMpPlugin2* plugin_ = nullptr;
};

} // namespace wh_bench
