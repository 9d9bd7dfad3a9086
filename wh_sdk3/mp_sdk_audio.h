// Audio module bases and the audio-side pins.
//
// A module derives from MpBase2 (block functions take a frame count and
// work from the current block position) or MpBase (block functions take a
// buffer offset and a frame count), registers its pins in its constructor in
// index order, and chooses its block function with setSubProcess:
//
//   class Gain : public MpBase2 {
//   public:
//       Gain() {
//           initializePin(in);            // id 0
//           initializePin(gain);          // id 1
//           initializePin(out);           // id 2
//           setSubProcess(&Gain::subProcess);
//       }
//       void onSetPins() override { out.setStreaming(in.isStreaming()); }
//       void subProcess(int32 frames) {    // [audio] allocates nothing
//           const float* i = in.getBuffer() + getBlockPosition();
//           float* o = out.getBuffer() + getBlockPosition();
//           for (int32 k = 0; k < frames; ++k) o[k] = i[k] * gain.value;
//       }
//   private:
//       AudioInPin in; FloatInPin gain; AudioOutPin out;
//   };
//   static bool registered = wh::Register<Gain>::withId(L"Gain");
#pragma once

#include <map>
#include <string>

#include "mp_sdk_audio_interfaces.h"
#include "mp_sdk_base.h"
#include "mp_sdk_common.h"
#include "mp_text_convert.h"

namespace wh {

// Pin data types and directions.
inline constexpr int32 MP_TEXT = 1;
inline constexpr int32 MP_MIDI = 2;
inline constexpr int32 MP_BOOL = 4;
inline constexpr int32 MP_AUDIO = 5;
inline constexpr int32 MP_FLOAT32 = 6;
inline constexpr int32 MP_INT32 = 8;
inline constexpr int32 MP_BLOB = 10;
inline constexpr int32 DR_IN = 0;
inline constexpr int32 DR_OUT = 1;

// The data of an event and its size, bounded by what the event can hold: at
// most the 4 inline bytes when there is no data pointer, never negative.
inline const void* eventData(const MpEvent* e) {
    return e->dataPointer ? e->dataPointer : static_cast<const void*>(&e->inlineData);
}
inline int32 eventDataSize(const MpEvent* e) {
    if (e->dataSize <= 0) return 0;
    if (!e->dataPointer && e->dataSize > 4) return 4;
    return e->dataSize;
}

} // namespace wh

class MpPluginBase;
class MpPinBase;

namespace wh {
template <class M>
class AudioSlotGuard;
} // namespace wh

// An event handler: a member function of the module.
using MpBaseMemberPtr = void (MpPluginBase::*)(const wh::MpEvent*);

