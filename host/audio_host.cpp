/*
 * AudioHost answers a module's requests for the block size and the sample rate. It records each
 * pin value, streaming flag and sleep request in order, with the value bytes in one shared store,
 * and it hands processor-host and fault-report queries to the members that count them.
 * CloneIterator walks the host's clone list by index, and firstClone restarts it.
 */
#include "audio_host.h"

namespace wh_host {

wh::int32 CloneIterator::nextClone(wh::IMpUnknown** clone) {
    // Once every clone has been handed out it returns MP_FAIL with a null clone, until firstClone
    // resets the index.
    if (!clone) return wh::MP_FAIL;
    if (next_ >= clones_.size()) {
        *clone = nullptr;
        return wh::MP_FAIL;
    }
    *clone = clones_[next_++];
    return wh::MP_OK;
}

AudioHost::AudioHost(RefLedger& ledger, wh::int32 blockSize, float sampleRate)
    : CountedAs(ledger.enter("audio host")),
      processorHost_(ledger),
      faultReport_(ledger),
      cloneIterator_(ledger, clones_),
      blockSize_(blockSize),
      sampleRate_(sampleRate) {}

wh::int32 AudioHost::queryInterface(const wh::MpGuid& iid, void** object) {
    if (iid == wh::MP_IID_PROCESSOR_HOST) return processorHost_.queryInterface(iid, object);
    if (iid == wh::MP_IID_FAULT_REPORT) return faultReport_.queryInterface(iid, object);
    return CountedAs::queryInterface(iid, object);
}

wh::int32 AudioHost::sendPinValue(wh::int32 blockPosition, wh::int32 pinId, wh::int32 size,
                                  const void* data) {
    // Refuses a negative size, or a null pointer with a positive size. A size of 0 records a value
    // with no bytes.
    if (size < 0 || (size > 0 && !data)) return wh::MP_FAIL;
    const size_t offset = bytes_.size();
    const auto* p = static_cast<const char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    // frame is absolute: a block starting at 512 with position 10 gives 522. offset and size let
    // bytes(r) find the value in bytes_.
    records_.push_back(
        Record{Kind::Value, blockStart_ + blockPosition, blockPosition, pinId, 0, offset, size});
    return wh::MP_OK;
}

wh::int32 AudioHost::sendPinStreaming(wh::int32 blockPosition, wh::int32 pinId,
                                      wh::int32 streaming) {
    records_.push_back(Record{Kind::Streaming, blockStart_ + blockPosition, blockPosition, pinId,
                              streaming ? 1 : 0, bytes_.size(), 0});
    return wh::MP_OK;
}

wh::int32 AudioHost::requestSleep() {
    sleeping_ = true;
    // A sleep carries pin -1 and the frame at which the block starts.
    records_.push_back(Record{Kind::Sleep, blockStart_, 0, -1, 0, bytes_.size(), 0});
    return wh::MP_OK;
}

wh::int32 AudioHost::readBlockSize(wh::int32* frames) {
    if (!frames) return wh::MP_FAIL;
    *frames = blockSize_;
    return wh::MP_OK;
}

wh::int32 AudioHost::readSampleRate(float* rate) {
    if (!rate) return wh::MP_FAIL;
    *rate = sampleRate_;
    return wh::MP_OK;
}

wh::int32 AudioHost::openCloneIterator(wh::IMpUnknown** iterator) {
    if (!iterator) return wh::MP_FAIL;
    void* answer = nullptr;
    const wh::int32 result = cloneIterator_.queryInterface(wh::MP_IID_CLONE_ITERATOR, &answer);
    *iterator = static_cast<wh::IMpUnknown*>(static_cast<wh::IMpCloneIterator*>(answer));
    // Each opening starts the iteration again from the first clone.
    cloneIterator_.firstClone();
    return result;
}

} // namespace wh_host
