/*
 * Loads the ZO-Pack module file once, through its exported factory, and reads the JSON description
 * that sits beside it. Module builds a name-to-pin table from that description, creates an
 * instance through the factory with a RecordingHost that logs the pin values and streaming flags
 * sent back, binds a buffer to each audio pin and opens the instance. Events collects pin,
 * streaming and graph-start events and links them into the list that process() takes. A caller
 * constructs a Module, fills its input buffers, passes the result of firstEvents() to the first
 * process() call, and calls process() without events after that.
 */
#include "zo_harness.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zo_test {

namespace {

// Parses the description file afresh on each call; a missing file throws here, and a malformed one
// throws from the parser.
nlohmann::json description() {
    std::ifstream in(PackFile::get().descriptionPath());
    if (!in) throw std::runtime_error("no module description beside the module file");
    return nlohmann::json::parse(in);
}

// Each char becomes one wchar_t with the same code value, because createInstance takes a wide id.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

} // namespace

// Every failure throws: the library not loading (with the loader's message), no MP_GetFactory
// symbol, a non-zero result or null object from it, or an object without the factory interface.
PackFile::PackFile() : json_(std::string(WH_MODULE_DIR) + "/ZO-Pack.json") {
    const std::string path = std::string(WH_MODULE_DIR) + "/ZO-Pack.whm";
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<int32 (*)(void**)>(dlsym(handle_, "MP_GetFactory"));
    if (!entry) throw std::runtime_error("no MP_GetFactory");
    void* unknown = nullptr;
    if (entry(&unknown) != 0 || !unknown) throw std::runtime_error("MP_GetFactory failed");
    void* factory = nullptr;
    static_cast<wh::IMpUnknown*>(unknown)->queryInterface(wh::MP_IID_FACTORY, &factory);
    factory_ = static_cast<wh::IMpFactory*>(factory);
    if (!factory_) throw std::runtime_error("no factory interface");
}

// If the constructor throws, the static is left uninitialised, and the language makes the next
// call try the load again.
PackFile& PackFile::get() {
    static PackFile file; // stays loaded until the program ends
    return file;
}

// Answers only for the host and unknown ids, adding a reference as the interface rules expect; any
// other id gets null and MP_NOSUPPORT.
int32 RecordingHost::queryInterface(const wh::MpGuid& iid, void** object) {
    if (iid == wh::MP_IID_HOST || iid == wh::MP_IID_UNKNOWN) {
        *object = static_cast<wh::IMpHost*>(this);
        addRef();
        return 0;
    }
    *object = nullptr;
    return wh::MP_NOSUPPORT;
}

int32 RecordingHost::sendPinValue(int32 position, int32 pin, int32 size, const void* data) {
    float v = 0.0f;
    // Only a 4-byte value is read as a float; a value of any other size is recorded as 0.
    if (size == 4) std::memcpy(&v, data, 4);
    values.push_back({position, pin, v});
    return 0;
}

int32 RecordingHost::sendPinStreaming(int32 position, int32 pin, int32 on) {
    streaming.push_back({position, pin, on != 0});
    return 0;
}

Events& Events::set(int32 time, int32 pin, int32 value) {
    // The 4 is the value size; the next pointer stays null until list() links the events.
    events_.push_back({time, wh::EVENT_PIN_SET, pin, 4, value, 0, nullptr, nullptr});
    return *this;
}

Events& Events::set(int32 time, int32 pin, float value) {
    // The float's bit pattern travels in the int32 field, so 1.0f is sent as 0x3F800000.
    int32 bits;
    std::memcpy(&bits, &value, 4);
    return set(time, pin, bits);
}

Events& Events::stream(int32 time, int32 pin, bool on) {
    events_.push_back({time, on ? wh::EVENT_PIN_STREAMING_START : wh::EVENT_PIN_STREAMING_STOP, pin,
                       0, 0, 0, nullptr, nullptr});
    return *this;
}

Events& Events::graphStart(int32 time) {
    events_.push_back({time, wh::EVENT_GRAPH_START, -1, 0, 0, 0, nullptr, nullptr});
    return *this;
}

const wh::MpEvent* Events::list() {
    // Links are made here rather than as events are added, because push_back may move the vector's
    // storage; the list holds until the next event is added, and an empty builder gives null.
    for (size_t i = 0; i + 1 < events_.size(); ++i) events_[i].next = &events_[i + 1];
    if (!events_.empty()) events_.back().next = nullptr;
    return events_.empty() ? nullptr : events_.data();
}

