/*
 * Draws onto one Cairo surface: fills, strokes, text and bitmaps, all through a single cairo_t
 * whose matrix follows the transform set by setTransform. Brushes, stroke styles, geometries, text
 * formats and bitmaps arrive as interface pointers and are looked up in their live registers, and
 * a pointer not found there fails the call. Clips are Cairo save levels counted in clipDepth_;
 * each pop and the destructor reapply transform_, because a restore brings back the matrix that
 * was current at the push. Bitmaps held as pixels without a surface are drawn in parts that each
 * fit one surface.
 */
#include <pango/pangocairo.h>

#include <algorithm>

#include "cairo_support.h"

namespace wh_host {

// The context takes its own reference to the surface, so the caller may drop its reference right
// after construction.
CairoDeviceContext::CairoDeviceContext(CairoFactory* factory, cairo_surface_t* surface,
                                       bool offscreen)
    : FactoryMade(factory),
      surface_(cairo_surface_reference(surface)),
      cr_(cairo_create(surface)),
      offscreen_(offscreen) {}

CairoDeviceContext::~CairoDeviceContext() {
    // Clip levels still pushed are restored before the cairo_t goes, and the surface is flushed
    // before this context's reference is dropped.
    popAllClips();
    cairo_destroy(cr_);
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
}

int32 CairoDeviceContext::createSolidColorBrush(const MP1_COLOR* color,
                                                IMpSolidColorBrush** brush) {
    if (!brush) return wh::MP_FAIL;
    *brush = nullptr;
    if (!color) return wh::MP_FAIL;
    return handOut(new CairoSolidBrush(factory_, *color), brush);
}

int32 CairoDeviceContext::createGradientStops(const MP1_GRADIENT_STOP* stops, std::uint32_t count,
                                              IMpGradientStopCollection** collection) {
    if (!collection) return wh::MP_FAIL;
    *collection = nullptr;
    // An empty list may come with a null pointer; more than kMaxGradientStops stops is refused.
    if ((count > 0 && !stops) || count > kMaxGradientStops) return wh::MP_FAIL;
    std::vector<MP1_GRADIENT_STOP> copy(stops, stops + count);
    return handOut(new CairoGradientStops(factory_, std::move(copy)), collection);
}

int32 CairoDeviceContext::createLinearGradientBrush(
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradient, const MP1_BRUSH_PROPERTIES* brush,
    IMpGradientStopCollection* stops, IMpLinearGradientBrush** out) {
    if (!out) return wh::MP_FAIL;
    *out = nullptr;
    const CairoGradientStops* s = LiveStops::find(stops);
    if (!gradient || !s) return wh::MP_FAIL;
    // Without brush properties the gradient gets full opacity and the identity matrix.
    const MP1_BRUSH_PROPERTIES plain{1.0f, {1, 0, 0, 1, 0, 0}};
    return handOut(new CairoLinearGradientBrush(factory_, *gradient, brush ? *brush : plain, *s),
                   out);
}

// Makes a live brush's pattern the source; an unknown brush returns false and leaves the previous
// source in place.
bool CairoDeviceContext::setSource(IMpBrush* brush) {
    BrushSource* source = LiveBrushes::find(brush);
    if (!source) return false;
    cairo_set_source(cr_, source->pattern());
    return true;
}

bool CairoDeviceContext::strokeCurrentPath(IMpBrush* brush, float width, IMpStrokeStyle* style) {
    const CairoStrokeStyle* s = style ? LiveStrokeStyles::find(style) : nullptr;
    // Every refusal also clears the path the caller built, so a failed stroke leaves no path
    // behind for the next fill or stroke to pick up.
    if (!std::isfinite(width) || width < 0 || (style && !s) || !setSource(brush)) {
        cairo_new_path(cr_);
        return false;
    }
    cairo_set_line_width(cr_, width);
    if (s) {
        s->apply(cr_, width);
    } else {
        // Without a style every stroke setting is reset, so settings applied by an earlier styled
        // stroke do not carry over to this one.
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr_, 10.0);
        cairo_set_dash(cr_, nullptr, 0, 0);
    }
    cairo_stroke(cr_);
    return true;
}

