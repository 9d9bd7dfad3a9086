// Counts the references that the module side holds on host objects, so that
// a leak (a reference never released) or an over-release shows.
#pragma once

#include <deque>
#include <string>

#include "mp_sdk_common.h"

namespace wh_host {

class RefLedger {
public:
    struct Entry {
        std::string name;
        wh::int32 count = 1; // the host's own reference
        wh::int32 overReleases = 0;
    };

    // A new host object, holding only the host's own reference.
    Entry& enter(std::string name);
    // The new counts; a release of the host's own reference is refused and
    // counted as an over-release.
    static wh::int32 addRef(Entry& entry) { return ++entry.count; }
    static wh::int32 release(Entry& entry);

    // True when every object is back to the host's own reference and none
    // was over-released.
    bool balanced() const;
    // One line per object that is not balanced.
    std::string report() const;
    // References held by the module side on the named object (0 when unknown).
    wh::int32 heldBy(const std::string& name) const;

private:
    std::deque<Entry> entries_; // stable addresses
};

// Reference counting for a host object that the host owns: the object is
// never freed through release.
class LedgerCounted {
public:
    LedgerCounted(RefLedger& ledger, std::string name) : entry_(ledger.enter(std::move(name))) {}
    wh::int32 countAddRef() { return RefLedger::addRef(entry_); }
    wh::int32 countRelease() { return RefLedger::release(entry_); }

private:
    RefLedger::Entry& entry_;
};

} // namespace wh_host