std::vector<std::string> describedIds() {
    std::vector<std::string> ids;
    const nlohmann::json d = description();
    for (const auto& m : d["modules"]) ids.push_back(m["id"].get<std::string>());
    return ids;
}

// A pin without an "id" takes the previous pin's id plus one, so pins listed as (none), (none), id
// 5, (none) get 0, 1, 5, 6; a default that is not a number becomes 0.
Module::Module(const std::string& id, int32 blockSize, float sampleRate) {
    host.blockSize = blockSize;
    host.sampleRate = sampleRate;
    const nlohmann::json d = description();
    for (const auto& m : d["modules"]) {
        if (m["id"] != id) continue;
        int32 next = 0;
        for (const auto& p : m["pins"]) {
            const int32 pinId = p.contains("id") ? p["id"].get<int32>() : next;
            next = pinId + 1;
            const auto& d = p["default"];
            pins_[p["name"]] = {pinId, p["type"], p["direction"] == "in",
                                d.is_number() ? d.get<double>() : 0.0};
        }
    }
    if (pins_.empty()) throw std::runtime_error("module not described: " + id);
    void* object = nullptr;
    if (PackFile::get().factory()->createInstance(wide(id).c_str(), 0, &host, &object) != 0 ||
        !object)
        throw std::runtime_error("cannot create " + id);
    object_ = static_cast<wh::IMpUnknown*>(object);
    void* plugin = nullptr;
    object_->queryInterface(wh::MP_IID_PLUGIN2, &plugin);
    plugin_ = static_cast<wh::IMpPlugin2*>(plugin);
    if (!plugin_) throw std::runtime_error("no audio module interface: " + id);
    // Only audio pins get a buffer, each bound with setBuffer before open(); the module keeps the
    // data pointer, so these vectors must not be resized afterwards.
    for (const auto& [name, info] : pins_)
        if (info.type == "audio") {
            auto& b = buffers_[name];
            // Inputs start at their described default, as a host holds them.
            b.assign(blockSize, info.input ? static_cast<float>(info.defaultValue) : 0.0f);
            plugin_->setBuffer(info.id, b.data());
        }
    plugin_->open();
}

Module::~Module() {
    // Drops the two references taken in the constructor: the plugin interface from queryInterface,
    // then the created object.
    if (plugin_) plugin_->release();
    if (object_) object_->release();
}

int32 Module::pin(const std::string& name) const {
    const auto it = pins_.find(name);
    if (it == pins_.end()) throw std::runtime_error("no pin " + name);
    return it->second.id;
}

std::vector<float>& Module::buffer(const std::string& name) {
    const auto it = buffers_.find(name);
    if (it == buffers_.end()) throw std::runtime_error("no audio pin " + name);
    return it->second;
}

void Module::fill(const std::string& name, float v) {
    auto& b = buffer(name);
    std::fill(b.begin(), b.end(), v);
}

Events Module::firstEvents(const std::map<std::string, double>& values,
                           const std::vector<std::string>& streaming) const {
    // Events go out in ascending pin id, for input pins only; a given value overrides the default,
    // an int pin truncates it (2.9 becomes 2), and an audio pin gets streaming start if named in
    // streaming, otherwise stop. A graph start at time 0 closes the list.
    std::vector<std::pair<int32, std::string>> byId;
    for (const auto& [name, info] : pins_) byId.emplace_back(info.id, name);
    std::sort(byId.begin(), byId.end());
    Events e;
    for (const auto& [id, name] : byId) {
        const PinInfo& info = pins_.at(name);
        if (!info.input) continue;
        const auto given = values.find(name);
        const double v = given != values.end() ? given->second : info.defaultValue;
        if (info.type == "int")
            e.set(0, id, static_cast<int32>(v));
        else if (info.type == "float")
            e.set(0, id, static_cast<float>(v));
        else if (info.type == "audio")
            e.stream(0, id, std::find(streaming.begin(), streaming.end(), name) != streaming.end());
    }
    e.graphStart(0);
    return e;
}

int32 Module::process(int32 frames, Events& events) {
    // The links are rebuilt on every call, so the same Events may be passed again.
    return plugin_->process(frames, events.list());
}

int32 Module::process(int32 frames) { return plugin_->process(frames, nullptr); }

} // namespace zo_test
