// What the drawing sources share: the sizes they refuse, finiteness checks
// and the hand-out of new objects through out-pointers.
#pragma once

#include <cairo.h>

#include <cmath>
#include <string>

#include "cairo_drawing.h"
#include "mp_limits.h"

namespace wh_host {

// Sizes beyond these are refused rather than allocated (bitmaps: mp_limits.h).
inline constexpr float kMaxFontSize = 4096;
inline constexpr std::uint32_t kMaxGradientStops = 1024;
inline constexpr int32 kMaxDashes = 64;

inline bool finite(float v) { return std::isfinite(v); }
inline bool finite(const MP1_POINT& p) { return finite(p.x) && finite(p.y); }
inline bool finite(const MP1_RECT& r) {
    return finite(r.left) && finite(r.top) && finite(r.right) && finite(r.bottom);
}

template <class T, class I>
int32 handOut(T* object, I** out) {
    *out = object;
    return wh::MP_OK;
}

bool invertible(const MP1_MATRIX_3X2& m);
cairo_matrix_t toCairo(const MP1_MATRIX_3X2& m);
std::string formatMatrix(const MP1_MATRIX_3X2& m);

} // namespace wh_host
