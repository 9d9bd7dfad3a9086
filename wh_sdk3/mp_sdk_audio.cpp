/*
 * Implements the audio module bases: COM-style reference counting and interface answers, the host
 * handover, a map of pins keyed by id, and the per-block event walk. The walk splits a block into
 * runs of frames between event time stamps and applies each time stamp in three passes over the
 * pins, with onSetPins in between. The block function is called through currentSubProcess, which
 * is either the module's target or a pre-sleep stage that runs the target for a countdown of
 * frames and then asks the host to sleep. Pins forward events to member handlers of the module and
 * send values back through the host.
 */
#include "mp_sdk_audio.h"

#include <algorithm>
#include <cstring>
#include <limits>

using wh::int32;
using wh::MpEvent;

// ---- MpPluginBase

MpPluginBase::~MpPluginBase() {
    // The map only points at pin members of the module, so clearing it frees none of them.
    pins.clear();
    if (host) host->release();
    if (processorHost) processorHost->release();
}

int32 MpPluginBase::queryInterface(const wh::MpGuid& iid, void** object) {
    // A null out-pointer fails before anything is written; otherwise the answer is reset to null
    // first, so an unknown interface leaves nothing behind.
    if (!object) return wh::MP_FAIL;
    *object = nullptr;
    if (iid == wh::MP_IID_UNKNOWN || iid == wh::MP_IID_PLUGIN)
        *object = static_cast<wh::IMpPlugin*>(this);
    else if (iid == wh::MP_IID_PLUGIN2)
        *object = static_cast<wh::IMpPlugin2*>(this);
    else if (iid == wh::MP_IID_LEGACY_INITIALIZATION)
        *object = static_cast<wh::IMpLegacyInitialization*>(this);
    else
        return wh::MP_NOSUPPORT;
    // Each successful answer carries its own reference, which the caller gives back with release.
    addRef();
    return wh::MP_OK;
}

int32 MpPluginBase::release() {
    // The count starts at 1 for the creator: after one queryInterface it is 2, and two releases
    // bring it to 0 and delete the object.
    const int32 count = --refCount;
    if (count == 0) delete this;
    return count;
}

int32 MpPluginBase::setHost(wh::IMpUnknown* newHost) {
    // The new interfaces are taken before the old ones go, so that handing
    // the same host again never lets it fall to no references.
    wh::IMpHost* audioHost = nullptr;
    wh::IMpProcessorHost* processor = nullptr;
    int32 result = wh::MP_FAIL;
    // A missing processor host does not fail the call; only the audio host query decides the
    // result. A null host gives MP_FAIL and leaves both interfaces null after the old ones are
    // released.
    if (newHost) {
        void* answer = nullptr;
        if (newHost->queryInterface(wh::MP_IID_PROCESSOR_HOST, &answer) == wh::MP_OK)
            processor = static_cast<wh::IMpProcessorHost*>(answer);
        answer = nullptr;
        result = newHost->queryInterface(wh::MP_IID_HOST, &answer);
        if (result == wh::MP_OK) audioHost = static_cast<wh::IMpHost*>(answer);
    }
    if (host) host->release();
    if (processorHost) processorHost->release();
    host = audioHost;
    processorHost = processor;
    return result;
}

int32 MpPluginBase::setBuffer(int32 pinId, float* buffer) {
    auto it = pins.find(pinId);
    // An unregistered pin id stores no buffer anywhere.
    if (it == pins.end()) return wh::MP_FAIL;
    it->second->setBuffer(buffer);
    return wh::MP_OK;
}

int32 MpPluginBase::process(int32 frames, MpEvent* events) {
    return process(frames, static_cast<const MpEvent*>(events));
}

// Each form forwards to the other once, so a module may override either.
int32 MpPluginBase::receiveMessageFromGui(int32 id, int32 size, void* data) {
    // The guard ends the mutual forwarding: when neither form is overridden, the inner call sees
    // it set and answers MP_OK. An exception from the module answers MP_FAIL and still clears the
    // guard.
    if (messageGuard) return wh::MP_OK;
    messageGuard = true;
    int32 result = wh::MP_FAIL;
    try {
        result = receiveMessageFromGui(id, size, static_cast<const void*>(data));
    } catch (...) {
    }
    messageGuard = false;
    return result;
}

int32 MpPluginBase::receiveMessageFromGui(int32 id, int32 size, const void* data) {
    if (messageGuard) return wh::MP_OK;
    messageGuard = true;
    int32 result = wh::MP_FAIL;
    try {
        result = receiveMessageFromGui(id, size, const_cast<void*>(data));
    } catch (...) {
    }
    messageGuard = false;
    return result;
}