int32 CairoDeviceContext::drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush, float strokeWidth,
                                   IMpStrokeStyle* strokeStyle) {
    if (!finite(from) || !finite(to)) return wh::MP_FAIL;
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    return strokeCurrentPath(brush, strokeWidth, strokeStyle) ? wh::MP_OK : wh::MP_FAIL;
}

int32 CairoDeviceContext::fillRectangle(const MP1_RECT* rect, IMpBrush* brush) {
    if (!rect || !finite(*rect) || !setSource(brush)) return wh::MP_FAIL;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr_);
    return wh::MP_OK;
}

int32 CairoDeviceContext::fillRoundedRectangle(const MP1_ROUNDED_RECT* rr, IMpBrush* brush) {
    if (!rr || !finite(rr->rect) || !finite(rr->radiusX) || !finite(rr->radiusY) ||
        !setSource(brush))
        return wh::MP_FAIL;
    // The edges are sorted first, so a rect given right to left or bottom to top still gives
    // nonnegative sides for the radius clamp.
    const double l = std::min(rr->rect.left, rr->rect.right),
                 r = std::max(rr->rect.left, rr->rect.right);
    const double t = std::min(rr->rect.top, rr->rect.bottom),
                 b = std::max(rr->rect.top, rr->rect.bottom);
    // Radii are clamped to half the side: a 10 by 4 rect with radii 3 and 3 gets rx 3 and ry 2,
    // and a negative radius becomes 0, which falls back to a plain rectangle.
    const double rx = std::clamp<double>(rr->radiusX, 0, (r - l) / 2);
    const double ry = std::clamp<double>(rr->radiusY, 0, (b - t) / 2);
    cairo_new_path(cr_);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr_, l, t, r - l, b - t);
    } else {
        // Quarter ellipses at the corners, drawn on a unit circle.
        const double corners[4][3] = {{r - rx, t + ry, -M_PI / 2},
                                      {r - rx, b - ry, 0},
                                      {l + rx, b - ry, M_PI / 2},
                                      {l + rx, t + ry, M_PI}};
        for (const auto& c : corners) {
            // Each arc is made under a save, translate and scale, and the restore returns the path
            // to user space; cairo_arc joins each arc to the previous one's end with a line, which
            // draws the straight sides.
            cairo_save(cr_);
            cairo_translate(cr_, c[0], c[1]);
            cairo_scale(cr_, rx, ry);
            cairo_arc(cr_, 0, 0, 1, c[2], c[2] + M_PI / 2);
            cairo_restore(cr_);
        }
        cairo_close_path(cr_);
    }
    cairo_fill(cr_);
    return wh::MP_OK;
}

int32 CairoDeviceContext::fillEllipse(const MP1_ELLIPSE* e, IMpBrush* brush) {
    if (!e || !finite(e->point) || !finite(e->radiusX) || !finite(e->radiusY) || !setSource(brush))
        return wh::MP_FAIL;
    // Negative radii are taken by their size.
    const double rx = std::fabs(e->radiusX), ry = std::fabs(e->radiusY);
    if (rx == 0 || ry == 0) return wh::MP_OK; // nothing to cover
    cairo_new_path(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, e->point.x, e->point.y);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_fill(cr_);
    return wh::MP_OK;
}

int32 CairoDeviceContext::drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush,
                                       float strokeWidth, IMpStrokeStyle* strokeStyle) {
    const CairoPathGeometry* g = LiveGeometries::find(geometry);
    if (!g) return wh::MP_FAIL;
    cairo_new_path(cr_);
    // A stroke follows every figure, filled or hollow, while fillGeometry takes only the filled
    // ones.
    g->appendPath(cr_, false);
    return strokeCurrentPath(brush, strokeWidth, strokeStyle) ? wh::MP_OK : wh::MP_FAIL;
}

int32 CairoDeviceContext::fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush,
                                       IMpBrush* /*opacityBrush*/) {
    const CairoPathGeometry* g = LiveGeometries::find(geometry);
    if (!g || !setSource(brush)) return wh::MP_FAIL;
    cairo_new_path(cr_);
    g->appendPath(cr_, true);
    // Even-odd filling lets overlapping figures cut holes into each other; the rule stays set on
    // the context afterwards.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    return wh::MP_OK;
}

