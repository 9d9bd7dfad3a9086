// Drives every ZO-Pack module with pin values, streaming changes and
// samples taken from the input (NaN, infinities, huge and negative mode
// values included): no module may crash or touch memory outside its
// buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mp_sdk_audio.h"
#include "mp_sdk_common.h"

namespace {

class Host final : public wh::IMpHost {
public:
    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        if (iid == wh::MP_IID_HOST || iid == wh::MP_IID_UNKNOWN) {
            *object = static_cast<wh::IMpHost*>(this);
            return 0;
        }
        *object = nullptr;
        return wh::MP_NOSUPPORT;
    }
    wh::int32 addRef() override { return 2; }
    wh::int32 release() override { return 1; }
    wh::int32 sendPinValue(wh::int32, wh::int32, wh::int32, const void*) override { return 0; }
    wh::int32 sendPinStreaming(wh::int32, wh::int32, wh::int32) override { return 0; }
    wh::int32 requestSleep() override { return 0; }
    wh::int32 readBlockSize(wh::int32* frames) override {
        *frames = blockSize;
        return 0;
    }
    wh::int32 readSampleRate(float* rate) override {
        *rate = sampleRate;
        return 0;
    }
    wh::int32 openCloneIterator(wh::IMpUnknown** iterator) override {
        *iterator = nullptr;
        return wh::MP_NOSUPPORT;
    }
    wh::int32 blockSize = 64;
    float sampleRate = 48000.0f;
};

const wchar_t* const kIds[] = {
    L"ZO-Boost",   L"ZO-Matrix4x4", L"ZO-Matrix4x1",   L"ZO-dBtoVolts",  L"ZO-Wshape2",
    L"ZO-Sclip",   L"ZO-Wshape",    L"ZO-MidSideEnc",  L"ZO-MidSideDec", L"ZO-PolarToCart",
    L"ZO-Balance", L"ZO-VoltsTodB", L"ZO-CartToPolar", L"ZO-Matrix1x4",  L"ZO-Fold",
    L"ZO-BiQuad",  L"ZO-Limit",     L"ZO-Math"};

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
    Reader in{data, size};
    Host host;
    host.blockSize = 1 + in.byte() % kMaxBlock;
    const std::uint8_t rate = in.byte();
    host.sampleRate = rate == 0 ? 0.0f : rate == 1 ? -1.0f : 8000.0f + 400.0f * float(rate);
    const wchar_t* id = kIds[in.byte() % (sizeof(kIds) / sizeof(kIds[0]))];

    void* object = nullptr;
    if (Factory()->createInstance(id, 0, &host, &object) != 0 || !object) return 0;
    auto* unknown = static_cast<wh::IMpUnknown*>(object);
    void* table = nullptr;
    unknown->queryInterface(wh::MP_IID_PLUGIN2, &table);
    auto* plugin = static_cast<wh::IMpPlugin2*>(table);

    std::vector<std::vector<float>> buffers(kPins, std::vector<float>(host.blockSize));
    for (int p = 0; p < kPins; ++p) plugin->setBuffer(p, buffers[p].data());
    plugin->open();

    std::vector<wh::MpEvent> events;
    for (int block = 0; block < 8 && in.size; ++block) {
        const int frames = in.byte() % (host.blockSize + 1);
        for (auto& b : buffers)
            for (float& x : b) {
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
            events.push_back(ev);
        }
        for (size_t e = 0; e + 1 < events.size(); ++e) events[e].next = &events[e + 1];
        plugin->process(frames, events.empty() ? nullptr : events.data());
    }
    plugin->release();
    unknown->release();
    return 0;
}