class MpPluginBase : public wh::IMpPlugin,
                     public wh::IMpPlugin2,
                     public IoldSchoolInitialisation,
                     public wh::IMpLegacyInitialization {
public:
    using int32 = wh::int32;

    // Used by wh::Register<T>.
    static constexpr int32 registrationSubType = wh::SUB_TYPE_AUDIO;
    wh::IMpUnknown* mainInterface() { return static_cast<wh::IMpPlugin2*>(this); }
    // What the factory creates of module class M (see wh::Register).
    template <class M>
    using BoundaryGuard = wh::AudioSlotGuard<M>;

    MpPluginBase() = default;
    MpPluginBase(const MpPluginBase&) = delete;
    MpPluginBase& operator=(const MpPluginBase&) = delete;

    int32 queryInterface(const wh::MpGuid& iid, void** object) override;
    // The count is the framework's: no module code runs here but the
    // destructors, which throw nothing.
    int32 addRef() final { return ++refCount; }
    int32 release() final;

    int32 open() override { return wh::MP_OK; }
    int32 setBuffer(int32 pinId, float* buffer) override;
    int32 process(int32 frames, wh::MpEvent* events) override; // forwards to the const form
    int32 receiveMessageFromGui(int32 id, int32 size, void* data) override;

    // Own operations, in table order.
    virtual ~MpPluginBase();
    // Takes the processor host and the audio host; a second call first lets go
    // of what the first one took. Answers the audio host query.
    int32 setHost(wh::IMpUnknown* host) override;
    int32 process(int32 frames, const wh::MpEvent* events) override = 0;
    int32 receiveMessageFromGui(int32 id, int32 size, const void* data) override;
    virtual void onMidiMessage(int32 pinId, const unsigned char* data, int32 size);
    virtual void onMidiMessage(int32 pinId, unsigned char* data, int32 size);
    virtual void onSetPins() {}
    virtual void OnPinStreamingChange(bool isStreaming) = 0;
    virtual void onGraphStart();

    // Registers a pin under the largest id so far plus 1 (the first 0).
    void initializePin(MpPinBase& pin, MpBaseMemberPtr handler = nullptr);
    // An id that is already registered keeps its first pin.
    void initializePin(int32 id, MpPinBase& pin, MpBaseMemberPtr handler = nullptr);
    template <class T>
    void initializePin(MpPinBase& pin, void (T::*handler)(const wh::MpEvent*)) {
        initializePin(pin, static_cast<MpBaseMemberPtr>(handler));
    }
    template <class T>
    void initializePin(int32 id, MpPinBase& pin, void (T::*handler)(const wh::MpEvent*)) {
        initializePin(id, pin, static_cast<MpBaseMemberPtr>(handler));
    }

    // The default handler of MIDI inputs.
    void midiHelper(const wh::MpEvent* event);

    wh::IMpHost* getHost() const { return host; }
    int32 getBlockPosition() const { return blockPosition; }
    // The host's block size and sample rate; 0 without an audio host.
    int32 getBlockSize() const;
    float getSampleRate() const;
    void resetSleepCounter() { sleepCountdown = getBlockSize(); }
    // Tells the host of a fault the user should know of (one line of UTF-8,
    // without the module's name); MP_NOSUPPORT when the host takes no such
    // report. Rare: it may ask the host for an interface. [audio]
    int32 reportFault(const char* utf8Text) const;

protected:
    // The three steps of applying one event.
    void preProcessEvent(const wh::MpEvent* event);
    void processEvent(const wh::MpEvent* event);
    void postProcessEvent(const wh::MpEvent* event);
    // Applies the events of one time stamp; answers the first event after them.
    const wh::MpEvent* applyTimeStamp(const wh::MpEvent* first);
    static bool setsPins(const wh::MpEvent* event) {
        return event->eventKind >= wh::EVENT_PIN_SET &&
               event->eventKind <= wh::EVENT_PIN_STREAMING_STOP;
    }

    int32 refCount = 1;
    wh::IMpHost* host = nullptr;
    wh::IMpProcessorHost* processorHost = nullptr;
    std::map<int32, MpPinBase*> pins; // members of the module, not owned
    int32 blockPosition = 0;
    int32 sleepCountdown = 0;
    int32 streamingCount = 0;
    int32 sleepRequest = -1; // -1 sleep when nothing streams, 1 sleep, 0 stay awake
    bool eventsDone = true;  // false while running the frames in front of an event
    bool messageGuard = false;

    friend class MpPinBase;
    friend class AudioInPin;
    friend class AudioOutPin;
};

// The event walk, the streaming count and the sleep switch, over the
// parameters of the block function: (frames), which works from the current
// block position (MpBase2), or (bufferOffset, frames) (MpBase).
template <class... BlockArgs>
class MpBlockBase : public MpPluginBase {
    static constexpr bool kTakesOffset = sizeof...(BlockArgs) == 2;
    static_assert(sizeof...(BlockArgs) == 1 || kTakesOffset);

public:
    using SubProcess_ptr = void (MpBlockBase::*)(BlockArgs...);
    using MpPluginBase::process;

    int32 process(int32 frames, const wh::MpEvent* events) override;
    void OnPinStreamingChange(bool isStreaming) override;

    // Chooses the block function; while the module winds down to sleep only
    // the target changes, and the pre-sleep stage hands over to it later.
    template <class T>
    void setSubProcess(void (T::*function)(BlockArgs...)) {
        const auto fn = static_cast<SubProcess_ptr>(function);
        if (currentSubProcess == targetSubProcess) currentSubProcess = fn;
        targetSubProcess = fn;
    }
    void setSleep(bool sleep);

    void subProcessNothing(BlockArgs...) {}
    void subProcessPreSleep(BlockArgs... args);

protected:
    SubProcess_ptr currentSubProcess = &MpBlockBase::subProcessPreSleep;
    SubProcess_ptr targetSubProcess = &MpBlockBase::subProcessNothing;

private:
    // Runs fn for frames from position of the block. [audio]
    void run(SubProcess_ptr fn, int32 position, int32 frames);
    void preSleep(int32 position, int32 frames);
};

extern template class MpBlockBase<wh::int32>;
extern template class MpBlockBase<wh::int32, wh::int32>;

// Base of audio modules whose block functions take a frame count and work
// from the current block position.
class MpBase2 : public MpBlockBase<wh::int32> {};

// Base of audio modules whose block functions take a buffer offset and a
// frame count.
class MpBase : public MpBlockBase<wh::int32, wh::int32> {};

namespace wh {

// The object the factory makes of an audio module class M: every slot that
// can run module code answers MP_FAIL when an exception escapes it.
template <class M>
class AudioSlotGuard : public M, public UnguardedHostHandover {
public:
    using M::M;

