// The sizes that host and modules hold to for what comes from the user's
// skin; anything larger is refused before it is read or allocated, on both
// sides of the boundary alike.
#pragma once

#include <cstdint>

namespace wh {

// A skin text (image or font metadata): a few kilobytes in practice. It is
// the only kind of file a module reads through the host's resource files.
inline constexpr std::int64_t kMaxSkinTextBytes = std::int64_t{1} << 20;

// A bitmap of 32-bit pixels: a decoded image, an offscreen render target,
// the surface that wh-host render draws into.
// The pixel cap keeps one at 256 MiB. A decoded image is held to that alone,
// so that a film strip of many frames may be as long as it needs; what is
// drawn into is capped by its side too. The side is also the longest one the
// host keeps as one cairo surface: cairo samples in 16.16 fixed point, so it
// draws a surface only while the pixels it reaches stay within 2^15 of its
// origin; a longer decoded image is kept as plain pixels and drawn a part at
// a time.
inline constexpr std::int32_t kMaxBitmapSide = 16384;
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 26;

// True when a decoded image of w x h pixels (each side at least 1) is within
// the pixel cap.
constexpr bool imageSizeAllowed(std::int64_t w, std::int64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxBitmapPixels && h <= kMaxBitmapPixels &&
           w * h <= kMaxBitmapPixels;
}

// True when a bitmap drawn into, of w x h pixels, is within the caps.
constexpr bool bitmapSizeAllowed(std::int64_t w, std::int64_t h) {
    return imageSizeAllowed(w, h) && w <= kMaxBitmapSide && h <= kMaxBitmapSide;
}

} // namespace wh
