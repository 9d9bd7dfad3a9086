// Builds the event list of one block. Data of more than 4 bytes is copied
// into the builder and pointed to; up to 4 bytes travel inline.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mp_sdk_audio_interfaces.h"

namespace wh_host {

class EventListBuilder {
public:
    EventListBuilder& value(wh::int32 offset, wh::int32 pinId, const void* data, wh::int32 size);
    EventListBuilder& value(wh::int32 offset, wh::int32 pinId, std::string_view bytes) {
        return value(offset, pinId, bytes.data(), static_cast<wh::int32>(bytes.size()));
    }
    EventListBuilder& floatValue(wh::int32 offset, wh::int32 pinId, float v) {
        return value(offset, pinId, &v, 4);
    }
    EventListBuilder& intValue(wh::int32 offset, wh::int32 pinId, wh::int32 v) {
        return value(offset, pinId, &v, 4);
    }
    EventListBuilder& boolValue(wh::int32 offset, wh::int32 pinId, bool v) {
        const unsigned char b = v ? 1 : 0;
        return value(offset, pinId, &b, 1);
    }
    EventListBuilder& textValue(wh::int32 offset, wh::int32 pinId, const std::wstring& text) {
        return value(offset, pinId, text.data(),
                     static_cast<wh::int32>(text.size() * sizeof(wchar_t)));
    }
    EventListBuilder& streaming(wh::int32 offset, wh::int32 pinId, bool start);
    EventListBuilder& midi(wh::int32 offset, wh::int32 pinId, std::string_view bytes);
    EventListBuilder& graphStart(wh::int32 offset);
    // An event exactly as given (its data pointer and next are replaced by
    // the builder only when data is given); for hostile lists.
    EventListBuilder& raw(const wh::MpEvent& event, const void* data = nullptr,
                          size_t dataBytes = 0);

    // The events linked in time order (stable for equal times), or, with
    // keepOrder, in the order they were added. Null when there are none.
    // Valid until the builder changes.
    const wh::MpEvent* list(bool keepOrder = false);
    bool empty() const { return events_.empty(); }
    void clear();
    // Room for events and data bytes so that building does not allocate.
    void reserve(size_t events, size_t bytes);

private:
    EventListBuilder& add(wh::int32 offset, wh::int32 kind, wh::int32 pinId, const void* data,
                          wh::int32 size);

    std::vector<wh::MpEvent> events_;
    std::vector<size_t> dataOffset_; // into bytes_, or npos for none
    std::vector<char> bytes_;
    std::vector<wh::MpEvent*> order_;
};

} // namespace wh_host
