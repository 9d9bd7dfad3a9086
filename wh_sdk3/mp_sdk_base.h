// The framework side of a module file's boundary, compiled into every module
// file and never into the host: the factory with the registration of module
// types, the guard of slots that run module code, and the blob value type.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "mp_sdk_common.h"

// The factory of one module file: a registration map from (sub-type, id) to
// a create function. Never freed through release; it lives until unload.
class MpFactory : public wh::IMpFactory2 {
public:
    using Key = std::pair<wh::int32, std::wstring>;
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const;
    };

    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override;
    wh::int32 addRef() override { return 1; }
    wh::int32 release() override { return 1; }
    wh::int32 createInstance(const wchar_t* id, wh::int32 subType, wh::IMpUnknown* host,
                             void** object) override;
    wh::int32 getSdkInformation(wh::int32& version, wh::int32 maxChars, wchar_t* text) override;
    wh::int32 createInstance2(const wchar_t* id, wh::int32 subType, void** object) override;
    virtual ~MpFactory() = default;

    // [load] A key that is already registered keeps its first create function.
    wh::int32 RegisterPlugin(const wchar_t* id, int subType, wh::CreatePluginFunction create);

    const std::map<Key, wh::CreatePluginFunction, KeyLess>& registrations() const { return map_; }

private:
    wh::int32 create(const wchar_t* id, wh::int32 subType, wh::IMpUnknown* host, bool giveHost,
                     void** object);

    std::map<Key, wh::CreatePluginFunction, KeyLess> map_;
};

inline constexpr wh::int32 MP_SDK_VERSION = 30800;

// The module file's one factory, made on first use.
MpFactory* Factory();

// [load] Registers a module type; answers 0.
wh::int32 RegisterPlugin(int subType, const wchar_t* id, wh::IMpUnknown* (*create)());

// Accepts a module description text and ignores it (descriptions live in a
// file of their own beside the module file); answers 0.
wh::int32 RegisterPluginXml(const char* text);

namespace wh {

// Runs the module code behind one slot: an exception that escapes it, an
// allocation failure too, is answered MP_FAIL, for none may reach the host.
template <class Operation>
int32 guardedSlot(Operation&& operation) noexcept {
    try {
        return operation();
    } catch (...) {
        return MP_FAIL;
    }
}

// Implemented by a guard whose setHost catches what the module throws: the
// factory hands its host over through this instead, unguarded, so that it
// sees a throw and hands out no object whose setHost failed.
class UnguardedHostHandover {
public:
    virtual int32 setHostUnguarded(IMpUnknown* host) = 0;

protected:
    ~UnguardedHostHandover() = default;
};

// Registers module class T from a file-scope initialiser:
//   static bool registered = wh::Register<MyModule>::withId(L"My Module");
// T's base names the sub-type (T::registrationSubType) and hands out the
// object's main interface (mainInterface()). A base that names a guard class
// (T::BoundaryGuard<T>, a class derived from T that stops exceptions at the
// slots T can override) has that class created instead of T itself, so T is
// not final.
template <class T>
struct Register {
    static IMpUnknown* create() {
        if constexpr (requires { typename T::template BoundaryGuard<T>; }) {
            return (new typename T::template BoundaryGuard<T>())->mainInterface();
        } else {
            return (new T())->mainInterface();
        }
    }
    static bool withId(const wchar_t* id) {
        ::RegisterPlugin(T::registrationSubType, id, &create);
        return true;
    }
};

} // namespace wh

// A byte array that the blob owns, with its size.
class MpBlob {
public:
    MpBlob() = default;
    MpBlob(const MpBlob& other);
    MpBlob(MpBlob&& other) noexcept;
    MpBlob& operator=(const MpBlob& other);
    MpBlob& operator=(MpBlob&& other) noexcept;
    ~MpBlob();

    // Copies size bytes; an equal size reuses the array. Null data with a
    // size gives that many zero bytes.
    void setValueRaw(size_t size, const void* data);
    // Grows the array (contents not kept) or records a smaller size; a
    // negative size counts as 0.
    void resize(int size);
    wh::int32 getSize() const;
    char* getData() const { return data_; }

    bool operator==(const MpBlob& other) const;
    bool operator!=(const MpBlob& other) const { return !(*this == other); }
    bool compare(const char* data, int size) const;

private:
    size_t size_ = 0; // the array may be longer after a shrinking resize
    char* data_ = nullptr;
};