    // A query that throws leaves no answer behind.
    int32 queryInterface(const MpGuid& iid, void** object) final {
        if (object) *object = nullptr;
        return guardedSlot([&] { return M::queryInterface(iid, object); });
    }
    int32 setHost(IMpUnknown* host) final {
        return guardedSlot([&] { return M::setHost(host); });
    }
    int32 open() final {
        return guardedSlot([&] { return M::open(); });
    }
    int32 setBuffer(int32 pinId, float* buffer) final {
        return guardedSlot([&] { return M::setBuffer(pinId, buffer); });
    }
    int32 process(int32 frames, MpEvent* events) final {
        return guardedSlot([&] { return M::process(frames, events); });
    }
    int32 process(int32 frames, const MpEvent* events) final {
        return guardedSlot([&] { return M::process(frames, events); });
    }
    int32 receiveMessageFromGui(int32 id, int32 size, void* data) final {
        return guardedSlot([&] { return M::receiveMessageFromGui(id, size, data); });
    }
    int32 receiveMessageFromGui(int32 id, int32 size, const void* data) final {
        return guardedSlot([&] { return M::receiveMessageFromGui(id, size, data); });
    }

    int32 setHostUnguarded(IMpUnknown* host) final { return M::setHost(host); }
};

} // namespace wh

// ---- Pins

class MpPinBase {
public:
    using int32 = wh::int32;

    MpPinBase() = default;
    MpPinBase(const MpPinBase&) = delete;
    MpPinBase& operator=(const MpPinBase&) = delete;

    virtual ~MpPinBase() = default;
    virtual void setBuffer(float* buffer) = 0;
    virtual void preProcessEvent(const wh::MpEvent*) {}
    virtual void processEvent(const wh::MpEvent* event);
    virtual void postProcessEvent(const wh::MpEvent*) {}
    virtual int32 getDatatype() const = 0;
    virtual int32 getDirection() const = 0;
    virtual MpBaseMemberPtr getDefaultEventHandler() = 0;
    virtual void sendFirstUpdate() = 0;

    // Sends size bytes as this pin's value; -1: the current block position.
    int32 sendPinUpdate(int32 size, const void* data, int32 blockPosition = -1);
    void initialize(MpPluginBase* owner, int32 pinId, MpBaseMemberPtr handler);

    int32 getId() const { return id; }
    MpPluginBase* getPlugin() const { return plugin; }

protected:
    int32 currentPosition(int32 blockPosition) const {
        return blockPosition == -1 && plugin ? plugin->blockPosition : blockPosition;
    }
    int32 ownerBlockPosition() const { return plugin ? plugin->blockPosition : 0; }

    int32 id = -1;
    MpPluginBase* plugin = nullptr;
    MpBaseMemberPtr eventHandler = nullptr;
};

class MpAudioPinBase : public MpPinBase {
public:
    void setBuffer(float* b) override { buffer = b; }
    int32 getDatatype() const override { return wh::MP_AUDIO; }
    MpBaseMemberPtr getDefaultEventHandler() override { return nullptr; }
    virtual void setValueRaw(int32, void*) {}

    // The sample at index; a negative index: the current block position.
    float getValue(int32 index = -1) const {
        if (!buffer) return 0.0f;
        return buffer[index < 0 ? ownerBlockPosition() : index];
    }
    float* getBuffer() const { return buffer; }
    bool isStreaming() const { return streaming; }

protected:
    float* buffer = nullptr;
    bool streaming = false;
};

class AudioInPin : public MpAudioPinBase {
public:
    int32 getDirection() const override { return wh::DR_IN; }
    void preProcessEvent(const wh::MpEvent* event) override;
    void postProcessEvent(const wh::MpEvent* event) override;
    void sendFirstUpdate() override {}
    // True until the first streaming event's time stamp has been applied and
    // while a streaming event of the current time stamp is being applied.
    bool isUpdated() const { return updated; }

private:
    bool updated = true;
};

class AudioOutPin : public MpAudioPinBase {
public:
    int32 getDirection() const override { return wh::DR_OUT; }
    // Tells the host whether the samples change from blockPosition on
    // (-1: the current block position); false also restarts the wind-down
    // to sleep. Answers the host's result.
    int32 setStreaming(bool isStreaming, int32 blockPosition = -1);
    void sendFirstUpdate() override { setStreaming(true); }
};

// How a control pin value is stored from raw bytes, handed out as raw bytes
// and compared for a change.
template <class T>
struct MpPinValue;

