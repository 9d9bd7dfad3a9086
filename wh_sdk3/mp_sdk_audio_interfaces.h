// The audio side of the host boundary: the event list of one block, the
// interfaces of an audio module, and the audio host's interfaces.
// Thread tags: [audio] the host's audio processing thread.
#pragma once

#include "mp_sdk_common.h"

namespace wh {

// Event kinds of the block's event list.
inline constexpr int32 EVENT_PIN_SET = 100;
inline constexpr int32 EVENT_PIN_STREAMING_START = 101;
inline constexpr int32 EVENT_PIN_STREAMING_STOP = 102;
inline constexpr int32 EVENT_MIDI = 103;
inline constexpr int32 EVENT_GRAPH_START = 104;

// One host event of a block; the events of a block form a list in time order.
struct MpEvent {
    int32 timeOffset; // frame within the block
    int32 eventKind;
    int32 pinId;
    int32 dataSize;          // bytes
    int32 inlineData;        // the data when it fits in 4 bytes
    int32 auxValue;          // not read by the module side
    const void* dataPointer; // the data when it does not fit; null otherwise
    const MpEvent* next;     // null at the end
};

inline constexpr MpGuid MP_IID_PLUGIN = {
    0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
// MP_IID_PLUGIN: the older table of an audio module.
class IMpPlugin : public IMpUnknown {
public:
    virtual int32 open() = 0;                                 // [audio]
    virtual int32 setBuffer(int32 pinId, float* buffer) = 0;  // [audio]
    virtual int32 process(int32 frames, MpEvent* events) = 0; // [audio]
    virtual int32 receiveMessageFromGui(int32 id, int32 size, void* data) = 0;

protected:
    ~IMpPlugin() = default;
};

inline constexpr MpGuid MP_IID_PLUGIN2 = {
    0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
// MP_IID_PLUGIN2: the audio module's table.
class IMpPlugin2 : public IMpUnknown {
public:
    virtual int32 setHost(IMpUnknown* host) = 0;
    virtual int32 open() = 0;                                       // [audio]
    virtual int32 setBuffer(int32 pinId, float* buffer) = 0;        // [audio]
    virtual int32 process(int32 frames, const MpEvent* events) = 0; // [audio]
    virtual int32 receiveMessageFromGui(int32 id, int32 size, const void* data) = 0;

protected:
    ~IMpPlugin2() = default;
};

inline constexpr MpGuid MP_IID_LEGACY_INITIALIZATION = {
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
// MP_IID_LEGACY_INITIALIZATION: the factory hands the host over through it.
class IMpLegacyInitialization : public IMpUnknown {
public:
    virtual int32 setHost(IMpUnknown* host) = 0;

protected:
    ~IMpLegacyInitialization() = default;
};

inline constexpr MpGuid MP_IID_CLONE_ITERATOR = {
    0xD880BA72, 0x8C7E, 0x4D9E, {0x92, 0xBA, 0x64, 0x42, 0x31, 0xE3, 0x73, 0xC1}};
// MP_IID_CLONE_ITERATOR: the clones of a polyphonic voice.
class IMpCloneIterator : public IMpUnknown {
public:
    virtual int32 firstClone() = 0;
    // The next clone as the factory made it, no reference passed; non-zero
    // at the end.
    virtual int32 nextClone(IMpUnknown** clone) = 0;

protected:
    ~IMpCloneIterator() = default;
};

inline constexpr MpGuid MP_IID_HOST = {
    0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
// MP_IID_HOST: the audio host. [audio]
class IMpHost : public IMpUnknown {
public:
    virtual int32 sendPinValue(int32 blockPosition, int32 pinId, int32 size, const void* data) = 0;
    virtual int32 sendPinStreaming(int32 blockPosition, int32 pinId, int32 streaming) = 0;
    virtual int32 requestSleep() = 0; // no process until a new event
    virtual int32 unusedSlot6() { return MP_FAIL; }
    virtual int32 readBlockSize(int32* frames) = 0;
    virtual int32 readSampleRate(float* rate) = 0;
    virtual int32 unusedSlot9() { return MP_FAIL; }
    virtual int32 unusedSlot10() { return MP_FAIL; }
    virtual int32 unusedSlot11() { return MP_FAIL; }
    virtual int32 unusedSlot12() { return MP_FAIL; }
    virtual int32 unusedSlot13() { return MP_FAIL; }
    virtual int32 unusedSlot14() { return MP_FAIL; }
    // Answers MP_IID_CLONE_ITERATOR; the caller releases it.
    virtual int32 openCloneIterator(IMpUnknown** iterator) = 0;

protected:
    ~IMpHost() = default;
};

inline constexpr MpGuid MP_IID_FAULT_REPORT = {
    0x5C3E9A41, 0x7D2B, 0x4E86, {0x9F, 0x13, 0xB4, 0x6A, 0x0C, 0xE2, 0x58, 0x91}};
// MP_IID_FAULT_REPORT: asked of the audio host by a module that cannot do
// what it was set to (a delay line without memory for its length), so that
// the user learns why its output is not what was asked. A host that does not
// answer it leaves the module to go on as it can.
class IMpFaultReport : public IMpUnknown {
public:
    // One fault, as a line of UTF-8 text without the module's name (the host
    // knows which module and voice it is). [audio]
    virtual int32 reportFault(const char* utf8Text) = 0;

protected:
    ~IMpFaultReport() = default;
};

inline constexpr MpGuid MP_IID_PROCESSOR_HOST = {
    0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
// MP_IID_PROCESSOR_HOST: held by audio modules, never called.
class IMpProcessorHost : public IMpUnknown {
protected:
    ~IMpProcessorHost() = default;
};

} // namespace wh

// A table with setHost alone (no reference-counting operations); no
// interface query answers it.
class IoldSchoolInitialisation {
public:
    virtual wh::int32 setHost(wh::IMpUnknown* host) = 0;

protected:
    ~IoldSchoolInitialisation() = default;
};
