// Event lists of any shape through the event walk of a module with a pin of
// every type. The host's side of the contract is kept: a data pointer points
// at no fewer bytes than the event states; the rest is arbitrary.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio_host.h"
#include "event_list.h"
#include "mp_sdk_audio.h"
#include "ref_ledger.h"

namespace {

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The host copies every value the module sends: a send that states more
    // bytes than it points at shows.
    wh_host::RefLedger ledger;
    wh_host::AudioHost host(ledger, 256, 48000.0f);
    auto* module = new EveryPin();
    module->setHost(host.unknown());
    std::vector<float> in(256, 0.5f), out(256, 0.0f);
    module->setBuffer(0, in.data());
    module->setBuffer(1, out.data());
    const wh::int32 frames = data[0];
    size_t at = 1;
    wh_host::EventListBuilder events;
    for (int count = 0; at + 8 <= size && count < 64; ++count) {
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
        if (pointed && stated > 0) {
            const size_t n = std::min<size_t>(static_cast<size_t>(stated), size - at);
            e.dataSize = static_cast<wh::int32>(n);
            events.raw(e, data + at, n);
            at += n;
        } else {
            events.raw(e);
        }
    }
    const wh::MpEvent* list = events.list(true);
    for (int block = 0; block < 3; ++block) module->process(frames, list);
    module->release();
    return 0;
}
