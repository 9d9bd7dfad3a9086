// A Tevra-Pack module from the built module file, driven block by block as
// the host drives it: the host library's loader, audio host, event lists,
// block runner and the pack's description (pin ids and types by name).
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio_host.h"
#include "block_runner.h"
#include "description.h"
#include "event_list.h"
#include "module_file.h"
#include "mp_text_convert.h"

namespace tevra_test {

using wh::int32;
using wh::int64;
using Record = wh_host::AudioHost::Record;
using Kind = wh_host::AudioHost::Kind;

inline const std::string& packPath() {
    static const std::string path = std::string(WH_MODULE_DIR) + "/Tevra-Pack.whm";
    return path;
}

inline wh_host::ModuleFile& packFile() {
    static wh_host::ModuleFile file(packPath()); // loaded until the program ends
    return file;
}

inline const wh_host::Description& packDescription() {
    static const wh_host::Description d =
        wh_host::readDescription(wh_host::descriptionPathFor(packPath()));
    return d;
}

// Creates an audio module of the pack with an audio host of its own; null
// when the factory answers otherwise.
inline wh::IMpUnknown* createAudio(const std::wstring& id, wh_host::AudioHost& host,
                                   int32* result = nullptr) {
    void* object = nullptr;
    const int32 r = packFile().factory()->createInstance(id.c_str(), 0, host.unknown(), &object);
    if (result) *result = r;
    return static_cast<wh::IMpUnknown*>(object);
}

class Module {
public:
    explicit Module(const std::string& id, int32 blockSize = 64, float rate = 48000.0f)
        : host(ledger, blockSize, rate) {
        description = packDescription().find(id, 0);
        if (!description) throw std::runtime_error("not described: " + id);
        object = createAudio(wh::wideFromUtf8(id), host);
        if (!object) throw std::runtime_error("not created: " + id);
        void* p = nullptr;
        object->queryInterface(wh::MP_IID_PLUGIN2, &p);
        plugin = static_cast<wh::IMpPlugin2*>(p);
        std::vector<int32> ins, outs;
        for (const wh_host::PinDescription& pin : description->pins)
            if (pin.isAudio()) {
                (pin.output ? outs : ins).push_back(pin.id);
                (pin.output ? outNames : inNames).push_back(pin.name);
            }
        runner = std::make_unique<wh_host::BlockRunner>(*plugin, host, ins, outs);
        runner->prepare();
        host.reserve(1 << 16, 1 << 16);
    }
    ~Module() {
        runner.reset();
        if (plugin) plugin->release();
        if (object) object->release();
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const wh_host::PinDescription& pin(const std::string& name) const {
        const wh_host::PinDescription* p = description->pinByName(name);
        if (!p) throw std::runtime_error("no pin " + name);
        return *p;
    }

    // The buffer of an audio input or output of the block to come.
    float* in(const std::string& name) { return runner->input(index(inNames, name)); }
    const float* out(const std::string& name = "Output") const {
        return runner->output(index(outNames, name));
    }
    void fill(const std::string& name, float v) { std::fill_n(in(name), host.blockSize(), v); }

    // A control value typed as the description types the pin.
    void set(int32 offset, const std::string& name, double v) {
        const wh_host::PinDescription& p = pin(name);
        switch (p.type) {
        case wh_host::PinType::Bool: events.boolValue(offset, p.id, v != 0); break;
        case wh_host::PinType::Int: events.intValue(offset, p.id, static_cast<int32>(v)); break;
        default: events.floatValue(offset, p.id, static_cast<float>(v));
        }
    }
    void stream(int32 offset, const std::string& name, bool on) {
        events.streaming(offset, pin(name).id, on);
    }

    // The first block's events as the host sends them: every control input
    // (its default unless given), a streaming flag for every audio input
    // (streaming: those listed), then the graph start.
    void start(const std::vector<std::pair<std::string, double>>& values = {},
               const std::vector<std::string>& streaming = {}) {
        for (const wh_host::PinDescription& p : description->pins) {
            if (p.output || p.type == wh_host::PinType::Midi) continue;
            if (p.isAudio()) {
                stream(0, p.name,
                       std::find(streaming.begin(), streaming.end(), p.name) != streaming.end());
                continue;
            }
            bool given = false;
            for (const auto& [name, v] : values)
                if (name == p.name) {
                    set(0, name, v);
                    given = true;
                }
            if (!given) events.value(0, p.id, p.defaultBytes);
        }
        events.graphStart(0);
    }

    // Runs one block (the host's block size unless given) with the events
    // added since the last block.
    void block(int32 frames = -1) {
        if (frames < 0) frames = host.blockSize();
        runner->runBlock(frame, frames, events.list(true));
        events.clear();
        frame += frames;
    }

    // What the module told the host about one pin, in order.
    std::vector<Record> records(const std::string& name, Kind kind) const {
        std::vector<Record> r;
        const int32 id = pin(name).id;
        for (const Record& rec : host.records())
            if (rec.kind == kind && rec.pinId == id) r.push_back(rec);
        return r;
    }
    // The frames at which the pin's streaming flag was last sent as `on`.
    std::vector<int64> flagFrames(const std::string& name, bool on) const {
        std::vector<int64> f;
        for (const Record& r : records(name, Kind::Streaming))
            if ((r.streaming != 0) == on) f.push_back(r.frame);
        return f;
    }
    template <class T>
    std::vector<T> sent(const std::string& name) const {
        std::vector<T> v;
        for (const Record& r : records(name, Kind::Value)) {
            T x{};
            std::memcpy(&x, host.bytes(r).data(), std::min(sizeof x, host.bytes(r).size()));
            v.push_back(x);
        }
        return v;
    }
    bool lastFlag(const std::string& name) const {
        const auto r = records(name, Kind::Streaming);
        return !r.empty() && r.back().streaming != 0;
    }

    wh_host::RefLedger ledger;
    wh_host::AudioHost host;
    const wh_host::ModuleDescription* description = nullptr;
    wh::IMpUnknown* object = nullptr;
    wh::IMpPlugin2* plugin = nullptr;
    std::unique_ptr<wh_host::BlockRunner> runner;
    wh_host::EventListBuilder events;
    int64 frame = 0; // of the next block

private:
    static size_t index(const std::vector<std::string>& names, const std::string& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        throw std::runtime_error("no audio pin " + name);
    }
    std::vector<std::string> inNames, outNames;
};

} // namespace tevra_test
