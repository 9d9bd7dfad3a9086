#include "ref_ledger.h"

namespace wh_host {

RefLedger::Entry& RefLedger::enter(std::string name) {
    entries_.push_back(Entry{std::move(name)});
    return entries_.back();
}

wh::int32 RefLedger::release(Entry& entry) {
    if (entry.count <= 1) {
        ++entry.overReleases;
        return entry.count;
    }
    return --entry.count;
}

bool RefLedger::balanced() const {
    for (const Entry& e : entries_)
        if (e.count != 1 || e.overReleases != 0) return false;
    return true;
}

std::string RefLedger::report() const {
    std::string text;
    for (const Entry& e : entries_) {
        if (e.count != 1)
            text += e.name + ": " + std::to_string(e.count - 1) + " reference(s) not released\n";
        if (e.overReleases != 0)
            text += e.name + ": released " + std::to_string(e.overReleases) +
                    " time(s) more than referenced\n";
    }
    return text;
}

wh::int32 RefLedger::heldBy(const std::string& name) const {
    wh::int32 held = 0;
    for (const Entry& e : entries_)
        if (e.name == name) held += e.count - 1;
    return held;
}

} // namespace wh_host
