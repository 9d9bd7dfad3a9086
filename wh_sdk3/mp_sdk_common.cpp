/*
 * Implements the module file's factory, its one export and the blob's value rules. Registrations
 * fill a map keyed by sub-type and id while the library loads. createInstance and createInstance2
 * both go through create, which looks up the create function, builds the object and, for
 * createInstance only, hands it the host; a throw at any step becomes MP_FAIL. MP_GetFactory hands
 * out the single factory that Factory() makes on first use. MpBlob owns its array, and after a
 * shrinking resize its recorded size may be smaller than the array.
 */
#include "mp_sdk_base.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "mp_sdk_audio_interfaces.h"

using wh::int32;

// Sub-type decides first, then the id by MpIdLess, so (0, L"b") sorts before (1, L"a").
bool MpFactory::KeyLess::operator()(const Key& a, const Key& b) const {
    if (a.first != b.first) return a.first < b.first;
    return MpIdLess{}(a.second, b.second);
}

int32 MpFactory::queryInterface(const wh::MpGuid& iid, void** object) {
    if (!object) return wh::MP_FAIL;
    *object = nullptr;
    // All three ids get the same IMpFactory2 pointer; the addRef counts nothing, since the factory
    // is never freed through release.
    if (iid == wh::MP_IID_UNKNOWN || iid == wh::MP_IID_FACTORY || iid == wh::MP_IID_FACTORY2) {
        *object = static_cast<wh::IMpFactory2*>(this);
        addRef();
        return wh::MP_OK;
    }
    return wh::MP_NOSUPPORT;
}

int32 MpFactory::RegisterPlugin(const wchar_t* id, int subType, wh::CreatePluginFunction create) {
    // A null id registers nothing but still answers MP_OK.
    if (!id) return wh::MP_OK;
    // emplace leaves an existing key untouched, so a second registration of the same (sub-type,
    // id) is dropped and the first create function wins.
    map_.emplace(Key{subType, std::wstring(id)}, create); // an existing key stays
    return wh::MP_OK;
}

int32 MpFactory::create(const wchar_t* id, int32 subType, wh::IMpUnknown* host, bool giveHost,
                        void** object) {
    if (!object) return wh::MP_FAIL;
    *object = nullptr;
    if (!id) return wh::MP_NOSUPPORT;
    wh::CreatePluginFunction function = nullptr;
    // Building the wstring key can throw on allocation; that is answered MP_FAIL.
    try {
        auto it = map_.find(Key{subType, std::wstring(id)});
        // A key registered with a null create function counts as not registered.
        if (it == map_.end() || !it->second) return wh::MP_NOSUPPORT;
        function = it->second;
    } catch (...) {
        return wh::MP_FAIL;
    }
    wh::IMpUnknown* created = nullptr;
    try {
        created = function();
        // Only createInstance asks for the handover; createInstance2 passes a null host and
        // giveHost false, so its object gets no setHost call here.
        if (created && giveHost) {
            auto* legacy = dynamic_cast<wh::IMpLegacyInitialization*>(created);
            auto* unguarded = dynamic_cast<wh::UnguardedHostHandover*>(created);
            // A throw from a guarded setHost is caught below, not answered.
            // A first-interface GUI object cannot live without its user-interface
            // host; the others take what the host offers.
            if (unguarded) {
                unguarded->setHostUnguarded(host);
            } else if (legacy && legacy->setHost(host) != wh::MP_OK &&
                       subType == wh::SUB_TYPE_GUI) {
                // The new object is given back before answering MP_FAIL, and *object stays null.
                created->release();
                return wh::MP_FAIL;
            }
        }
    } catch (...) {
        // The object may already exist (a throwing setHost): give it back.
        if (created) {
            try {
                // A throwing release is swallowed so that the answer is still MP_FAIL.
                created->release();
            } catch (...) {
            }
        }
        return wh::MP_FAIL;
    }
    *object = created;
    return wh::MP_OK;
}

int32 MpFactory::createInstance(const wchar_t* id, int32 subType, wh::IMpUnknown* host,
                                void** object) {
    return create(id, subType, host, true, object);
}

int32 MpFactory::createInstance2(const wchar_t* id, int32 subType, void** object) {
    return create(id, subType, nullptr, false, object);
}

