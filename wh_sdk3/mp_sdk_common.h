// The host boundary that module files and host share: result codes, interface
// ids, the reference-counted base interface, the factory interfaces, the
// returned-string interface and the one export. The framework's side of it
// (factory, registration, blob) is in mp_sdk_base.h.
//
// Every interface is a table of virtual operations whose order is fixed: the
// host calls by position. Never reorder, insert or remove an operation, and
// never give an interface a virtual destructor (it would take slots).
// Thread tags: [load] while the library loads, [any] any one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wh {

using int32 = std::int32_t;
using int64 = std::int64_t;

// Result codes of every operation at the boundary.
inline constexpr int32 MP_OK = 0;
inline constexpr int32 MP_FAIL = -1;
inline constexpr int32 MP_NOSUPPORT = -2;

// 16-byte interface id, fields in the machine's byte order.
struct MpGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

constexpr bool operator==(const MpGuid& a, const MpGuid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}

inline constexpr MpGuid MP_IID_UNKNOWN = {
    0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Base of every interface at the boundary. [any]
class IMpUnknown {
public:
    // Stores null and answers MP_NOSUPPORT for an id the object does not
    // answer; otherwise stores the interface, adds one reference, answers 0.
    virtual int32 queryInterface(const MpGuid& iid, void** object) = 0;
    virtual int32 addRef() = 0;  // the new count
    virtual int32 release() = 0; // the new count; the object is gone at 0

protected:
    ~IMpUnknown() = default;
};

inline constexpr MpGuid MP_IID_FACTORY = {
    0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
class IMpFactory : public IMpUnknown {
public:
    virtual int32 createInstance(const wchar_t* id, int32 subType, IMpUnknown* host,
                                 void** object) = 0;
    virtual int32 getSdkInformation(int32& version, int32 maxChars, wchar_t* text) = 0;

protected:
    ~IMpFactory() = default;
};

inline constexpr MpGuid MP_IID_FACTORY2 = {
    0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
class IMpFactory2 : public IMpFactory {
public:
    virtual int32 createInstance2(const wchar_t* id, int32 subType, void** object) = 0;

protected:
    ~IMpFactory2() = default;
};

// A caller-owned text object through which the host returns UTF-8 texts.
inline constexpr MpGuid MP_IID_RETURNSTRING = {
    0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};
class IString : public IMpUnknown {
public:
    virtual int32 setData(const char* data, int32 size) = 0;
    virtual int32 getSize() = 0;
    virtual const char* getData() = 0;

protected:
    ~IString() = default;
};

// Sub-types of a registration.
inline constexpr int32 SUB_TYPE_AUDIO = 0;
inline constexpr int32 SUB_TYPE_GUI = 1;
inline constexpr int32 SUB_TYPE_GUI2 = 2;

using CreatePluginFunction = IMpUnknown* (*)();

} // namespace wh

#if defined(_WIN32)
#define WH_EXPORT extern "C" __declspec(dllexport)
#else
#define WH_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The one export of a module file: hands out the factory (MP_IID_UNKNOWN).
WH_EXPORT wh::int32 MP_GetFactory(void** object);

// Orders module ids by character code, a prefix before its extensions.
struct MpIdLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        // As unsigned numbers: wchar_t is signed on some platforms.
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            const auto ca = static_cast<std::uint32_t>(a[i]);
            const auto cb = static_cast<std::uint32_t>(b[i]);
            if (ca != cb) return ca < cb;
        }
        return a.size() < b.size();
    }
};
