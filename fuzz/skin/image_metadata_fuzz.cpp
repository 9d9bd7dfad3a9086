// Image metadata texts come from the user's skin folder: any text must read
// without a fault and leave the fields within what the keys can give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "image_metadata.h"
#include "skin_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ImageMetadata meta;
    meta.SerialiseText(text);
    if (meta.type < 0 || meta.type > 3) std::abort();
    if (meta.responseMode < -1 || meta.responseMode > 5) std::abort();
    if (meta.imageWidth != 0 || meta.imageHeight != 0) std::abort();

    std::vector<std::string> words;
    wh_skin::splitWords(text, words);
    std::size_t total = 0;
    for (const std::string& w : words) total += w.size();
    if (total > size) std::abort();
    return 0;
}