namespace {

// The version number is major times 100 plus minor for Clang and GCC, and _MSC_VER as it stands
// for MSVC.
std::wstring buildName() {
    std::wstring name;
#if defined(__clang__)
    name = L"Clang Compiler V" + std::to_wstring(__clang_major__ * 100 + __clang_minor__);
#elif defined(__GNUC__)
    name = L"GCC Compiler V" + std::to_wstring(__GNUC__ * 100 + __GNUC_MINOR__);
#elif defined(_MSC_VER)
    name = L"MSVC Compiler V" + std::to_wstring(_MSC_VER);
#else
    name = L"Unknown Compiler V0";
#endif
    return name + L" (Release)";
}

} // namespace

int32 MpFactory::getSdkInformation(int32& version, int32 maxChars, wchar_t* text) {
    version = MP_SDK_VERSION;
    // The version is written even when no text can be; zero or negative maxChars, or null text,
    // leaves the buffer untouched.
    if (maxChars <= 0 || !text) return wh::MP_OK;
    try {
        const std::wstring name = buildName();
        // One slot is kept for the terminator: maxChars 10 copies at most 9 characters, and
        // maxChars 1 writes only the terminator.
        const size_t n = std::min(name.size(), static_cast<size_t>(maxChars) - 1);
        std::copy_n(name.data(), n, text);
        text[n] = L'\0';
    } catch (...) {
        // maxChars is at least 1 here, so the buffer always ends up terminated.
        text[0] = L'\0';
    }
    return wh::MP_OK;
}

MpFactory* Factory() {
    // Destroyed when the module file is unloaded.
    static const std::unique_ptr<MpFactory> theFactory(new MpFactory());
    return theFactory.get();
}

int32 RegisterPlugin(int subType, const wchar_t* id, wh::IMpUnknown* (*create)()) {
    return Factory()->RegisterPlugin(id, subType, create);
}

int32 RegisterPluginXml(const char*) { return wh::MP_OK; }

WH_EXPORT int32 MP_GetFactory(void** object) {
    if (!object) return wh::MP_FAIL;
    try {
        // With a non-null object this query of MP_IID_UNKNOWN always answers MP_OK; the try covers
        // a throw while the factory is first built.
        return Factory()->queryInterface(wh::MP_IID_UNKNOWN, object);
    } catch (...) {
        *object = nullptr;
        return wh::MP_FAIL;
    }
}

// ---- MpBlob

MpBlob::MpBlob(const MpBlob& other) { setValueRaw(other.size_, other.data_); }

// The moved-from blob is left empty, so its destructor frees nothing.
MpBlob::MpBlob(MpBlob&& other) noexcept : size_(other.size_), data_(other.data_) {
    other.size_ = 0;
    other.data_ = nullptr;
}

MpBlob& MpBlob::operator=(const MpBlob& other) {
    if (this != &other) setValueRaw(other.size_, other.data_);
    return *this;
}

MpBlob& MpBlob::operator=(MpBlob&& other) noexcept {
    if (this != &other) {
        delete[] data_;
        size_ = other.size_;
        data_ = other.data_;
        other.size_ = 0;
        other.data_ = nullptr;
    }
    return *this;
}

MpBlob::~MpBlob() { delete[] data_; }

void MpBlob::setValueRaw(size_t size, const void* data) {
    // The new array is allocated before the old is freed, so a throwing new leaves the blob as it
    // was; an equal size keeps the array.
    if (size != size_) {
        char* fresh = size ? new char[size] : nullptr;
        delete[] data_;
        data_ = fresh;
        size_ = size;
    }
    if (size == 0) return;
    // memmove copes with data that overlaps the blob's own array.
    if (data)
        std::memmove(data_, data, size);
    else
        std::memset(data_, 0, size);
}

void MpBlob::resize(int size) {
    const size_t wanted = size > 0 ? static_cast<size_t>(size) : 0;
    // Shrinking only lowers size_; resize(-5) gives 0. Growing past the recorded size always
    // reallocates, even within the old array's length.
    if (wanted > size_) {
        char* fresh = new char[wanted];
        delete[] data_;
        data_ = fresh;
    }
    size_ = wanted;
}

int32 MpBlob::getSize() const {
    // Sizes above 0x7fffffff are reported as 0x7fffffff.
    return size_ > 0x7fffffffu ? 0x7fffffff : static_cast<int32>(size_);
}

bool MpBlob::operator==(const MpBlob& other) const {
    if (size_ != other.size_) return false;
    // Two empty blobs are equal without their arrays being read, which may be null.
    return size_ == 0 || std::memcmp(data_, other.data_, size_) == 0;
}

bool MpBlob::compare(const char* data, int size) const {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    if (n != size_) return false;
    // Null data with a positive size is unequal; compare(nullptr, 0) matches an empty blob.
    return n == 0 || (data && std::memcmp(data_, data, n) == 0);
}
