// Reference counting for the host's own objects at the module boundary.
#pragma once

#include <cstdint>
#include <utility>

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

// One count for all the interfaces of a host object; starts at 1 and frees the
// object at 0.
template <class... Interfaces>
class Counted : public Interfaces... {
public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    virtual ~Counted() = default;

    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override {
        const std::int32_t count = --refCount_;
        if (count == 0) delete this;
        return count;
    }
    // What the module side holds besides the creator: 1 when it holds nothing.
    std::int32_t refCount() const { return refCount_; }

private:
    std::int32_t refCount_ = 1;
};

} // namespace wh_host
