/*
 * Decodes a BMP image held in memory into premultiplied 32-bit ARGB pixels, top row first.
 * decodeBmp takes width and height from bmpClaimedSize, then reads the bit depth, compression, bit
 * masks and palette. It checks that the palette and every padded row lie inside the buffer before
 * converting pixel by pixel. Only 1, 4, 8, 16, 24 and 32 bits per pixel are read, uncompressed or
 * as bit fields, and each false return leaves the output empty.
 */
#include "bmp_image.h"

#include "mp_limits.h"

namespace wh_host {

namespace {

// Little-endian reads, the byte order BMP uses for all its fields.
std::uint32_t u16(const std::uint8_t* p) { return p[0] | (std::uint32_t(p[1]) << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// A channel of a bit-field pixel scaled to 0..255; an empty mask gives none.
// The value under the mask is scaled by the mask itself, so a mask with gaps
// (which no writer should make) still reads within 0..255 instead of
// spilling into the next channel; for a contiguous mask of n bits that
// divisor is 2^n - 1.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    // The shift counts the zero bits below the mask, so the channel value is moved down to bit 0.
    explicit Field(std::uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
    }
    std::uint32_t read(std::uint32_t pixel) const {
        if (!mask) return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        const std::uint64_t max = mask >> shift;
        // Rounds to the nearest value: the 5-bit mask 0x7C00 gives shift 10 and max 31, so 31
        // reads 255 and 16 reads (4080 + 15) / 31 = 132.
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    }
};

std::uint32_t premultiplied(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Each colour is scaled by alpha with rounding, so alpha 128 turns 255 into (32640 + 127) /
    // 255 = 128.
    auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// The BMP compression codes this reader accepts: none, bit fields, and bit fields with an alpha
// mask.
constexpr std::uint32_t kRgb = 0, kBitfields = 3, kAlphaBitfields = 6;

} // namespace

bool looksLikeBmp(const std::uint8_t* bytes, std::size_t size) {
    return bytes && size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool bmpClaimedSize(const std::uint8_t* bytes, std::size_t size, std::int64_t& width,
                    std::int64_t& height) {
    // 26 bytes cover the 14-byte file header and the smallest info header, which is 12 bytes.
    if (!looksLikeBmp(bytes, size) || size < 14 + 12) return false;
    const std::uint8_t* info = bytes + 14;
    const std::uint32_t headerSize = u32(info);
    // The 12-byte core header stores an unsigned 16-bit width and a signed 16-bit height; larger
    // headers store both as signed 32 bits. A negative height means the rows are stored top down.
    if (headerSize == 12) {
        width = u16(info + 4);
        height = static_cast<std::int16_t>(u16(info + 6));
    } else if (headerSize >= 40) {
        width = static_cast<std::int32_t>(u32(info + 4));
        height = static_cast<std::int32_t>(u32(info + 8));
    } else {
        return false;
    }
    return true;
}

bool decodeBmp(const std::uint8_t* bytes, std::size_t size, BmpPixels& out) {
    out = BmpPixels{};
    if (!looksLikeBmp(bytes, size) || size < 14 + 12) return false;
    const std::uint32_t dataOffset = u32(bytes + 10);
    const std::uint8_t* info = bytes + 14;
    const std::uint32_t headerSize = u32(info);
    // Written as size - 14 so the test cannot overflow; size is at least 26 here.
    if (headerSize > size - 14) return false;

    std::int64_t width = 0, height = 0;
    std::uint32_t bitsPerPixel = 0, compression = kRgb, paletteCount = 0, paletteEntry = 4;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (!bmpClaimedSize(bytes, size, width, height)) return false;
    if (headerSize == 12) { // core header: 16-bit sizes, 3-byte palette entries
        bitsPerPixel = u16(info + 10);
        paletteEntry = 3;
    } else if (headerSize >= 40) {
        if (u16(info + 12) != 1) return false; // planes
        bitsPerPixel = u16(info + 14);
        compression = u32(info + 16);
        paletteCount = u32(info + 32);
        if (compression == kBitfields || compression == kAlphaBitfields) {
            // Right after the plain info header: following it, or inside a
            // later header; a later header also holds the alpha mask.
            const std::size_t count = compression == kAlphaBitfields || headerSize >= 56 ? 4 : 3;
            if (14 + 40 + 4 * count > size) return false;
            for (std::size_t i = 0; i < count; ++i) masks[i] = u32(bytes + 14 + 40 + 4 * i);
        }
    } else {
        return false;
    }

    const bool topDown = height < 0;
    // The sign of the height only sets the row order; from here on the height is positive.
    if (topDown) height = -height;
    if (!wh::imageSizeAllowed(width, height)) return false;

    const bool palettised = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
    if (palettised) {
        if (compression != kRgb) return false;
    } else if (bitsPerPixel == 16 || bitsPerPixel == 32) {
        if (compression == kRgb) {
            if (bitsPerPixel == 16) {
                masks[0] = 0x7C00;
                masks[1] = 0x03E0;
                masks[2] = 0x001F;
            } else {
                masks[0] = 0x00FF0000;
                masks[1] = 0x0000FF00;
                masks[2] = 0x000000FF;
            }
            masks[3] = 0; // the fourth byte of a plain pixel is not alpha
        } else if (compression != kBitfields && compression != kAlphaBitfields) {
            return false;
        }
    } else if (bitsPerPixel == 24) {
        if (compression != kRgb) return false;
    } else {
        return false;
    }

    // Palette: after the header (and three masks of a plain info header).
    std::vector<std::uint32_t> palette;
    if (palettised) {
        // The palette always has 2^bits entries, so every index a pixel can hold is in range;
        // entries the file does not give stay opaque black.
        const std::uint32_t full = 1u << bitsPerPixel;
        const std::uint32_t count =
            (paletteCount == 0 || paletteCount > full) ? full : paletteCount;
        const std::size_t at = 14 + static_cast<std::size_t>(headerSize);
        if (at + static_cast<std::size_t>(count) * paletteEntry > size) return false;
        palette.assign(full, 0xFF000000u);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = bytes + at + static_cast<std::size_t>(i) * paletteEntry;
            // Palette entries are stored blue, green, red and are always opaque.
            palette[i] =
                0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0];
        }
    }

    // Rows are padded to a multiple of four bytes: three 24-bit pixels take 72 bits, rounded up to
    // 96, which is 12 bytes.
    const std::uint64_t rowBytes =
        ((static_cast<std::uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
    // Computed in 64 bits and compared with the bytes left after the offset, so the whole pixel
    // area, padding included, lies inside the buffer.
    if (dataOffset > size || rowBytes * static_cast<std::uint64_t>(height) > size - dataOffset)
        return false;

    const Field fields[4] = {Field(masks[0]), Field(masks[1]), Field(masks[2]), Field(masks[3])};
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int64_t y = 0; y < height; ++y) {
        // Unless the header says top down, the file's first row is the bottom row of the image.
        const std::int64_t fileRow = topDown ? y : height - 1 - y;
        const std::uint8_t* row = bytes + dataOffset + static_cast<std::size_t>(fileRow * rowBytes);
        std::uint32_t* dst = out.argb.data() + static_cast<std::size_t>(y * width);
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            switch (bitsPerPixel) {
            // Packed pixels are read high bits first: of eight 1-bit pixels the leftmost is bit 7,
            // and of two 4-bit pixels it is the high nibble.
            case 1: pixel = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: pixel = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 8: pixel = palette[row[x]]; break;
            case 24: {
                const std::uint8_t* p = row + x * 3;
                pixel =
                    0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
                break;
            }
            default: {
                const std::uint32_t raw = bitsPerPixel == 16 ? u16(row + x * 2) : u32(row + x * 4);
                // Without an alpha mask the pixel is opaque, so premultiplying leaves its colours
                // unchanged.
                const std::uint32_t a = fields[3].mask ? fields[3].read(raw) : 255;
                pixel =
                    premultiplied(a, fields[0].read(raw), fields[1].read(raw), fields[2].read(raw));
                break;
            }
            }
            dst[x] = pixel;
        }
    }
    return true;
}

} // namespace wh_host
