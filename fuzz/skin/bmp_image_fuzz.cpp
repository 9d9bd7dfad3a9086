// BMP pictures come from the user's skin folder: any bytes must decode without
// a fault or be refused, and what decodes must be a picture within the bitmap
// caps whose every pixel is validly premultiplied (no colour above its alpha).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bmp_image.h"
#include "mp_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wh_host::BmpPixels pixels;
    if (!wh_host::decodeBmp(data, size, pixels)) {
        if (!pixels.argb.empty()) std::abort();
        return 0;
    }
    if (!wh::imageSizeAllowed(pixels.width, pixels.height)) std::abort();
    if (pixels.argb.size() != std::size_t{pixels.width} * pixels.height) std::abort();
    for (const std::uint32_t p : pixels.argb) {
        const std::uint32_t a = p >> 24;
        if (((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a) std::abort();
    }
    return 0;
}