namespace {

// Where a long side is cut into parts: the pixels from..to (at least one, all
// within the side's `size`) in parts of `step`.
std::vector<int> cuts(double from, double to, int size, int step) {
    // Example: from -3.2, to 70000.4, size 65536, step 32740 give first 0 and end 65536, and the
    // cuts 0, 32740, 65480, 65536; end is at least first + 1, so even an empty range yields one
    // part.
    const double first = std::clamp(std::floor(from), 0.0, size - 1.0);
    const double end = std::clamp(std::ceil(to), first + 1, static_cast<double>(size));
    std::vector<int> at;
    for (double c = first; c < end; c += step) at.push_back(static_cast<int>(c));
    at.push_back(static_cast<int>(end));
    return at;
}

// The pixels a part may hold along a side that `perPixel` bitmap pixels cover
// per pixel of the target, or 0 when that is too few. The sampler reaches a
// few target pixels beyond a part's painted area, and all it reaches must
// stay below 2^15 pixels of the part; the part also holds a pixel more at
// either end for the filter.
int partStep(double perPixel) {
    constexpr double kReach = 32766;
    // Example: 5 bitmap pixels per target pixel give floor(32766 - 2 - 20 - 4) = 32740; above 8126
    // pixels per target pixel the step falls below 256 and 0 is returned.
    const double step = std::floor(kReach - 2 - 4 * std::ceil(perPixel) - 4);
    return step >= 256 ? static_cast<int>(step) : 0;
}

} // namespace

