/*
 * Stroke styles and straight-line path geometries, and how they become Cairo state. A stroke style
 * keeps its properties and sets caps, join, miter limit and width-scaled dashes on a context at
 * each stroke. A geometry is opened once for a CairoGeometrySink, which collects a figure point by
 * point and appends it to the geometry when it ends; appendPath later replays the figures onto a
 * Cairo path. Both kinds register in their live sets while they exist, so pointers handed back by
 * modules can be looked up.
 */
#include "cairo_support.h"

namespace wh_host {

// ---- stroke styles

CairoStrokeStyle::CairoStrokeStyle(CairoFactory* factory,
                                   const MP1_STROKE_STYLE_PROPERTIES& properties,
                                   std::vector<float> dashes)
    : FactoryMade(factory), properties_(properties), dashes_(std::move(dashes)) {
    LiveStrokeStyles::enter(this, this);
}

CairoStrokeStyle::~CairoStrokeStyle() { LiveStrokeStyles::leave(this); }

void CairoStrokeStyle::apply(cairo_t* cr, double width) const {
    // Cairo has one cap for both ends; the start cap stands for the line.
    switch (properties_.startCap) {
    case CAP_SQUARE: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
    case CAP_ROUND:
    // Cairo has no triangle cap, so triangle caps are drawn round.
    case CAP_TRIANGLE: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    default: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    }
    switch (properties_.lineJoin) {
    case JOIN_BEVEL: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case JOIN_ROUND: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
    }
    const float limit = properties_.miterLimit;
    // A NaN, infinite or below-1 limit falls back to 10.
    cairo_set_miter_limit(cr, std::isfinite(limit) && limit >= 1 ? limit : 10.0);

    std::vector<double> pattern;
    switch (properties_.dashStyle) {
    // Built-in patterns are in units of the stroke width: at width 3, DASH_DASH becomes 6 on and 6
    // off.
    case DASH_DASH: pattern = {2, 2}; break;
    case DASH_DOT: pattern = {1, 2}; break;
    case DASH_DASH_DOT: pattern = {2, 2, 1, 2}; break;
    case DASH_DASH_DOT_DOT: pattern = {2, 2, 1, 2, 1, 2}; break;
    case DASH_CUSTOM:
        // A custom dash that is not finite and positive counts as zero length.
        for (float d : dashes_) pattern.push_back(std::isfinite(d) && d > 0 ? d : 0);
        break;
    default: break;
    }
    double total = 0;
    for (auto& d : pattern) total += d *= width;
    // An empty pattern, or one whose lengths sum to zero or NaN (all custom dashes zero, or width
    // 0), is drawn solid, because Cairo rejects a dash pattern with no length.
    if (pattern.empty() || !(total > 0)) {
        cairo_set_dash(cr, nullptr, 0, 0);
        return;
    }
    // The offset is also in stroke widths: 0.5 at width 3 starts 1.5 units into the pattern.
    const double offset =
        std::isfinite(properties_.dashOffset) ? properties_.dashOffset * width : 0.0;
    cairo_set_dash(cr, pattern.data(), static_cast<int>(pattern.size()), offset);
}

std::string CairoStrokeStyle::describe() const {
    const auto& p = properties_;
    return "stroke(" + std::to_string(p.startCap) + "," + std::to_string(p.endCap) + "," +
           std::to_string(p.dashCap) + "," + std::to_string(p.lineJoin) + "," +
           formatFloat(p.miterLimit) + "," + std::to_string(p.dashStyle) + "," +
           formatFloat(p.dashOffset) + "," + std::to_string(p.transformType) + ")";
}

// ---- path geometries

CairoPathGeometry::CairoPathGeometry(CairoFactory* factory) : FactoryMade(factory) {
    LiveGeometries::enter(this, this);
}

CairoPathGeometry::~CairoPathGeometry() { LiveGeometries::leave(this); }

int32 CairoPathGeometry::openGeometry(IMpGeometrySink** sink) {
    if (!sink) return wh::MP_FAIL;
    *sink = nullptr;
    if (opened_) return wh::MP_FAIL; // a geometry is filled once
    opened_ = true;
    return handOut(new CairoGeometrySink(this), sink);
}

void CairoPathGeometry::appendPath(cairo_t* cr, bool onlyFilled) const {
    for (const auto& f : figures_) {
        if (onlyFilled && !f.filled) continue;
        // points[0] always exists, because beginFigure starts each figure with its start point.
        cairo_move_to(cr, f.points[0].x, f.points[0].y);
        for (size_t i = 1; i < f.points.size(); ++i)
            cairo_line_to(cr, f.points[i].x, f.points[i].y);
        // A fill closes every figure by itself; a stroke closes the closed ones.
        if (f.closed) cairo_close_path(cr);
    }
}

std::string CairoPathGeometry::describe() const {
    std::string text = "geometry(";
    for (size_t i = 0; i < figures_.size(); ++i) {
        const auto& f = figures_[i];
        if (i) text += " ";
        text += f.filled ? "filled" : "hollow";
        for (const auto& p : f.points) text += formatPoint(p);
        text += f.closed ? " closed" : " open";
    }
    return text + ")";
}

CairoGeometrySink::CairoGeometrySink(CairoPathGeometry* geometry) : geometry_(geometry) {
    geometry_->addRef();
}

CairoGeometrySink::~CairoGeometrySink() { geometry_->release(); }

int32 CairoGeometrySink::beginFigure(MP1_POINT start, int32 figureBegin) {
    // A figure can begin only before closeGeometry and while no other figure is open. Any
    // figureBegin except hollow makes the figure filled.
    if (closed_ || inFigure_ || !finite(start)) return wh::MP_FAIL;
    figure_ = CairoPathGeometry::Figure{{start}, figureBegin != FIGURE_BEGIN_HOLLOW, false};
    inFigure_ = true;
    return wh::MP_OK;
}

int32 CairoGeometrySink::addLine(MP1_POINT point) {
    if (!inFigure_ || !finite(point)) return wh::MP_FAIL;
    figure_.points.push_back(point);
    return wh::MP_OK;
}

int32 CairoGeometrySink::endFigure(int32 figureEnd) {
    if (!inFigure_) return wh::MP_FAIL;
    // Any figureEnd except FIGURE_END_CLOSED leaves the figure open.
    figure_.closed = figureEnd == FIGURE_END_CLOSED;
    // Figures reach the geometry only here, so appendPath never sees a half-built one.
    geometry_->figures_.push_back(std::move(figure_));
    inFigure_ = false;
    return wh::MP_OK;
}

int32 CairoGeometrySink::closeGeometry() {
    if (closed_) return wh::MP_FAIL;
    if (inFigure_) endFigure(FIGURE_END_OPEN); // keep what was drawn
    closed_ = true;
    return wh::MP_OK;
}

} // namespace wh_host
