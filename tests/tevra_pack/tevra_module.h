// A Tevra-Pack module from the built module file, driven block by block as
// the host drives it (the test support's module driver): a module that asked
// for sleep is not called until an event comes, and every block starts at
// its frame of the run, so that what the module sends is found by pin name
// and frame.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "module_driver.h"
#include "mp_text_convert.h"

namespace tevra_test {

using wh::int32;
using wh::int64;
using Record = wh_host::AudioHost::Record;
using Kind = wh_host::AudioHost::Kind;

inline const wh_test::BuiltModuleFile& pack() { return wh_test::builtModuleFile("Tevra-Pack"); }
inline wh::IMpFactory2& packFactory() { return *pack().file.factory(); }

class Module {
public:
    explicit Module(const std::string& id, int32 blockSize = 64, float rate = 48000.0f)
        : driven("Tevra-Pack", id, blockSize, rate), host(driven.host) {
        host.reserve(1 << 16, 1 << 16);
    }

    const wh_host::ModuleDescription& description() const { return driven.description(); }
    const wh_host::PinDescription& pin(const std::string& name) const {
        return *description().pinById(driven.pin(name));
    }

    // The buffer of an audio input or output of the block to come.
    float* in(const std::string& name) { return driven.buffer(name).data(); }
    const float* out(const std::string& name = "Output") { return driven.buffer(name).data(); }
    void fill(const std::string& name, float v) { driven.fill(name, v); }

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
    // The first block's events as the host sends them.
    void start(const std::map<std::string, double>& values = {},
               const std::vector<std::string>& streaming = {}) {
        events = driven.firstEvents(values, streaming);
    }

    // Runs one block (the host's block size unless given) with the events
    // added since the last block.
    void block(int32 frames = -1) {
        run(events.list(true), frames);
        events.clear();
    }
    void run(const wh::MpEvent* list, int32 frames = -1) {
        if (frames < 0) frames = host.blockSize();
        const int64 start = frame;
        frame += frames;
        if (host.sleeping() && !list) return; // its outputs hold their last values
        host.wake();
        host.setBlockStart(start);
        driven.plugin()->process(frames, list);
    }

    // What the module told the host about one pin, in order.
    std::vector<Record> records(const std::string& name, Kind kind) const {
        std::vector<Record> r;
        const int32 id = driven.pin(name);
        for (const Record& rec : host.records())
            if (rec.kind == kind && rec.pinId == id) r.push_back(rec);
        return r;
    }
    // The frames at which the pin's streaming flag was sent as `on`.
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

    wh_test::DrivenModule driven;
    wh_host::AudioHost& host;
    wh_host::EventListBuilder events;
    int64 frame = 0; // of the next block
};

} // namespace tevra_test
