// Reference counting for the host's own objects at the module boundary.
#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "mp_sdk_common.h"

namespace wh_host {

// Holds one reference of a counted object.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference that the caller owns (a new object's first one).
    static Ref adopt(T* object) {
        Ref r;
        r.object_ = object;
        return r;
    }
    Ref(const Ref& other) : object_(other.object_) {
        if (object_) object_->addRef();
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_) object_->release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// The references held on one host object, its first one included (the
// creator's, or the host's own for an object that the host owns).
struct RefCount {
    std::int32_t held = 1;
    std::int32_t overReleases = 0; // releases refused at the host's own reference
};

// How a host object ends.
enum class Lifetime {
    FreedAtZero, // handed out: freed by the release that takes its count to 0
    HostOwned,   // a member or on the stack: release never frees it
};

// One count for all the interfaces of a host object. A host-owned object
// keeps its count in a ledger's entry (which outlives it) and refuses a
// release of the host's own reference, counting it, so that a module that
// releases too often shows instead of freeing host memory.
template <Lifetime L, class... Interfaces>
class CountedAs : public Interfaces... {
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
    CountedAs(const CountedAs&) = delete;
    CountedAs& operator=(const CountedAs&) = delete;
    virtual ~CountedAs() = default;

    // MP_IID_UNKNOWN and the ids answers() names give the first interface.
    std::int32_t queryInterface(const wh::MpGuid& iid, void** object) override {
        if (!object) return wh::MP_FAIL;
        *object = nullptr;
        if (!(iid == wh::MP_IID_UNKNOWN) && !answers(iid)) return wh::MP_NOSUPPORT;
        *object = static_cast<First*>(this);
        addRef();
        return wh::MP_OK;
    }
    std::int32_t addRef() override { return ++count_->held; }
    std::int32_t release() override {
        if constexpr (L == Lifetime::HostOwned) {
            if (count_->held <= 1) {
                ++count_->overReleases;
                return count_->held;
            }
            return --count_->held;
        } else {
            const std::int32_t left = --count_->held;
            if (left == 0) delete this;
            return left;
        }
    }
    // 1 when nobody but the creator (or the host) holds the object.
    std::int32_t referenceCount() const { return count_->held; }

protected:
    CountedAs() requires(L == Lifetime::FreedAtZero) = default;
    explicit CountedAs(RefCount& count) requires(L == Lifetime::HostOwned) : count_(&count) {}

    // Ids that the default queryInterface answers besides MP_IID_UNKNOWN.
    virtual bool answers(const wh::MpGuid&) const { return false; }

private:
    RefCount own_;
    RefCount* count_ = &own_;
};

template <class... Interfaces>
using Counted = CountedAs<Lifetime::FreedAtZero, Interfaces...>;
template <class... Interfaces>
using HostOwned = CountedAs<Lifetime::HostOwned, Interfaces...>;

} // namespace wh_host
