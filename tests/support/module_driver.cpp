/*
 * Loads module files for tests and drives one module through the host interfaces the way the
 * outside host does. Each module file and its description are loaded once into a process-wide map
 * and never freed, so references into them outlive every test. A DrivenModule creates its module
 * through the file's factory with its own audio host, gives each described audio pin a float
 * buffer keyed by name, and opens it. Tests then send a first event list, process block by block,
 * and read back what the module sent from the host's records.
 */
#include "module_driver.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "mp_text_convert.h"

namespace wh_test {

namespace {

// Copies at most four bytes; fewer leave the rest zero, so an empty view gives 0.0f.
float floatOf(std::string_view bytes) {
    float v = 0.0f;
    std::memcpy(&v, bytes.data(), std::min<size_t>(bytes.size(), 4));
    return v;
}

// Only audio modules of the file are searched; the reference points into the cached description,
// which lives until the program ends.
const wh_host::ModuleDescription& describedModule(const std::string& file, const std::string& id) {
    const wh_host::ModuleDescription* m =
        builtModuleFile(file).description.find(id, wh::SUB_TYPE_AUDIO);
    if (!m) throw std::runtime_error(file + " describes no audio module " + id);
    return *m;
}

} // namespace

// The tests' own folder wins, so a test module shadows an installed one of the same name; a
// filesystem error while checking falls back to the module folder.
std::string builtModulePath(const std::string& name) {
    const std::string test = std::string(WH_TEST_MODULE_DIR) + "/" + name + ".whm";
    std::error_code ec;
    if (std::filesystem::exists(test, ec)) return test;
    return std::string(WH_MODULE_DIR) + "/" + name + ".whm";
}

const BuiltModuleFile& builtModuleFile(const std::string& name) {
    // Never unloaded: the file's own statics (its factory among them) are
    // destroyed at exit before anything here could release them.
    static auto* files = new std::map<std::string, const BuiltModuleFile*>;
    // Indexing creates a null slot on first use; if loading throws, the slot stays null and the
    // next call tries again.
    const BuiltModuleFile*& slot = (*files)[name];
    if (!slot) {
        const std::string path = builtModulePath(name);
        slot = new BuiltModuleFile{wh_host::ModuleFile(path),
                                   wh_host::readDescription(wh_host::descriptionPathFor(path))};
    }
    return *slot;
}

DrivenModule::DrivenModule(wh::IMpFactory& factory, const wh_host::ModuleDescription& description,
                           int32 blockSize, float sampleRate)
    : host(ledger, blockSize, sampleRate), description_(description) {
    void* object = nullptr;
    const std::wstring id = wh::wideFromUtf8(description_.id);
    if (factory.createInstance(id.c_str(), wh::SUB_TYPE_AUDIO, host.unknown(), &object) !=
            wh::MP_OK ||
        !object)
        throw std::runtime_error("cannot create " + description_.id);
    object_ = static_cast<wh::IMpUnknown*>(object);
    void* plugin = nullptr;
    // The result code is not checked; only a null interface counts as failure, and object_ is
    // released before throwing because the destructor will not run.
    object_->queryInterface(wh::MP_IID_PLUGIN2, &plugin);
    plugin_ = static_cast<wh::IMpPlugin2*>(plugin);
    if (!plugin_) {
        object_->release();
        throw std::runtime_error("no audio module interface: " + description_.id);
    }
    // A block size of zero or less still gives each buffer one frame.
    const auto frames = static_cast<size_t>(std::max(blockSize, 1));
    for (const wh_host::PinDescription& p : description_.pins)
        if (p.isAudio()) {
            auto& b = buffers_[p.name];
            // Inputs start at their described default, as a host holds them.
            b.assign(frames, p.output ? 0.0f : floatOf(p.defaultBytes));
            // std::map nodes never move, so pointers handed out here stay valid as later pins are
            // inserted.
            plugin_->setBuffer(p.id, b.data());
        }
    // A failing open does not throw; tests read the answer through openResult().
    openResult_ = plugin_->open();
}

DrivenModule::DrivenModule(const std::string& file, const std::string& id, int32 blockSize,
                           float sampleRate)
    : DrivenModule(*builtModuleFile(file).file.factory(), describedModule(file, id), blockSize,
                   sampleRate) {}

DrivenModule::~DrivenModule() {
    plugin_->release();
    object_->release();
}

int32 DrivenModule::pin(const std::string& name) const {
    const wh_host::PinDescription* p = description_.pinByName(name);
    if (!p) throw std::runtime_error("no pin " + name);
    return p->id;
}

std::vector<float>& DrivenModule::buffer(const std::string& name) {
    const auto it = buffers_.find(name);
    if (it == buffers_.end()) throw std::runtime_error("no audio pin " + name);
    return it->second;
}

void DrivenModule::fill(const std::string& name, float v) {
    auto& b = buffer(name);
    std::fill(b.begin(), b.end(), v);
}

wh_host::EventListBuilder DrivenModule::firstEvents(
    const std::map<std::string, double>& values, const std::vector<std::string>& streaming) const {
    std::vector<const wh_host::PinDescription*> inputs;
    for (const wh_host::PinDescription& p : description_.pins)
        if (!p.output) inputs.push_back(&p);
    // Events go out in pin id order, whatever order the description lists the pins in.
    std::sort(inputs.begin(), inputs.end(), [](auto* a, auto* b) { return a->id < b->id; });
    wh_host::EventListBuilder e;
    for (const wh_host::PinDescription* p : inputs) {
        const auto given = values.find(p->name);
        if (p->isAudio()) {
            // Every audio input gets a flag, true only when named in streaming; a value given for
            // an audio pin is ignored.
            e.streaming(0, p->id,
                        std::find(streaming.begin(), streaming.end(), p->name) != streaming.end());
        } else if (given == values.end()) {
            // Without a given value only control pins get their default; other pins get no event,
            // while a given value for a pin that is not Int, Float or Bool throws.
            if (p->isControl()) e.value(0, p->id, p->defaultBytes);
        } else if (p->type == wh_host::PinType::Int) {
            // The cast truncates toward zero: 2.9 becomes 2, -2.9 becomes -2.
            e.intValue(0, p->id, static_cast<int32>(given->second));
        } else if (p->type == wh_host::PinType::Float) {
            e.floatValue(0, p->id, static_cast<float>(given->second));
        } else if (p->type == wh_host::PinType::Bool) {
            e.boolValue(0, p->id, given->second != 0);
        } else {
            throw std::runtime_error("no number for pin " + p->name);
        }
    }
    // Graph start comes after all pin events at position 0.
    e.graphStart(0);
    return e;
}

int32 DrivenModule::process(int32 frames, wh_host::EventListBuilder& events) {
    return plugin_->process(frames, events.list(true));
}

// No events: a null list.
int32 DrivenModule::process(int32 frames) { return plugin_->process(frames, nullptr); }

std::vector<SentValue> DrivenModule::values() const {
    std::vector<SentValue> sent;
    for (const auto& r : host.records())
        if (r.kind == wh_host::AudioHost::Kind::Value)
            sent.push_back(
                {r.blockPosition, r.pinId, r.size == 4 ? floatOf(host.bytes(r)) : 0.0f, r.frame});
    return sent;
}

std::vector<SentStreaming> DrivenModule::streamingFlags() const {
    std::vector<SentStreaming> sent;
    for (const auto& r : host.records())
        if (r.kind == wh_host::AudioHost::Kind::Streaming)
            sent.push_back({r.blockPosition, r.pinId, r.streaming != 0});
    return sent;
}

int DrivenModule::sleepRequests() const {
    return static_cast<int>(
        std::count_if(host.records().begin(), host.records().end(),
                      [](const auto& r) { return r.kind == wh_host::AudioHost::Kind::Sleep; }));
}

std::optional<SentStreaming> DrivenModule::lastStreamingFlag(int32 pinId) const {
    const auto& records = host.records();
    // Searching from the end makes the first match the latest flag.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if (it->kind == wh_host::AudioHost::Kind::Streaming && it->pinId == pinId)
            return SentStreaming{it->blockPosition, it->pinId, it->streaming != 0};
    return std::nullopt;
}

} // namespace wh_test
