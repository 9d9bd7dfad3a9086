// Numbers of list texts: any wide text reads as some float without undefined
// behaviour, and what is written reads back to within the last decimal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NumberText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    // Bytes as characters too, so that short numbers are found quickly.
    const std::wstring bytes(data, data + size);
    for (const std::wstring& t : {text, bytes}) {
        const float f = tevra::readFloat(t);
        const std::wstring written = tevra::fixed4(f);
        const float back = tevra::readFloat(written);
        if (std::isnan(f) != std::isnan(back)) std::abort();
        if (std::isinf(f) && back != f) std::abort();
        if (std::isfinite(f) && !(std::fabs(back - f) <= 0.00005f + std::fabs(f) * 1e-6f))
            std::abort();
    }
    return 0;
}
