// The module file's side of the host boundary: result codes, interface ids,
// the reference-counted base interface, the factory interfaces, registration
// of module types, and the blob value type.
//
// Every interface is a table of virtual operations whose order is fixed: the
// host calls by position. Never reorder, insert or remove an operation, and
// never give an interface a virtual destructor (it would take slots).
// Thread tags: [load] while the library loads, [any] any one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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

// clang-format off
inline constexpr MpGuid MP_IID_UNKNOWN               = {0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr MpGuid MP_IID_FACTORY               = {0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
inline constexpr MpGuid MP_IID_FACTORY2              = {0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
inline constexpr MpGuid MP_IID_PLUGIN                = {0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
inline constexpr MpGuid MP_IID_PLUGIN2               = {0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
inline constexpr MpGuid MP_IID_LEGACY_INITIALIZATION = {0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
inline constexpr MpGuid MP_IID_HOST                  = {0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
inline constexpr MpGuid MP_IID_PROCESSOR_HOST        = {0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
inline constexpr MpGuid MP_IID_CLONE_ITERATOR        = {0xD880BA72, 0x8C7E, 0x4D9E, {0x92, 0xBA, 0x64, 0x42, 0x31, 0xE3, 0x73, 0xC1}};
inline constexpr MpGuid MP_IID_GUI_PLUGIN            = {0xCACB3203, 0x4A57, 0x4209, {0x9E, 0x00, 0x0C, 0x4B, 0x95, 0x04, 0x57, 0xF6}};
inline constexpr MpGuid MP_IID_GUI_PLUGIN2           = {0x9CD06775, 0xF5C2, 0x4321, {0x81, 0x2D, 0x09, 0x58, 0x15, 0x32, 0x94, 0xB8}};
inline constexpr MpGuid MP_IID_GUI_PLUGIN2B          = {0x21B0EC11, 0x6B66, 0x4B72, {0x92, 0x8E, 0x77, 0xE9, 0x3A, 0x31, 0xA6, 0x28}};
inline constexpr MpGuid MP_IID_UI_HOST               = {0x174F9DDC, 0x1850, 0x40DB, {0xBA, 0xF0, 0xE0, 0xB4, 0x1D, 0x07, 0x96, 0x45}};
inline constexpr MpGuid MP_IID_UI_HOST2              = {0xDE009D92, 0xE281, 0x4F92, {0x99, 0x96, 0x20, 0x0F, 0x49, 0x69, 0x00, 0x28}};
inline constexpr MpGuid MP_IID_CONTEXT_ITEMS_SINK    = {0xBC152E7E, 0x7FB8, 0x4921, {0x84, 0xEE, 0xBE, 0xD7, 0xCF, 0xD9, 0xA8, 0x97}};
inline constexpr MpGuid MP_IID_RETURNSTRING          = {0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};
// clang-format on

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

// MP_IID_FACTORY
class IMpFactory : public IMpUnknown {
public:
    virtual int32 createInstance(const wchar_t* id, int32 subType, IMpUnknown* host,
                                 void** object) = 0;
    virtual int32 getSdkInformation(int32& version, int32 maxChars, wchar_t* text) = 0;

protected:
    ~IMpFactory() = default;
};

// MP_IID_FACTORY2
class IMpFactory2 : public IMpFactory {
public:
    virtual int32 createInstance2(const wchar_t* id, int32 subType, void** object) = 0;

protected:
    ~IMpFactory2() = default;
};

// MP_IID_RETURNSTRING: a caller-owned text object through which the host
// returns UTF-8 texts.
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

namespace wh_gui {
// clang-format off
inline constexpr wh::MpGuid WH_IID_GRAPHICS_HOST        = {0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};
inline constexpr wh::MpGuid WH_IID_GRAPHICS_HOST_BASE   = {0xE4717EA4, 0xCA6D, 0x4FAE, {0x9D, 0x35, 0xBA, 0x95, 0xEB, 0xAA, 0xEA, 0x2B}};
inline constexpr wh::MpGuid WH_IID_COMPLETION_CALLBACK  = {0x709582BA, 0xAF65, 0x43E6, {0xA2, 0x4C, 0xAB, 0x05, 0xF8, 0xD6, 0x98, 0x0B}};
// clang-format on
} // namespace wh_gui

namespace wh_gui_api {
// clang-format off
inline constexpr wh::MpGuid WH_IID_GRAPHICS_MPGUI       = {0x4540C6EE, 0x98AB, 0x4C79, {0xB8, 0x57, 0x66, 0xAE, 0x64, 0x24, 0x91, 0x25}};
inline constexpr wh::MpGuid WH_IID_GRAPHICS_MPGUI2      = {0x6AEF51B9, 0xC92A, 0x472B, {0xA5, 0x3E, 0x4A, 0x47, 0x6D, 0xF8, 0x5C, 0x85}};
inline constexpr wh::MpGuid WH_IID_GRAPHICS_MPGUI3      = {0xCE4448E5, 0x5DBC, 0x426A, {0xA9, 0x63, 0xE8, 0xCE, 0x0E, 0x2C, 0x25, 0x33}};
// clang-format on
} // namespace wh_gui_api

namespace WhDrawing_API {
// clang-format off
inline constexpr wh::MpGuid WH_IID_DEVICECONTEXT_MPGUI  = {0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};
inline constexpr wh::MpGuid WH_IID_FACTORY2_MPGUI       = {0x61568E7F, 0x5256, 0x49C6, {0x95, 0xE6, 0x10, 0x32, 0x7E, 0xB3, 0x3E, 0xC4}};
inline constexpr wh::MpGuid WH_IID_TEXTFORMAT_MPGUI     = {0xED903255, 0x3FE0, 0x4CE4, {0x8C, 0xD1, 0x97, 0xD7, 0x2D, 0x51, 0xB7, 0xCB}};
// clang-format on
} // namespace WhDrawing_API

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

// Registers module class T from a file-scope initialiser:
//   static bool registered = wh::Register<MyModule>::withId(L"My Module");
// T's base names the sub-type (T::registrationSubType) and hands out the
// object's main interface (mainInterface()).
template <class T>
struct Register {
    static IMpUnknown* create() {
        T* object = new T();
        return object->mainInterface();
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
