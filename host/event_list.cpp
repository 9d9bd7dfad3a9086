/*
 * Builds a block's event list in two phases: each add records an MpEvent and, in a parallel
 * vector, the offset of its payload in the shared byte buffer, or NO_DATA when the payload is
 * inline or absent. list() then turns these into the linked list. It fills in data pointers only
 * at that point, because bytes_ can reallocate while events are added, and it sorts pointers in
 * order_ rather than the events themselves. clear empties all four vectors together, and reserve
 * sizes them so that building a block need not allocate.
 */
#include "event_list.h"

#include <cstring>

namespace wh_host {

namespace {
// Marks an event with no payload in bytes_; list() leaves the dataPointer of such an event as it
// is.
constexpr size_t NO_DATA = static_cast<size_t>(-1);
}

EventListBuilder& EventListBuilder::add(wh::int32 offset, wh::int32 kind, wh::int32 pinId,
                                        const void* data, wh::int32 size) {
    wh::MpEvent e{};
    e.timeOffset = offset;
    e.eventKind = kind;
    e.pinId = pinId;
    e.dataSize = size;
    // An offset is kept, not a pointer, because later inserts may move bytes_. Only sizes of 5 or
    // more are copied out: a 4-byte float or a 3-byte MIDI message stays in inlineData, while a
    // 3-character wstring on a platform with 4-byte wchar_t (12 bytes) goes to bytes_.
    size_t where = NO_DATA;
    if (size > 4) {
        where = bytes_.size();
        const auto* p = static_cast<const char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    } else if (size > 0) {
        std::memcpy(&e.inlineData, data, static_cast<size_t>(size));
    }
    events_.push_back(e);
    dataOffset_.push_back(where);
    return *this;
}

EventListBuilder& EventListBuilder::value(wh::int32 offset, wh::int32 pinId, const void* data,
                                          wh::int32 size) {
    return add(offset, wh::EVENT_PIN_SET, pinId, data, size);
}

EventListBuilder& EventListBuilder::streaming(wh::int32 offset, wh::int32 pinId, bool start) {
    return add(offset, start ? wh::EVENT_PIN_STREAMING_START : wh::EVENT_PIN_STREAMING_STOP, pinId,
               nullptr, 0);
}

EventListBuilder& EventListBuilder::midi(wh::int32 offset, wh::int32 pinId,
                                         std::string_view bytes) {
    return add(offset, wh::EVENT_MIDI, pinId, bytes.data(), static_cast<wh::int32>(bytes.size()));
}

EventListBuilder& EventListBuilder::graphStart(wh::int32 offset) {
    return add(offset, wh::EVENT_GRAPH_START, -1, nullptr, 0);
}

EventListBuilder& EventListBuilder::raw(const wh::MpEvent& event, const void* data,
                                        size_t dataBytes) {
    // Unlike add, the number of bytes copied is dataBytes, not the event's dataSize. Without data,
    // the event keeps its own dataPointer and inlineData exactly as given.
    size_t where = NO_DATA;
    if (data) {
        where = bytes_.size();
        const auto* p = static_cast<const char*>(data);
        bytes_.insert(bytes_.end(), p, p + dataBytes);
    }
    events_.push_back(event);
    events_.back().next = nullptr;
    dataOffset_.push_back(where);
    return *this;
}

const wh::MpEvent* EventListBuilder::list(bool keepOrder) {
    if (events_.empty()) return nullptr;
    order_.clear();
    for (size_t i = 0; i < events_.size(); ++i) {
        // events_ and bytes_ must not change between here and the use of the list, since both the
        // data pointers and order_ point into them.
        if (dataOffset_[i] != NO_DATA) events_[i].dataPointer = bytes_.data() + dataOffset_[i];
        order_.push_back(&events_[i]);
    }
    if (!keepOrder) {
        // Insertion sort: stable, and allocates nothing.
        for (size_t i = 1; i < order_.size(); ++i) {
            wh::MpEvent* e = order_[i];
            size_t j = i;
            for (; j > 0 && order_[j - 1]->timeOffset > e->timeOffset; --j)
                order_[j] = order_[j - 1];
            order_[j] = e;
        }
    }
    for (size_t i = 0; i + 1 < order_.size(); ++i) order_[i]->next = order_[i + 1];
    // order_ is not empty here, because an empty events_ already returned null above.
    order_.back()->next = nullptr;
    return order_.front();
}

void EventListBuilder::clear() {
    events_.clear();
    dataOffset_.clear();
    bytes_.clear();
    order_.clear();
}

void EventListBuilder::reserve(size_t events, size_t bytes) {
    events_.reserve(events);
    dataOffset_.reserve(events);
    order_.reserve(events);
    bytes_.reserve(bytes);
}

} // namespace wh_host
