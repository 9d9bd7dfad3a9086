// Drives ZO-Pack modules through the built module file as a host would:
// dlopen, MP_GetFactory, createInstance by id, setBuffer for every audio
// pin (as the module description lists them), open, process with event
// lists, and a recording of what the module sends back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mp_sdk_audio_interfaces.h"

namespace zo_test {

using wh::int32;

// The module file, loaded once for the whole test program.
class PackFile {
public:
    static PackFile& get();
    wh::IMpFactory* factory() const { return factory_; }
    const std::string& descriptionPath() const { return json_; }

private:
    PackFile();
    void* handle_ = nullptr;
    wh::IMpFactory* factory_ = nullptr;
    std::string json_;
};

struct SentValue {
    int32 position, pin;
    float value; // the 4 bytes read as a float
};
struct SentStreaming {
    int32 position, pin;
    bool streaming;
};

class RecordingHost final : public wh::IMpHost {
public:
    int32 queryInterface(const wh::MpGuid& iid, void** object) override;
    int32 addRef() override { return ++refs; }
    int32 release() override { return --refs; }
    int32 sendPinValue(int32 position, int32 pin, int32 size, const void* data) override;
    int32 sendPinStreaming(int32 position, int32 pin, int32 streaming) override;
    int32 requestSleep() override {
        ++sleepRequests;
        return 0;
    }
    int32 readBlockSize(int32* frames) override {
        *frames = blockSize;
        return 0;
    }
    int32 readSampleRate(float* rate) override {
        *rate = sampleRate;
        return 0;
    }
    int32 openCloneIterator(wh::IMpUnknown** iterator) override {
        *iterator = nullptr;
        return wh::MP_NOSUPPORT;
    }

    void clear() {
        values.clear();
        streaming.clear();
        sleepRequests = 0;
    }

    int32 refs = 1;
    int32 blockSize = 64;
    float sampleRate = 48000.0f;
    std::vector<SentValue> values;
    std::vector<SentStreaming> streaming;
    int sleepRequests = 0;
};

// The event list of one block, in the order the events are added (which
// must be time order).
class Events {
public:
    Events& set(int32 time, int32 pin, int32 value);
    Events& set(int32 time, int32 pin, float value);
    Events& stream(int32 time, int32 pin, bool on);
    Events& graphStart(int32 time);
    const wh::MpEvent* list(); // null when empty
    bool empty() const { return events_.empty(); }

private:
    std::vector<wh::MpEvent> events_;
    std::vector<float> floats_;
};

struct PinInfo {
    int32 id;
    std::string type; // audio, int, float, ...
    bool input;
    double defaultValue;
};

// One module object with a buffer per audio pin.
class Module {
public:
    Module(const std::string& id, int32 blockSize = 64, float sampleRate = 48000.0f);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    int32 pin(const std::string& name) const;
    std::vector<float>& buffer(const std::string& name);
    // Fills an audio input buffer with one value.
    void fill(const std::string& name, float v);

    // The first block of a run: a value event for every control input (the
    // given value, else its default), a streaming start for the audio inputs
    // named in streaming and a stop for the others, then the graph start.
    Events firstEvents(const std::map<std::string, double>& values,
                       const std::vector<std::string>& streaming) const;

    int32 process(int32 frames, Events& events);
    int32 process(int32 frames); // no events

    wh::IMpPlugin2* plugin() const { return plugin_; }
    wh::IMpUnknown* object() const { return object_; }
    RecordingHost host;
    const std::map<std::string, PinInfo>& pins() const { return pins_; }

private:
    std::map<std::string, PinInfo> pins_;
    std::map<std::string, std::vector<float>> buffers_;
    wh::IMpUnknown* object_ = nullptr;
    wh::IMpPlugin2* plugin_ = nullptr;
};

// The ids in the module description, in its order.
std::vector<std::string> describedIds();

} // namespace zo_test
