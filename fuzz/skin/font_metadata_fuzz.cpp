// The skin's font metadata text comes from the user's skin folder: any text
// must read without a fault, every entry must have a family and a lower-case
// category, and a style lookup must find its own entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "font_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SkinMetadata skin("global.txt");
    skin.SerialiseText(text);
    for (const FontMetadata& font : skin.entries()) {
        if (font.fontFamilies.empty()) std::abort();
        for (char c : font.category)
            if (c >= 'A' && c <= 'Z') std::abort();
        const FontMetadata* found = skin.getFont(font.category);
        if (!found || found->category != font.category) std::abort();
        (void)font.getLegacyVerticalOffset();
    }
    if (!skin.getFont(std::string(text.substr(0, 16)))) std::abort();
    return 0;
}
