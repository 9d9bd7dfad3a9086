// Image files for the stand-in drawing factory: skin pictures come as BMP or
// PNG, and neither may make the host allocate beyond the bitmap caps.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

namespace wh_host {

// The size that a PNG's header claims: false when the bytes do not start
// with the PNG signature and a header chunk.
bool pngClaimedSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width,
                    std::uint32_t& height);

// A new ARGB32 image surface holding the pixels of an image surface of any
// format, or null when none can be made.
cairo_surface_t* argb32Copy(cairo_surface_t* surface);

// An ARGB32 image surface of a BMP or PNG file, or null when the file cannot
// be read, is neither, or holds a picture beyond the bitmap caps (checked
// before its pixels are decoded).
cairo_surface_t* loadImageSurface(const char* utf8Path);

} // namespace wh_host
