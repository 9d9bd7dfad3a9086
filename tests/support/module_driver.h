// Drives one module as the outside host does: created with an audio host, a
// buffer for every audio pin its description lists, opened, then processed
// block by block with event lists. What the module sends back is in the
// host's records.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio_host.h"
#include "description.h"
#include "event_list.h"
#include "module_file.h"
#include "mp_sdk_audio_interfaces.h"
#include "ref_ledger.h"

namespace wh_test {

using wh::int32;

// The path of the module file NAME.whm of this build: in the folder of the
// tests' own module files when it is one of them, else in the module folder.
std::string builtModulePath(const std::string& name);

// A module file of this build (as above) with its description, loaded on
// first use and kept until the program ends.
struct BuiltModuleFile {
    wh_host::ModuleFile file;
    wh_host::Description description;
};
const BuiltModuleFile& builtModuleFile(const std::string& name);

// A value the module sent; the 4 bytes of a float or int pin read as a float.
struct SentValue {
    int32 position, pin;
    float value;
    wh::int64 frame; // from the start of the run, as the host's block starts count
};
struct SentStreaming {
    int32 position, pin;
    bool streaming;
};

class DrivenModule {
public:
    // Throws std::runtime_error when the module cannot be created or is no
    // audio module.
    DrivenModule(wh::IMpFactory& factory, const wh_host::ModuleDescription& description,
                 int32 blockSize = 64, float sampleRate = 48000.0f);
    // The module of that id in a built module file.
    DrivenModule(const std::string& file, const std::string& id, int32 blockSize = 64,
                 float sampleRate = 48000.0f);
    ~DrivenModule();
    DrivenModule(const DrivenModule&) = delete;
    DrivenModule& operator=(const DrivenModule&) = delete;

    const wh_host::ModuleDescription& description() const { return description_; }
    // What open answered when the module was opened.
    int32 openResult() const { return openResult_; }
    int32 pin(const std::string& name) const;
    // The buffer of an audio pin; inputs start at their described default.
    std::vector<float>& buffer(const std::string& name);
    void fill(const std::string& name, float v);

    // The first block of a run: a value for every control input (the given
    // value, else its default), a streaming start for the audio inputs named
    // in streaming and a stop for the others, then the graph start.
    wh_host::EventListBuilder firstEvents(const std::map<std::string, double>& values,
                                          const std::vector<std::string>& streaming) const;

    // One block; the events go in the order they were added.
    int32 process(int32 frames, wh_host::EventListBuilder& events);
    int32 process(int32 frames);

    // What the module sent since the records were last cleared.
    std::vector<SentValue> values() const;
    std::vector<SentStreaming> streamingFlags() const;
    int sleepRequests() const;
    // The last streaming flag sent on a pin, if any.
    std::optional<SentStreaming> lastStreamingFlag(int32 pinId) const;

    wh::IMpPlugin2* plugin() const { return plugin_; }
    wh::IMpUnknown* object() const { return object_; }

    wh_host::RefLedger ledger;
    wh_host::AudioHost host;

private:
    wh_host::ModuleDescription description_;
    std::map<std::string, std::vector<float>> buffers_;
    wh::IMpUnknown* object_ = nullptr;
    wh::IMpPlugin2* plugin_ = nullptr;
    int32 openResult_ = 0;
};

} // namespace wh_test
