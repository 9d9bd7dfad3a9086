// Counts the references that the module side holds on host objects, so that
// a leak (a reference never released) or an over-release shows.
#pragma once

#include <deque>
#include <string>

#include "host_ref.h"

namespace wh_host {

class RefLedger {
public:
    // The count of a new HostOwned object, holding only the host's own
    // reference; it lives as long as the ledger.
    RefCount& enter(std::string name);

    // True when every object is back to the host's own reference and none
    // was over-released.
    bool balanced() const;
    // One line per object that is not balanced.
    std::string report() const;
    // References held by the module side on the named object (0 when unknown).
    wh::int32 heldBy(const std::string& name) const;

private:
    struct Entry {
        std::string name;
        RefCount count;
    };
    std::deque<Entry> entries_; // stable addresses
};

} // namespace wh_host
