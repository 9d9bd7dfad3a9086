/*
 * Keeps a named RefCount for each host object in a deque, so the reference that enter returns
 * stays valid as more objects are added. The checks treat held minus one as the count the module
 * side holds, the one being the host's own reference.
 */
#include "ref_ledger.h"

namespace wh_host {

RefCount& RefLedger::enter(std::string name) {
    entries_.push_back(Entry{std::move(name), {}});
    return entries_.back().count;
}

bool RefLedger::balanced() const {
    for (const Entry& e : entries_)
        if (e.count.held != 1 || e.count.overReleases != 0) return false;
    return true;
}

std::string RefLedger::report() const {
    std::string text;
    for (const Entry& e : entries_) {
        // Example: held 3 gives "2 reference(s) not released".
        if (e.count.held != 1)
            text +=
                e.name + ": " + std::to_string(e.count.held - 1) + " reference(s) not released\n";
        if (e.count.overReleases != 0)
            text += e.name + ": released " + std::to_string(e.count.overReleases) +
                    " time(s) more than referenced\n";
    }
    return text;
}

wh::int32 RefLedger::heldBy(const std::string& name) const {
    wh::int32 held = 0;
    for (const Entry& e : entries_)
        if (e.name == name) held += e.count.held - 1;
    return held;
}

} // namespace wh_host