void MpPluginBase::onMidiMessage(int32 pinId, const unsigned char* data, int32 size) {
    // The mutable form does nothing by default, so a module receives MIDI whichever form it
    // overrides.
    onMidiMessage(pinId, const_cast<unsigned char*>(data), size);
}

void MpPluginBase::onMidiMessage(int32, unsigned char*, int32) {}

void MpPluginBase::onGraphStart() {
    // Output pins announce their start state: audio outputs send streaming true, control outputs
    // their current value, MIDI outputs nothing.
    for (auto& [id, pin] : pins)
        if (pin->getDirection() == wh::DR_OUT) pin->sendFirstUpdate();
}

void MpPluginBase::initializePin(MpPinBase& pin, MpBaseMemberPtr handler) {
    // The next id is the largest registered plus 1, so after ids 0 and 5 the next pin gets 6, not
    // 2.
    const int32 id = pins.empty() ? 0 : pins.rbegin()->first + 1;
    initializePin(id, pin, handler);
}

void MpPluginBase::initializePin(int32 id, MpPinBase& pin, MpBaseMemberPtr handler) {
    // A pin refused here is never initialized, so it keeps no plugin and id -1 and its sends fail.
    if (pins.count(id)) return; // the first pin keeps the id
    pin.initialize(this, id, handler);
    pins.emplace(id, &pin);
}

void MpPluginBase::midiHelper(const MpEvent* event) {
    // Other event kinds on a MIDI pin are dropped; the size is capped at the 4 inline bytes when
    // the event has no data pointer.
    if (event->eventKind != wh::EVENT_MIDI) return;
    onMidiMessage(event->pinId, static_cast<const unsigned char*>(wh::eventData(event)),
                  wh::eventDataSize(event));
}

int32 MpPluginBase::getBlockSize() const {
    int32 frames = 0;
    // A failed host query also answers 0, never a partial value.
    if (!host || host->readBlockSize(&frames) != wh::MP_OK) return 0;
    return frames;
}

float MpPluginBase::getSampleRate() const {
    float rate = 0.0f;
    if (!host || host->readSampleRate(&rate) != wh::MP_OK) return 0.0f;
    return rate;
}

int32 MpPluginBase::reportFault(const char* utf8Text) const {
    if (!host || !utf8Text) return wh::MP_FAIL;
    void* answer = nullptr;
    // The interface is asked for on each report and released after it, so no reference is kept
    // between calls.
    if (host->queryInterface(wh::MP_IID_FAULT_REPORT, &answer) != wh::MP_OK || !answer)
        return wh::MP_NOSUPPORT;
    auto* report = static_cast<wh::IMpFaultReport*>(answer);
    const int32 result = report->reportFault(utf8Text);
    report->release();
    return result;
}

void MpPluginBase::preProcessEvent(const MpEvent* event) {
    // Only pin events, EVENT_PIN_SET through EVENT_MIDI, reach a pin; events for ids with no pin
    // are ignored.
    if (event->eventKind < wh::EVENT_PIN_SET || event->eventKind > wh::EVENT_MIDI) return;
    auto it = pins.find(event->pinId);
    if (it != pins.end()) it->second->preProcessEvent(event);
}

void MpPluginBase::processEvent(const MpEvent* event) {
    if (event->eventKind == wh::EVENT_GRAPH_START) {
        onGraphStart();
        return;
    }
    if (event->eventKind < wh::EVENT_PIN_SET || event->eventKind > wh::EVENT_MIDI) return;
    auto it = pins.find(event->pinId);
    if (it != pins.end()) it->second->processEvent(event);
}

void MpPluginBase::postProcessEvent(const MpEvent* event) {
    if (event->eventKind < wh::EVENT_PIN_SET || event->eventKind > wh::EVENT_MIDI) return;
    auto it = pins.find(event->pinId);
    if (it != pins.end()) it->second->postProcessEvent(event);
}

const MpEvent* MpPluginBase::applyTimeStamp(const MpEvent* first) {
    const int32 stamp = first->timeOffset;
    bool changed = false;
    const MpEvent* e = first;
    // Only consecutive events with the first one's offset form the group. All values are stored
    // before any handler runs, so handlers of one time stamp see all its values together.
    for (; e && e->timeOffset == stamp; e = e->next) {
        preProcessEvent(e);
        changed = changed || setsPins(e);
    }
    for (e = first; e && e->timeOffset == stamp; e = e->next) processEvent(e);
    // Post-processing comes last, so isUpdated stays true through onSetPins.
    if (changed) onSetPins(); // MIDI and graph start alone do not call it
    for (e = first; e && e->timeOffset == stamp; e = e->next) postProcessEvent(e);
    return e;
}

