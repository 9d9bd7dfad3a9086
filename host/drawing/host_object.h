// Reference counting and identity of the drawing objects that the host hands
// to modules. A pointer that comes back from a module is looked up in a
// registry of live objects before it is used, so a stale, foreign or null
// pointer is refused instead of followed.
#pragma once

#include <unordered_map>

#include "mp_sdk_common.h"

namespace wh_host {

// One interface, counted; the object frees itself at a count of 0.
template <class Interface>
class HostObject : public Interface {
public:
    HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    virtual ~HostObject() = default;

    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        if (!object) return wh::MP_NOSUPPORT;
        *object = nullptr;
        if (!(iid == wh::MP_IID_UNKNOWN) && !answers(iid)) return wh::MP_NOSUPPORT;
        *object = static_cast<Interface*>(this);
        addRef();
        return wh::MP_OK;
    }
    wh::int32 addRef() override { return ++refs_; }
    wh::int32 release() override {
        const wh::int32 left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    wh::int32 referenceCount() const { return refs_; }

protected:
    // Ids answered besides MP_IID_UNKNOWN.
    virtual bool answers(const wh::MpGuid&) const { return false; }

private:
    wh::int32 refs_ = 1;
};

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
