// Image files for the stand-in drawing factory: skin pictures come as BMP or
// PNG, and neither may make the host allocate beyond the image pixel cap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bmp_image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace wh_host {

// The size that a PNG's header claims: false when the bytes do not start
// with the PNG signature and a header chunk.
bool pngClaimedSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width,
                    std::uint32_t& height);

// A new ARGB32 image surface holding the pixels of an image surface of any
// format, or null when none can be made.
cairo_surface_t* argb32Copy(cairo_surface_t* surface);

// A decoded image: an ARGB32 image surface when cairo holds it whole, else
// (a side beyond wh::kMaxBitmapSide) its pixels, drawn a part at a time.
struct LoadedImage {
    cairo_surface_t* surface = nullptr; // one reference, or null
    BmpPixels pixels;
};

// A BMP or PNG file, decoded straight to its final pixels; false when the
// file cannot be opened, or (said once for each file on standard error, with
// the file's name and why) is neither, is damaged or cut short, or claims a
// picture beyond the pixel cap (checked before its pixels are decoded).
bool loadImageFile(const char* utf8Path, LoadedImage& image);

} // namespace wh_host
