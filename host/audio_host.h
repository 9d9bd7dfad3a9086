// The audio host that modules are created with: block size, sample rate, a
// recording of everything the module sends, its processor host, the faults
// it reports and the clone iterator. Every object here is owned by the host;
// the references the module takes are counted in the ledger.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fault_reports.h"
#include "mp_sdk_audio_interfaces.h"
#include "ref_ledger.h"

namespace wh_host {

class ProcessorHost final : public HostOwned<wh::IMpProcessorHost> {
public:
    explicit ProcessorHost(RefLedger& ledger) : CountedAs(ledger.enter("processor host")) {}

private:
    bool answers(const wh::MpGuid& iid) const override { return iid == wh::MP_IID_PROCESSOR_HOST; }
};

// Takes the faults that the module reports, to be printed by whoever runs it.
class FaultReport final : public HostOwned<wh::IMpFaultReport> {
public:
    explicit FaultReport(RefLedger& ledger) : CountedAs(ledger.enter("fault report")) {}
    // Allocates nothing and throws nothing.
    wh::int32 reportFault(const char* utf8Text) noexcept override {
        return reports_.add(utf8Text) ? wh::MP_OK : wh::MP_FAIL;
    }

    const FaultReports& reports() const { return reports_; }

private:
    bool answers(const wh::MpGuid& iid) const override { return iid == wh::MP_IID_FAULT_REPORT; }

    FaultReports reports_;
};

class CloneIterator final : public HostOwned<wh::IMpCloneIterator> {
public:
    CloneIterator(RefLedger& ledger, const std::vector<wh::IMpUnknown*>& clones)
        : CountedAs(ledger.enter("clone iterator")), clones_(clones) {}
    wh::int32 firstClone() override {
        next_ = 0;
        return wh::MP_OK;
    }
    wh::int32 nextClone(wh::IMpUnknown** clone) override;

private:
    bool answers(const wh::MpGuid& iid) const override { return iid == wh::MP_IID_CLONE_ITERATOR; }

    const std::vector<wh::IMpUnknown*>& clones_;
    size_t next_ = 0;
};

class AudioHost final : public HostOwned<wh::IMpHost> {
public:
    enum class Kind { Value, Streaming, Sleep };
    struct Record {
        Kind kind;
        wh::int64 frame;         // from the start of the run
        wh::int32 blockPosition; // as the module gave it
        wh::int32 pinId;
        wh::int32 streaming;
        size_t offset; // of the value bytes in the byte store
        wh::int32 size;
    };

    AudioHost(RefLedger& ledger, wh::int32 blockSize, float sampleRate);

    // The processor host and the fault report are answered by the members
    // that count them.
    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override;
    wh::int32 sendPinValue(wh::int32 blockPosition, wh::int32 pinId, wh::int32 size,
                           const void* data) override;
    wh::int32 sendPinStreaming(wh::int32 blockPosition, wh::int32 pinId,
                               wh::int32 streaming) override;
    wh::int32 requestSleep() override;
    wh::int32 readBlockSize(wh::int32* frames) override;
    wh::int32 readSampleRate(float* rate) override;
    wh::int32 openCloneIterator(wh::IMpUnknown** iterator) override;

    // The interface to create modules with.
    wh::IMpUnknown* unknown() { return static_cast<wh::IMpHost*>(this); }

    // The frame at which the block being processed starts.
    void setBlockStart(wh::int64 frame) { blockStart_ = frame; }
    wh::int32 blockSize() const { return blockSize_; }
    float sampleRate() const { return sampleRate_; }
    // What readSampleRate answers from now on, as a host that changes the
    // rate without opening its modules again.
    void setSampleRate(float rate) { sampleRate_ = rate; }
    // The voices that the clone iterator hands out, as the factory made them.
    void addClone(wh::IMpUnknown* clone) { clones_.push_back(clone); }

    // What the module reported, in order, one escaped line each.
    std::vector<std::string> faults() const { return faultReport_.reports().lines(); }

    // Set by requestSleep, cleared by wake (when an event arrives).
    bool sleeping() const { return sleeping_; }
    void wake() { sleeping_ = false; }

    const std::vector<Record>& records() const { return records_; }
    std::string_view bytes(const Record& r) const {
        return std::string_view(bytes_.data() + r.offset, static_cast<size_t>(r.size));
    }
    void clearRecords() {
        records_.clear();
        bytes_.clear();
    }
    // Room for this many records and value bytes, so that recording does not
    // allocate while a block runs.
    void reserve(size_t records, size_t bytes) {
        records_.reserve(records);
        bytes_.reserve(bytes);
    }

private:
    bool answers(const wh::MpGuid& iid) const override { return iid == wh::MP_IID_HOST; }

    ProcessorHost processorHost_;
    FaultReport faultReport_;
    std::vector<wh::IMpUnknown*> clones_;
    CloneIterator cloneIterator_;
    wh::int32 blockSize_;
    float sampleRate_;
    wh::int64 blockStart_ = 0;
    bool sleeping_ = false;
    std::vector<Record> records_;
    std::vector<char> bytes_;
};

} // namespace wh_host
