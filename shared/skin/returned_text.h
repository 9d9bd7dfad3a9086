// The caller-owned text object through which the host returns a resolved
// resource path (UTF-8).
#pragma once

#include <string>

#include "mp_sdk_common.h"

namespace wh_skin {

class ReturnedText final : public wh::IString {
public:
    wh::int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        if (!object) return wh::MP_NOSUPPORT;
        *object = nullptr;
        if (!(iid == wh::MP_IID_UNKNOWN || iid == wh::MP_IID_RETURNSTRING)) return wh::MP_NOSUPPORT;
        *object = static_cast<wh::IString*>(this);
        return wh::MP_OK;
    }
    // It lives inside its caller: counting never frees it.
    wh::int32 addRef() override { return 1; }
    wh::int32 release() override { return 1; }
    wh::int32 setData(const char* data, wh::int32 size) override {
        if (data && size > 0)
            text_.assign(data, static_cast<std::size_t>(size));
        else
            text_.clear();
        return wh::MP_OK;
    }
    wh::int32 getSize() override { return static_cast<wh::int32>(text_.size()); }
    const char* getData() override { return text_.c_str(); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

} // namespace wh_skin