int32 CairoDeviceContext::drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                                     int32 interpolation, const MP1_RECT* source) {
    const CairoBitmap* b = LiveBitmaps::find(bitmap);
    // Drawing a bitmap into the surface it wraps is refused, since Cairo would read the same
    // pixels it writes.
    if (!b || b->surface() == surface_ || !std::isfinite(opacity)) return wh::MP_FAIL;
    const MP1_RECT whole{0, 0, float(b->width()), float(b->height())};
    const MP1_RECT s = source ? *source : whole;
    const MP1_RECT d = destination ? *destination : whole;
    if (!finite(s) || !finite(d)) return wh::MP_FAIL;
    const double sw = s.right - s.left, sh = s.bottom - s.top;
    const double dw = d.right - d.left, dh = d.bottom - d.top;
    // An empty or inverted source or destination draws nothing and still succeeds.
    if (!(sw > 0 && sh > 0 && dw > 0 && dh > 0)) return wh::MP_OK; // nothing to cover

    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, d.left, d.top, dw, dh);
    cairo_clip(cr_);
    const double alpha = std::clamp<double>(opacity, 0, 1);
    // Paints the pixels of `pixels`, whose top-left is pixel (x, y) of the bitmap.
    const auto paint = [&](cairo_surface_t* pixels, int x, int y) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
        cairo_matrix_t m; // user space to bitmap pixels
        // The matrix takes a user point to the part's pixels: subtract the destination origin,
        // scale by source size over destination size, add the source origin and subtract the
        // part's own offset. Example: source starting at 100 and 100 wide, destination starting at
        // 0 and 50 wide, part at x 99: user x 10 maps to 10 * 2 + 100 - 99 = 21.
        cairo_matrix_init_translate(&m, s.left - x, s.top - y);
        cairo_matrix_scale(&m, sw / dw, sh / dh);
        cairo_matrix_translate(&m, -d.left, -d.top);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, interpolation == INTERPOLATION_NEAREST
                                              ? CAIRO_FILTER_NEAREST
                                              : CAIRO_FILTER_BILINEAR);
        // PAD makes the filter repeat edge pixels at the part's borders instead of fading them
        // into transparency.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(cr_, pattern);
        cairo_paint_with_alpha(cr_, alpha);
        cairo_pattern_destroy(pattern);
    };
    if (b->surface()) {
        paint(b->surface(), 0, 0);
    } else {
        // A bitmap too long for one surface is drawn from the pixels that show
        // (a frame of a long film strip, usually), in parts of one surface
        // each. Each part holds a pixel more on every side for the filter to
        // read, and where parts meet each is clipped without antialiasing, so
        // that every pixel is painted once, as from one surface.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The clip extents, already cut to the destination rectangle and any pushed clip, bound
        // the user area that can show, so only the bitmap pixels behind it are wrapped.
        cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
        // Bitmap pixels per target pixel, the target's own scale included.
        double ax = 1, ay = 0, bx = 0, by = 1;
        cairo_user_to_device_distance(cr_, &ax, &ay);
        cairo_user_to_device_distance(cr_, &bx, &by);
        // Each distance is the device length of one user unit along an axis; shrink is user units
        // per device pixel on the axis that is scaled least. Example: 1000 source pixels into 100
        // user units at device scale 2 give 10 * 0.5 = 5 bitmap pixels per device pixel.
        const double shrink = 1 / std::min(std::hypot(ax, ay), std::hypot(bx, by));
        const int stepAcross = partStep(sw / dw * shrink), stepDown = partStep(sh / dh * shrink);
        // A step of 0 means one device pixel spans too many bitmap pixels for any part; the save
        // made above is restored before the failure is returned.
        if (!stepAcross || !stepDown) {
            cairo_restore(cr_);
            return wh::MP_FAIL; // drawn too small for the sampler to reach
        }
        // sx and sy map user coordinates to bitmap pixels, and ux and uy map bitmap pixels back,
        // by the same linear map as the pattern matrix.
        const auto sx = [&](double ux) { return s.left + (ux - d.left) * sw / dw; };
        const auto sy = [&](double uy) { return s.top + (uy - d.top) * sh / dh; };
        const auto ux = [&](int x) { return d.left + (x - s.left) * dw / sw; };
        const auto uy = [&](int y) { return d.top + (y - s.top) * dh / sh; };
        // Example: a strip 200000 pixels tall whose visible rows run from 150000.5 to 150040 gives
        // down = {150000, 150040}, a single part.
        const std::vector<int> across = cuts(sx(x0), sx(x1), b->width(), stepAcross);
        const std::vector<int> down = cuts(sy(y0), sy(y1), b->height(), stepDown);
        // With one part the destination clip already bounds it, so no extra clip is pushed and its
        // edges stay antialiased.
        const bool onePart = across.size() == 2 && down.size() == 2;
        // The x0 < x1 and y0 < y1 tests skip drawing when the clip is empty.
        for (std::size_t i = 0; x0 < x1 && i + 1 < across.size(); ++i)
            for (std::size_t j = 0; y0 < y1 && j + 1 < down.size(); ++j) {
                // Each part reaches one pixel beyond its cuts on every side, within the bitmap.
                // Example: cuts 0 and 32740 in a bitmap 50000 wide give x 0 and w 32741.
                const int x = std::max(0, across[i] - 1), y = std::max(0, down[j] - 1);
                const int w = std::min(b->width(), across[i + 1] + 1) - x;
                const int h = std::min(b->height(), down[j + 1] + 1) - y;
                cairo_surface_t* part = b->part(x, y, w, h);
                cairo_save(cr_);
                if (!onePart) {
                    // Inner seams lie at the user position of the cut pixel; the outer edges of
                    // the first and last parts use the clip extents.
                    const double left = i == 0 ? x0 : ux(across[i]);
                    const double top = j == 0 ? y0 : uy(down[j]);
                    const double right = i + 2 == across.size() ? x1 : ux(across[i + 1]);
                    const double bottom = j + 2 == down.size() ? y1 : uy(down[j + 1]);
                    // Without antialiasing the seam clips cover whole device pixels, so
                    // neighbouring parts meet with no gap and no overlap.
                    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
                    cairo_new_path(cr_);
                    cairo_rectangle(cr_, left, top, right - left, bottom - top);
                    cairo_clip(cr_);
                }
                paint(part, x, y);
                cairo_restore(cr_);
                // The part only wraps the bitmap's pixels, so destroying it leaves them in place.
                cairo_surface_destroy(part);
            }
    }
    cairo_restore(cr_);
    return wh::MP_OK;
}

