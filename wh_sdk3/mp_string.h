// The returned string: a caller-owned object through which the other side of
// the boundary hands back a UTF-8 text (resolved paths, font family names,
// tooltips). Header only and built on the boundary types alone, so modules
// and the host use the same class without linking framework code. [any]
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "mp_sdk_common.h"

namespace wh_sdk {

// It lives inside its caller (a local or a member): counting never frees it.
class MpString final : public wh::IString {
public:
    MpString() = default;
    explicit MpString(std::string text) : text_(std::move(text)) {}

    // A null out pointer is a failed call (-1); an id it does not answer: -2.
    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        if (!object) return wh::MP_FAIL;
        *object = nullptr;
        if (!(iid == wh::MP_IID_UNKNOWN || iid == wh::MP_IID_RETURNSTRING)) return wh::MP_NOSUPPORT;
        *object = static_cast<wh::IString*>(this);
        return wh::MP_OK;
    }
    wh::int32 addRef() override { return 1; }
    wh::int32 release() override { return 1; }
    // The size bytes as they come (zeros and invalid UTF-8 included); a size
    // of 0 or less, or no bytes, empties the text.
    wh::int32 setData(const char* bytes, wh::int32 size) override {
        if (bytes && size > 0)
            text_.assign(bytes, static_cast<std::size_t>(size));
        else
            text_.clear();
        return wh::MP_OK;
    }
    wh::int32 getSize() override { return static_cast<wh::int32>(text_.size()); }
    // Followed by a terminating zero.
    const char* getData() override { return text_.c_str(); }

    const std::string& str() const { return text_; }

private:
    std::string text_;
};

} // namespace wh_sdk
