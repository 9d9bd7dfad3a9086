/*
 * Helpers that the drawing sources share: matrix checks and conversion to Cairo, the
 * linear-to-sRGB curve, and the text forms that recorded call lists use.
 */
#include "cairo_support.h"

#include <cstdio>

namespace wh_host {

bool invertible(const MP1_MATRIX_3X2& m) {
    // The 2x2 determinant is computed in double so that products of large floats stay finite;
    // {2,0,0,0} gives 0 and is refused.
    const double det = double(m._11) * m._22 - double(m._12) * m._21;
    return finite(m._11) && finite(m._12) && finite(m._21) && finite(m._22) && finite(m._31) &&
           finite(m._32) && std::isfinite(det) && det != 0.0;
}

cairo_matrix_t toCairo(const MP1_MATRIX_3X2& m) {
    cairo_matrix_t c;
    // x' = _11·x + _21·y + _31 and y' = _12·x + _22·y + _32, as Cairo's xx, yx, xy, yy, x0, y0.
    cairo_matrix_init(&c, m._11, m._12, m._21, m._22, m._31, m._32);
    return c;
}

std::string formatMatrix(const MP1_MATRIX_3X2& m) {
    return "(" + formatFloat(m._11) + "," + formatFloat(m._12) + "," + formatFloat(m._21) + "," +
           formatFloat(m._22) + "," + formatFloat(m._31) + "," + formatFloat(m._32) + ")";
}

double linearToSrgb(double linear) {
    if (!(linear > 0)) return 0; // also NaN
    if (linear >= 1) return 1;
    // Linear 0.5 gives about 0.735; values up to 0.0031308 take the straight segment, so 0.002
    // gives 0.02584.
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

std::string formatFloat(float value) {
    char text[32];
    // Nine significant digits let any float read back exactly; 0.1f prints as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string formatColor(const MP1_COLOR& c) {
    return "(" + formatFloat(c.r) + "," + formatFloat(c.g) + "," + formatFloat(c.b) + "," +
           formatFloat(c.a) + ")";
}

std::string formatRect(const MP1_RECT& r) {
    return "(" + formatFloat(r.left) + "," + formatFloat(r.top) + "," + formatFloat(r.right) + "," +
           formatFloat(r.bottom) + ")";
}

std::string formatPoint(const MP1_POINT& p) {
    return "(" + formatFloat(p.x) + "," + formatFloat(p.y) + ")";
}

} // namespace wh_host