int32 CairoDeviceContext::drawTextUtf8(const char* utf8, int32 byteCount, IMpTextFormat* textFormat,
                                       const MP1_RECT* rect, IMpBrush* brush, int32 options) {
    const CairoTextFormat* format = LiveTextFormats::find(textFormat);
    if (!format || !rect || !finite(*rect) || byteCount < 0 || (!utf8 && byteCount > 0))
        return wh::MP_FAIL;
    if (!setSource(brush)) return wh::MP_FAIL;
    const double width = rect->right - rect->left, height = rect->bottom - rect->top;
    // The rect width is passed so a wrapping format can wrap to it; makeLayout sets no width
    // otherwise, and Pango then reports -1.
    PangoLayout* layout = format->makeLayout(cr_, utf8, byteCount, width);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double lw = logical.width / double(PANGO_SCALE);
    const double lh = logical.height / double(PANGO_SCALE);

    double x = rect->left;
    if (pango_layout_get_width(layout) < 0) { // not wrapped: place the line ourselves
        if (format->textAlignment() == TEXT_ALIGN_TRAILING) x = rect->right - lw;
        if (format->textAlignment() == TEXT_ALIGN_CENTER) x = rect->left + (width - lw) / 2;
        // The logical box may start off the layout origin; subtracting logical.x puts the box's
        // left edge at x.
        x -= logical.x / double(PANGO_SCALE);
    }
    double y = rect->top;
    // Paragraph alignment places the whole logical height; a layout taller than the rect rises
    // above its top, e.g. height 20 and lh 30 with FAR alignment give y 10 above the top.
    if (format->paragraphAlignment() == PARAGRAPH_ALIGN_FAR) y = rect->bottom - lh;
    if (format->paragraphAlignment() == PARAGRAPH_ALIGN_CENTER) y = rect->top + (height - lh) / 2;
    // A fixed baseline puts the first line's there, whatever the face's ascent.
    if (format->baseline() > 0)
        y += format->baseline() - pango_layout_get_baseline(layout) / double(PANGO_SCALE);

    cairo_save(cr_);
    // The clip sits inside the save made above, so it ends with this call.
    if (options & DRAW_TEXT_OPTIONS_CLIP) {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, rect->left, rect->top, width, height);
        cairo_clip(cr_);
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, x, y);
    // The layout is drawn with its top-left at the current point, in the source set from the
    // brush.
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
    return wh::MP_OK;
}

void CairoDeviceContext::applyTransform() {
    const cairo_matrix_t m = toCairo(transform_);
    cairo_set_matrix(cr_, &m);
}

int32 CairoDeviceContext::setTransform(const MP1_MATRIX_3X2* transform) {
    // Cairo puts a context into an error state on a matrix it cannot invert, so such transforms
    // are refused before they reach it.
    if (!transform || !invertible(*transform)) return wh::MP_FAIL;
    transform_ = *transform;
    applyTransform();
    return wh::MP_OK;
}

int32 CairoDeviceContext::getTransform(MP1_MATRIX_3X2* transform) {
    if (!transform) return wh::MP_FAIL;
    *transform = transform_;
    return wh::MP_OK;
}

int32 CairoDeviceContext::pushClip(const MP1_RECT* rect) {
    if (!rect || !finite(*rect)) return wh::MP_FAIL;
    // Each push is one Cairo save level; the rectangle is taken in the current user space, so
    // under a rotation the clip is rotated too.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr_);
    ++clipDepth_;
    return wh::MP_OK;
}

int32 CairoDeviceContext::popClip() {
    if (clipDepth_ == 0) return wh::MP_FAIL; // unbalanced: Cairo would fail for good
    cairo_restore(cr_);
    --clipDepth_;
    // The clip is fixed where it was pushed; a transform set since then stays.
    applyTransform();
    return wh::MP_OK;
}

void CairoDeviceContext::popAllClips() {
    while (clipDepth_ > 0) {
        cairo_restore(cr_);
        --clipDepth_;
    }
    // The transform is reapplied once, after the last restore.
    applyTransform();
}

} // namespace wh_host
