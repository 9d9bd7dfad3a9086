// Drives every ZO-Pack module with pin values, streaming changes and
// samples taken from the input (NaN, infinities, huge and negative mode
// values included): no module may crash or touch memory outside its
// buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "description.h"
#include "event_list.h"
#include "module_driver.h"
#include "mp_sdk_base.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    size_t size;
    std::uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    std::int32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return static_cast<std::int32_t>(v);
    }
};

constexpr int kPins = 25;
constexpr int kMaxBlock = 128;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // The pack's own description gives each module its audio pins; the
    // modules are linked into this program.
    static const wh_host::Description pack = wh_host::readDescription(ZO_PACK_DESCRIPTION);
    Reader in{data, size};
    const wh::int32 blockSize = 1 + in.byte() % kMaxBlock;
    const std::uint8_t rate = in.byte();
    const float sampleRate = rate == 0 ? 0.0f : rate == 1 ? -1.0f : 8000.0f + 400.0f * float(rate);
    const wh_host::ModuleDescription& described = pack.modules[in.byte() % pack.modules.size()];
    wh_test::DrivenModule module(*Factory(), described, blockSize, sampleRate);

    wh_host::EventListBuilder events;
    for (int block = 0; block < 8 && in.size; ++block) {
        const int frames = in.byte() % (blockSize + 1);
        for (const wh_host::PinDescription& p : described.pins)
            if (p.isAudio())
                for (float& x : module.buffer(p.name)) {
                    const std::int32_t w = in.word();
                    std::memcpy(&x, &w, 4);
                }
        events.clear();
        const int count = in.byte() % 12;
        int time = 0;
        for (int e = 0; e < count && frames > 0; ++e) {
            time = std::min(frames - 1, time + in.byte() % 8);
            const std::uint8_t kind = in.byte();
            const int pin = in.byte() % (kPins + 2) - 1;
            wh::MpEvent ev{time, 100 + kind % 5, pin, 4, in.word(), 0, nullptr, nullptr};
            if (kind & 0x80) ev.dataSize = in.byte() % 9; // sizes other than 4
            events.raw(ev);
        }
        module.process(frames, events);
        module.host.clearRecords();
    }
    return 0;
}