// ---- The event walk and the sleep switch of both bases

template <class... BlockArgs>
void MpBlockBase<BlockArgs...>::run(SubProcess_ptr fn, int32 position, int32 frames) {
    if constexpr (kTakesOffset) {
        (this->*fn)(position, frames);
    } else {
        // The frame-count form has no offset parameter, so the position is handed over in
        // blockPosition for getBlockPosition.
        blockPosition = position;
        (this->*fn)(frames);
    }
}

// Events at or beyond the end of the block are not applied; events stamped
// before the position reached so far are applied at that position.
template <class... BlockArgs>
int32 MpBlockBase<BlockArgs...>::process(int32 frames, const MpEvent* events) {
    try {
        blockPosition = 0;
        if (!events) { // the common block: one call, no walk
            if (frames > 0) run(currentSubProcess, 0, frames);
            return wh::MP_OK;
        }
        int32 position = 0;
        int32 remaining = std::max(frames, 0);
        const MpEvent* event = events;
        while (event) {
            // Widened so that a far offset minus the position cannot overflow int32.
            const std::int64_t ahead = std::int64_t{event->timeOffset} - position;
            if (ahead > 0) {
                // With frames 64 and events at 10 and 100: frames 0–9 run, the first event applies
                // at 10, then 54 frames run and the call returns, so the event at 100 is never
                // applied.
                if (remaining == 0) return wh::MP_OK;
                const int32 n = static_cast<int32>(std::min<std::int64_t>(ahead, remaining));
                // Tells the pre-sleep stage that an event still follows in this block, so it must
                // not ask to sleep yet.
                eventsDone = false;
                run(currentSubProcess, position, n);
                eventsDone = true;
                remaining -= n;
                if (remaining == 0) return wh::MP_OK;
                position += n;
            }
            blockPosition = position;
            event = applyTimeStamp(event);
        }
        if (remaining > 0) run(currentSubProcess, position, remaining);
    } catch (...) {
        // Restored so that the next block is not taken as running in front of an event.
        eventsDone = true;
        return wh::MP_FAIL;
    }
    return wh::MP_OK;
}

template <class... BlockArgs>
void MpBlockBase<BlockArgs...>::OnPinStreamingChange(bool isStreaming) {
    streamingCount += isStreaming ? 1 : -1;
    // A stay-awake request with nothing streaming still enters the pre-sleep stage, which hands
    // straight back to the target.
    if (streamingCount <= 0 || sleepRequest == 1)
        currentSubProcess = &MpBlockBase::subProcessPreSleep;
    else
        currentSubProcess = targetSubProcess;
}

template <class... BlockArgs>
void MpBlockBase<BlockArgs...>::setSleep(bool sleep) {
    if (sleep) {
        currentSubProcess = &MpBlockBase::subProcessPreSleep;
        sleepRequest = 1;
    } else {
        // Only the request is cleared; the pre-sleep stage sees it on its next call and switches
        // back to the target itself.
        sleepRequest = 0;
    }
}

// The frame-count form moves the block position while it runs the target
// and leaves it where it found it.
template <class... BlockArgs>
void MpBlockBase<BlockArgs...>::subProcessPreSleep(BlockArgs... args) {
    if constexpr (kTakesOffset) {
        preSleep(args...);
    } else {
        const int32 start = blockPosition;
        preSleep(start, args...);
        // run rewrites blockPosition for each part of the target's work, so it is put back for the
        // caller's walk.
        blockPosition = start;
    }
}

template <class... BlockArgs>
void MpBlockBase<BlockArgs...>::preSleep(int32 position, int32 frames) {
    // Example: countdown 64 and calls of 32 frames: the first call runs 32 and leaves 32, the
    // second runs 32 and leaves 0, and the third asks the host to sleep.
    while (sleepRequest == 1 || (sleepRequest == -1 && streamingCount <= 0)) {
        if (sleepCountdown <= 0) {
            if (eventsDone) {
                if (host) host->requestSleep();
                return; // the rest of this call is not processed
            }
            // Restarting the countdown with the remaining frames makes the target run all of them,
            // because an event follows in this block.
            sleepCountdown = frames; // an event follows later in this block
        }
        if (frames <= 0) return;
        const int32 n = std::min(sleepCountdown, frames);
        sleepCountdown -= n;
        run(targetSubProcess, position, n);
        position += n;
        frames -= n;
    }
    // Waking hands the block function back to the target, and the rest of these frames runs at
    // once.
    currentSubProcess = targetSubProcess;
    if (frames > 0) run(targetSubProcess, position, frames);
}

