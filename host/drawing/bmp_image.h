// BMP pictures for the stand-in drawing factory (skin images and their mask
// companions come as BMP as well as PNG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wh_host {

struct BmpPixels {
    std::uint32_t width = 0, height = 0;
    // Rows top to bottom, 0xAARRGGBB premultiplied by alpha (also the pixels
    // of a PNG too large for one cairo surface).
    std::vector<std::uint32_t> argb;
};

// Uncompressed BMP with a core, info or later header: 1, 4 and 8 bits with a
// palette, 16 and 32 bits plain or with bit fields, 24 bits; rows bottom-up or
// top-down. Anything else, anything that does not fit the bytes, or a picture
// beyond the image pixel cap is false.
bool decodeBmp(const std::uint8_t* bytes, std::size_t size, BmpPixels& out);

// The width and height that a BMP's header claims (the height negative for
// rows top-down): false when the bytes hold no header that gives them.
bool bmpClaimedSize(const std::uint8_t* bytes, std::size_t size, std::int64_t& width,
                    std::int64_t& height);

// True when the bytes start like a BMP file.
bool looksLikeBmp(const std::uint8_t* bytes, std::size_t size);

} // namespace wh_host
