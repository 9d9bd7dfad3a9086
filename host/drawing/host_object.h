// Identity of the drawing objects that the host hands to modules (counted as
// every host object is, host_ref.h). A pointer that comes back from a module
// is looked up in a registry of live objects before it is used, so a stale,
// foreign or null pointer is refused instead of followed.
#pragma once

#include <unordered_map>

#include "host_ref.h"

namespace wh_host {

// Live objects of type T, keyed by the interface pointer a module holds.
// [ui] only, like every drawing call.
template <class Key, class T>
class LiveSet {
public:
    static void enter(const Key* key, T* object) { map()[key] = object; }
    static void leave(const Key* key) { map().erase(key); }
    static T* find(const Key* key) {
        if (!key) return nullptr;
        auto it = map().find(key);
        return it == map().end() ? nullptr : it->second;
    }

private:
    static std::unordered_map<const Key*, T*>& map() {
        static std::unordered_map<const Key*, T*> live;
        return live;
    }
};

} // namespace wh_host
