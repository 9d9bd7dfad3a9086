/*
 * Builds the Cairo patterns behind solid and linear gradient brushes, and keeps the stop list that
 * gradient brushes are built from. Colors come in linear light and go to Cairo as sRGB through
 * linearToSrgb, with alpha clamped to 0..1. A gradient brush copies the stops into its pattern
 * while it is constructed and keeps no link to the collection, so changing or releasing the
 * collection later leaves the brush as it is; the brush also builds its describe() text at that
 * time.
 */
#include <algorithm>

#include "cairo_support.h"

namespace wh_host {

namespace {

// A stop's alpha is its own alpha clamped to 0..1 and scaled by the brush opacity; alpha 0.8 with
// opacity 0.5 gives 0.4.
void setSourceColor(cairo_pattern_t* pattern, double offset, const MP1_COLOR& c, double opacity) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, linearToSrgb(c.r), linearToSrgb(c.g),
                                      linearToSrgb(c.b), std::clamp<double>(c.a, 0, 1) * opacity);
}

} // namespace

CairoSolidBrush::CairoSolidBrush(CairoFactory* factory, const MP1_COLOR& color)
    : FactoryMade(factory), color_(color) {
    setColor(&color);
    LiveBrushes::enter(this, this);
}

CairoSolidBrush::~CairoSolidBrush() {
    LiveBrushes::leave(this);
    if (pattern_) cairo_pattern_destroy(pattern_);
}

int32 CairoSolidBrush::setColor(const MP1_COLOR* color) {
    if (!color) return wh::MP_FAIL;
    color_ = *color;
    // The previous pattern is dropped before the new one is made, so the brush owns one pattern at
    // a time.
    if (pattern_) cairo_pattern_destroy(pattern_);
    pattern_ =
        cairo_pattern_create_rgba(linearToSrgb(color_.r), linearToSrgb(color_.g),
                                  linearToSrgb(color_.b), std::clamp<double>(color_.a, 0, 1));
    return wh::MP_OK;
}

std::string CairoSolidBrush::describe() const { return "solid" + formatColor(color_); }

CairoGradientStops::CairoGradientStops(CairoFactory* factory, std::vector<MP1_GRADIENT_STOP> stops)
    : FactoryMade(factory), stops_(std::move(stops)) {
    LiveStops::enter(this, this);
}

CairoGradientStops::~CairoGradientStops() { LiveStops::leave(this); }

CairoLinearGradientBrush::CairoLinearGradientBrush(CairoFactory* factory,
                                                   const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES& g,
                                                   const MP1_BRUSH_PROPERTIES& b,
                                                   const CairoGradientStops& stops)
    : FactoryMade(factory) {
    // A non-finite opacity counts as fully opaque; any other value is clamped into 0..1.
    const double opacity = std::isfinite(b.opacity) ? std::clamp<double>(b.opacity, 0, 1) : 1.0;
    pattern_ =
        cairo_pattern_create_linear(g.startPoint.x, g.startPoint.y, g.endPoint.x, g.endPoint.y);
    description_ = "linear(" + formatPoint(g.startPoint) + "-" + formatPoint(g.endPoint) +
                   " opacity " + formatFloat(b.opacity) + " matrix " + formatMatrix(b.transform);
    for (const auto& s : stops.stops()) {
        // Positions are clamped into 0..1 and a non-finite one goes to 0, while the description
        // keeps the position as given.
        const double offset = std::isfinite(s.position) ? std::clamp<double>(s.position, 0, 1) : 0;
        setSourceColor(pattern_, offset, s.color, opacity);
        description_ += " " + formatFloat(s.position) + ":" + formatColor(s.color);
    }
    description_ += ")";
    // The brush's transform maps brush space to user space; Cairo wants the inverse.
    if (invertible(b.transform)) {
        cairo_matrix_t m = toCairo(b.transform);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(pattern_, &m);
    }
    // With PAD the end colors continue beyond the start and end points rather than leaving those
    // areas transparent.
    cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
    LiveBrushes::enter(this, this);
}

CairoLinearGradientBrush::~CairoLinearGradientBrush() {
    LiveBrushes::leave(this);
    cairo_pattern_destroy(pattern_);
}

std::string CairoLinearGradientBrush::describe() const { return description_; }

} // namespace wh_host
