// Event lists of any shape through the event walk of a module with a pin of
// every type. The host's side of the contract is kept: a data pointer points
// at no fewer bytes than the event states; the rest is arbitrary.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mp_sdk_audio.h"

namespace {

class NullHost : public wh::IMpHost {
public:
    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        *object = nullptr;
        if (!(iid == wh::MP_IID_HOST)) return wh::MP_NOSUPPORT;
        *object = static_cast<wh::IMpHost*>(this);
        return wh::MP_OK;
    }
    wh::int32 addRef() override { return 1; }
    wh::int32 release() override { return 1; }
    wh::int32 sendPinValue(wh::int32, wh::int32, wh::int32 size, const void* data) override {
        volatile unsigned char sink = 0;
        for (wh::int32 i = 0; i < size; ++i)
            sink = sink ^ static_cast<const unsigned char*>(data)[i];
        return 0;
    }
    wh::int32 sendPinStreaming(wh::int32, wh::int32, wh::int32) override { return 0; }
    wh::int32 requestSleep() override { return 0; }
    wh::int32 readBlockSize(wh::int32* f) override {
        *f = 256;
        return 0;
    }
    wh::int32 readSampleRate(float* r) override {
        *r = 48000.0f;
        return 0;
    }
    wh::int32 openCloneIterator(wh::IMpUnknown** i) override {
        *i = nullptr;
        return wh::MP_NOSUPPORT;
    }
};

class EveryPin : public MpBase2 {
public:
    using MpPluginBase::onMidiMessage;
    EveryPin() {
        initializePin(in);
        initializePin(out);
        initializePin(f);
        initializePin(i);
        initializePin(b);
        initializePin(t);
        initializePin(blob);
        initializePin(midi);
        initializePin(fo);
        initializePin(to);
        initializePin(blobo);
        initializePin(midio);
        setSubProcess(&EveryPin::subProcess);
    }
    void onSetPins() override {
        out.setStreaming(in.isStreaming());
        fo = f.value;
        to = t.value;
        blobo = blob.value;
        if (i.value & 1) setSleep(true);
        if (i.value & 2) setSleep(false);
        if (i.value & 4) resetSleepCounter();
        (void)std::string(t);
    }
    void onMidiMessage(int32, const unsigned char* data, int32 size) override {
        midio.send(data, size);
    }
    void subProcess(int32 frames) {
        for (int32 k = 0; k < frames; ++k)
            out.getBuffer()[getBlockPosition() + k] = in.getValue(getBlockPosition() + k);
    }
    AudioInPin in;
    AudioOutPin out;
    FloatInPin f;
    IntInPin i;
    BoolInPin b;
    StringInPin t;
    BlobInPin blob;
    MidiInPin midi;
    FloatOutPin fo;
    StringOutPin to;
    BlobOutPin blobo;
    MidiOutPin midio;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    NullHost host;
    auto* module = new EveryPin();
    module->setHost(&host);
    std::vector<float> in(256, 0.5f), out(256, 0.0f);
    module->setBuffer(0, in.data());
    module->setBuffer(1, out.data());
    const wh::int32 frames = data[0];
    size_t at = 1;
    std::vector<wh::MpEvent> events;
    std::vector<std::vector<unsigned char>> payloads;
    std::vector<int> payloadOf;
    while (at + 8 <= size && events.size() < 64) {
        wh::MpEvent e{};
        std::int16_t offset, stated;
        std::memcpy(&offset, data + at, 2);
        std::memcpy(&stated, data + at + 2, 2);
        e.timeOffset = offset;
        e.eventKind = 98 + data[at + 4] % 8;
        e.pinId = data[at + 5] % 16 - 2;
        e.dataSize = stated;
        std::memcpy(&e.inlineData, data + at + 4, 4);
        const bool pointed = data[at + 6] & 1;
        at += 8;
        int payload = -1;
        if (pointed && stated > 0) {
            const size_t n = std::min<size_t>(static_cast<size_t>(stated), size - at);
            payload = static_cast<int>(payloads.size());
            payloads.emplace_back(data + at, data + at + n);
            e.dataSize = static_cast<wh::int32>(n);
            at += n;
        }
        events.push_back(e);
        payloadOf.push_back(payload);
    }
    for (size_t k = 0; k < events.size(); ++k) {
        if (payloadOf[k] >= 0)
            events[k].dataPointer = payloads[static_cast<size_t>(payloadOf[k])].data();
        events[k].next = k + 1 < events.size() ? &events[k + 1] : nullptr;
    }
    for (int block = 0; block < 3; ++block)
        module->process(frames, events.empty() ? nullptr : events.data());
    module->release();
    return 0;
}
