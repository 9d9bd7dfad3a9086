#include "pixel_ops.h"

#include <algorithm>
#include <cstring>

namespace wh_skin {

namespace {

// Usable rows and columns of a view: a stride too small for its width, or
// negative, limits the columns so a row never reaches into the next.
std::uint32_t usableWidth(const PixelView& v) {
    if (!v.data || v.bytesPerRow < 4) return 0;
    return std::min<std::uint32_t>(v.width, static_cast<std::uint32_t>(v.bytesPerRow) / 4);
}

std::uint8_t* pixelAt(const PixelView& v, std::uint32_t x, std::uint32_t y) {
    return v.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(v.bytesPerRow) +
           static_cast<std::size_t>(x) * 4;
}

} // namespace

std::uint8_t premultiplyInteger(std::uint8_t c, std::uint8_t a) {
    const std::uint32_t t = static_cast<std::uint32_t>(c) * a;
    return static_cast<std::uint8_t>((t + ((t + 127) >> 8) + 128) >> 8);
}

std::uint8_t premultiplyLinear(std::uint8_t c, std::uint8_t a, const MaskTables& tables) {
    const float x = tables.gamma22ToLinear[c] * static_cast<float>(a) * tables.k;
    // Largest code j with x > boundary[j]; boundary[0] is 0, so x = 0 gives 0.
    std::uint32_t j = 0;
    for (std::uint32_t step = 128; step > 0; step >>= 1)
        if (x > tables.srgbBoundary[j + step]) j += step;
    return static_cast<std::uint8_t>(j);
}

void applyMask(const PixelView& image, std::int32_t imageFormat, const PixelView& mask,
               const MaskTables& tables) {
    const std::uint32_t width = std::min(usableWidth(image), usableWidth(mask));
    const std::uint32_t height = std::min(image.height, mask.height);
    const bool linear = imageFormat == kPixelFormatLinear;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixelAt(image, x, y);
            const std::uint8_t a = static_cast<std::uint8_t>(255 - pixelAt(mask, x, y)[0]);
            for (int i = 0; i < 3; ++i)
                p[i] = linear ? premultiplyLinear(p[i], a, tables) : premultiplyInteger(p[i], a);
            p[3] = a;
        }
    }
}

void applyColourKey(const PixelView& image, std::int32_t x, std::int32_t y) {
    const std::uint32_t width = usableWidth(image);
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width ||
        static_cast<std::uint32_t>(y) >= image.height)
        return;
    std::uint32_t key;
    std::memcpy(&key, pixelAt(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                4);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        for (std::uint32_t col = 0; col < width; ++col) {
            std::uint8_t* p = pixelAt(image, col, row);
            std::uint32_t value;
            std::memcpy(&value, p, 4);
            // Premultiplied surfaces add the colour bytes of a pixel to what
            // lies beneath, so a keyed pixel clears them along with its alpha.
            if (value == key) std::memset(p, 0, 4);
        }
    }
}

} // namespace wh_skin