template <>
struct MpPinValue<float> {
    static void store(float& v, size_t n, const void* data);
    static std::int32_t size(const float&) { return 4; }
    static const void* data(const float& v) { return &v; }
    static bool differs(float a, float b) { return !(a == b); } // NaN always differs
};
template <>
struct MpPinValue<wh::int32> {
    static void store(wh::int32& v, size_t n, const void* data);
    static std::int32_t size(const wh::int32&) { return 4; }
    static const void* data(const wh::int32& v) { return &v; }
    static bool differs(wh::int32 a, wh::int32 b) { return a != b; }
};
template <>
struct MpPinValue<bool> {
    static void store(bool& v, size_t n, const void* data);
    static std::int32_t size(const bool&) { return 1; }
    static const void* data(const bool& v) { return &v; }
    static bool differs(bool a, bool b) { return a != b; }
};
template <>
struct MpPinValue<MpBlob> {
    static void store(MpBlob& v, size_t n, const void* data) { v.setValueRaw(n, data); }
    static std::int32_t size(const MpBlob& v) { return v.getSize(); }
    static const void* data(const MpBlob& v) { return v.getData(); }
    static bool differs(const MpBlob& a, const MpBlob& b) { return a != b; }
};
template <>
struct MpPinValue<std::wstring> {
    static void store(std::wstring& v, size_t n, const void* data);
    static std::int32_t size(const std::wstring& v);
    static const void* data(const std::wstring& v) { return v.data(); }
    static bool differs(const std::wstring& a, const std::wstring& b) { return a != b; }
};

template <class T, wh::int32 datatype>
class MpControlPinBase : public MpPinBase {
public:
    using Traits = MpPinValue<T>;

    void setBuffer(float*) override {}
    void preProcessEvent(const wh::MpEvent* event) override {
        if (event->eventKind != wh::EVENT_PIN_SET) return;
        setValueRaw(wh::eventDataSize(event), wh::eventData(event));
        updated = true;
    }
    void postProcessEvent(const wh::MpEvent* event) override {
        if (event->eventKind == wh::EVENT_PIN_SET) updated = false;
    }
    int32 getDatatype() const override { return datatype; }
    MpBaseMemberPtr getDefaultEventHandler() override { return nullptr; }
    void sendFirstUpdate() override { sendPinUpdate(rawSize(), rawData(), -1); }

    virtual void setValueRaw(int32 size, const void* data) {
        setValueRaw(size > 0 ? static_cast<size_t>(size) : size_t{0}, data);
    }
    virtual void setValueRaw(size_t size, const void* data) {
        Traits::store(value, data ? size : 0, data);
    }
    virtual int32 rawSize() const { return Traits::size(value); }
    virtual const void* rawData() const { return Traits::data(value); }

    const T& getValue() const { return value; }
    operator const T&() const { return value; }
    bool isUpdated() const { return updated; }

    T value{};
    bool updated = false; // true while the events that set the value are applied

protected:
    // Stores and sends a value that differs from the stored one.
    void assign(const T& v) {
        if (!Traits::differs(value, v)) return;
        value = v;
        sendPinUpdate(rawSize(), rawData(), -1);
    }
};

template <class T, wh::int32 direction, wh::int32 datatype>
class MpControlPin : public MpControlPinBase<T, datatype> {
public:
    wh::int32 getDirection() const override { return direction; }
    MpControlPin& operator=(const T& v) {
        this->assign(v);
        return *this;
    }
};

class MidiInPin : public MpPinBase {
public:
    void setBuffer(float*) override {}
    int32 getDatatype() const override { return wh::MP_MIDI; }
    int32 getDirection() const override { return wh::DR_IN; }
    MpBaseMemberPtr getDefaultEventHandler() override { return &MpPluginBase::midiHelper; }
    void sendFirstUpdate() override {}
};

class MidiOutPin : public MidiInPin {
public:
    int32 getDirection() const override { return wh::DR_OUT; }
    MpBaseMemberPtr getDefaultEventHandler() override { return nullptr; }
    // Sends MIDI bytes at blockPosition (-1: the current block position).
    virtual int32 send(const unsigned char* data, int32 size, int32 blockPosition = -1);
};

// A text input whose text is also handed out as UTF-8.
class StringInPin : public MpControlPin<std::wstring, wh::DR_IN, wh::MP_TEXT> {
public:
    operator std::string() const { return wh::utf8FromWide(value); }
};

using FloatInPin = MpControlPin<float, wh::DR_IN, wh::MP_FLOAT32>;
using FloatOutPin = MpControlPin<float, wh::DR_OUT, wh::MP_FLOAT32>;
using IntInPin = MpControlPin<wh::int32, wh::DR_IN, wh::MP_INT32>;
using IntOutPin = MpControlPin<wh::int32, wh::DR_OUT, wh::MP_INT32>;
using BoolInPin = MpControlPin<bool, wh::DR_IN, wh::MP_BOOL>;
using BoolOutPin = MpControlPin<bool, wh::DR_OUT, wh::MP_BOOL>;
using BlobInPin = MpControlPin<MpBlob, wh::DR_IN, wh::MP_BLOB>;
using BlobOutPin = MpControlPin<MpBlob, wh::DR_OUT, wh::MP_BLOB>;
using StringOutPin = MpControlPin<std::wstring, wh::DR_OUT, wh::MP_TEXT>;
