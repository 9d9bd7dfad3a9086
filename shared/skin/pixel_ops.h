// Pixel work of the image cache over plain buffers: 32-bit pixels, three
// colour bytes then alpha, rows of a given stride.
#pragma once

#include <cstdint>

namespace wh_skin {

struct PixelView {
    std::uint8_t* data = nullptr;
    std::int32_t bytesPerRow = 0;
    std::uint32_t width = 0; // pixels
    std::uint32_t height = 0;
};

// Tables of 256 entries: code ^ 2.2, and the linear-light boundaries between
// sRGB codes; k is 1/255 as float.
struct MaskTables {
    const float* gamma22ToLinear;
    const float* srgbBoundary;
    float k;
};

// The pixel format whose colour bytes are sRGB codes of premultiplied linear
// light; any other format is premultiplied in byte arithmetic.
inline constexpr std::int32_t kPixelFormatLinear = 4;

// Sets each image pixel's alpha to 255 minus the mask pixel's first byte and
// premultiplies its colour by it. Applies only where both have pixels.
void applyMask(const PixelView& image, std::int32_t imageFormat, const PixelView& mask,
               const MaskTables& tables);

// One colour byte premultiplied by alpha a, for each path.
std::uint8_t premultiplyInteger(std::uint8_t c, std::uint8_t a);
std::uint8_t premultiplyLinear(std::uint8_t c, std::uint8_t a, const MaskTables& tables);

// Every pixel equal to the one at (x, y) becomes fully transparent, its colour
// bytes 0 too; a key position outside the image changes nothing.
void applyColourKey(const PixelView& image, std::int32_t x, std::int32_t y);

} // namespace wh_skin