// These two instantiations back the extern declarations of the header; a block signature other
// than these two has no code.
template class MpBlockBase<int32>;
template class MpBlockBase<int32, int32>;

// ---- Pins

void MpPinBase::processEvent(const MpEvent* event) {
    // Pins without a handler ignore the event; input pins got a default handler when initialized,
    // if their type has one.
    if (eventHandler && plugin) (plugin->*eventHandler)(event);
}

int32 MpPinBase::sendPinUpdate(int32 size, const void* data, int32 blockPosition) {
    if (!plugin || !plugin->host) return wh::MP_FAIL;
    // A negative size is sent as 0 bytes.
    return plugin->host->sendPinValue(currentPosition(blockPosition), id, std::max(size, 0), data);
}

void MpPinBase::initialize(MpPluginBase* owner, int32 pinId, MpBaseMemberPtr handler) {
    plugin = owner;
    id = pinId;
    eventHandler = handler;
    // Only input pins take a default handler, so an output pin without one ignores events.
    if (!eventHandler && getDirection() == wh::DR_IN) eventHandler = getDefaultEventHandler();
}

void AudioInPin::preProcessEvent(const MpEvent* event) {
    if (event->eventKind != wh::EVENT_PIN_STREAMING_START &&
        event->eventKind != wh::EVENT_PIN_STREAMING_STOP)
        return;
    // Set for this time stamp and cleared in postProcessEvent, which lets onSetPins see which
    // input changed.
    updated = true;
    const bool now = event->eventKind == wh::EVENT_PIN_STREAMING_START;
    if (now != streaming) {
        streaming = now;
        if (plugin) plugin->OnPinStreamingChange(streaming);
    }
    // A stopped input starts a one-frame countdown unless one is already running, such as a
    // block's worth set by a stopped output.
    if (!streaming && plugin && plugin->sleepCountdown <= 0) plugin->sleepCountdown = 1;
}

void AudioInPin::postProcessEvent(const MpEvent* event) {
    if (event->eventKind == wh::EVENT_PIN_STREAMING_START ||
        event->eventKind == wh::EVENT_PIN_STREAMING_STOP)
        updated = false;
}

int32 AudioOutPin::setStreaming(bool isStreaming, int32 blockPosition) {
    const int32 position = currentPosition(blockPosition);
    if (streaming != isStreaming) {
        streaming = isStreaming;
        if (plugin) plugin->OnPinStreamingChange(isStreaming);
    }
    // Each false call restarts the countdown at a full host block, even when streaming was already
    // off.
    if (!streaming && plugin) plugin->sleepCountdown = plugin->getBlockSize();
    if (!plugin || !plugin->host) return wh::MP_FAIL;
    return plugin->host->sendPinStreaming(position, id, streaming ? 1 : 0);
}

int32 MidiOutPin::send(const unsigned char* data, int32 size, int32 blockPosition) {
    return sendPinUpdate(size, data, blockPosition);
}

// ---- Raw values of control pins

void MpPinValue<float>::store(float& v, size_t n, const void* data) {
    // At most 4 bytes are copied; fewer leave the other bytes of the previous value in place.
    std::memcpy(&v, data, std::min<size_t>(n, sizeof v));
}

void MpPinValue<wh::int32>::store(wh::int32& v, size_t n, const void* data) {
    std::memcpy(&v, data, std::min<size_t>(n, sizeof v));
}

void MpPinValue<bool>::store(bool& v, size_t n, const void* data) {
    if (n == 0) return;
    // Four bytes are read as an int32; any other size uses only its first byte, so the 2 bytes 0,
    // 1 store false.
    if (n == 4) {
        wh::int32 i;
        std::memcpy(&i, data, 4);
        v = i != 0;
    } else {
        // Only 0 or 1 may be stored in a bool, whatever byte comes.
        v = *static_cast<const unsigned char*>(data) != 0;
    }
}

void MpPinValue<std::wstring>::store(std::wstring& v, size_t n, const void* data) {
    // A trailing partial character is dropped: 7 bytes make 3 characters with a 2-byte wchar_t and
    // 1 with a 4-byte one.
    const size_t count = n / sizeof(wchar_t);
    v.resize(count);
    if (count) std::memcpy(v.data(), data, count * sizeof(wchar_t));
}

std::int32_t MpPinValue<std::wstring>::size(const std::wstring& v) {
    const size_t bytes = v.size() * sizeof(wchar_t);
    // A text longer than int32 bytes reports size 0, so it is sent as an empty value.
    return bytes > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())
               ? 0
               : static_cast<std::int32_t>(bytes);
}
