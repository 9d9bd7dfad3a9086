/*
 * Draws for modules with Cairo and Pango: a factory makes path geometries, text formats, stroke
 * styles and bitmaps loaded from BMP or PNG files, and device contexts draw with them onto image
 * surfaces, offscreen ones included, whose pixels can be copied out as bitmaps. Most objects hold
 * a reference to their factory until their destructor; brushes, stops, stroke styles, geometries,
 * text formats and bitmaps enter a live register when made and leave it when destroyed, and
 * drawing calls look them up there. Colors turn from linear to sRGB, text is laid out unhinted,
 * and PNG files are written through a temporary file.
 */
#include "cairo_drawing.h"
#include "bmp_image.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "mp_text_convert.h"

namespace wh_host {

namespace {

// Sizes beyond these are refused rather than allocated.
constexpr double kMaxSurfaceSide = 16384;
// kMaxFontSize bounds createTextFormat, kMaxGradientStops the stop lists copied in, and kMaxDashes
// the custom dash lists; kMaxSurfaceSide bounds offscreen targets and wrap widths.
constexpr float kMaxFontSize = 4096;
constexpr std::uint32_t kMaxGradientStops = 1024;
constexpr int32 kMaxDashes = 64;

// Drawing calls refuse NaN and infinite coordinates through these before they reach Cairo.
bool finite(float v) { return std::isfinite(v); }
bool finite(const MP1_POINT& p) { return finite(p.x) && finite(p.y); }
bool finite(const MP1_RECT& r) {
    return finite(r.left) && finite(r.top) && finite(r.right) && finite(r.bottom);
}

// Stores the new object in the out slot and reports success, adding no reference of its own;
// callers that can still fail clear the slot beforehand, so a failure leaves null there.
template <class T, class I>
int32 handOut(T* object, I** out) {
    *out = object;
    return wh::MP_OK;
}

// Pango needs valid UTF-8 without NULs; invalid bytes become U+FFFD.
std::string cleanUtf8(const char* utf8, int32 byteCount) {
    // Null text or a count of 0 or less gives an empty string. Example: the bytes a, NUL, b come
    // back as a, U+FFFD, b.
    if (!utf8 || byteCount <= 0) return std::string();
    std::u32string codes =
        wh::decodeUtf8<char32_t>(std::string_view(utf8, static_cast<size_t>(byteCount)));
    for (auto& c : codes)
        if (c == 0) c = wh::REPLACEMENT_CHARACTER;
    return wh::encodeUtf8<char32_t>(codes);
}

// One Cairo context for measuring text outside any drawing.
cairo_t* measuringContext() {
    // Made on first use and never freed; the 1 by 1 surface only gives layouts something to
    // measure against.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

// Unhinted, grey-scale text: the same metrics on every surface.
void setTextOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

// The brush opacity scales each stop's clamped alpha, so a stop at alpha 1 under opacity 0.25 ends
// at 0.25.
void setSourceColor(cairo_pattern_t* pattern, double offset, const MP1_COLOR& c, double opacity) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, linearToSrgb(c.r), linearToSrgb(c.g),
                                      linearToSrgb(c.b), std::clamp<double>(c.a, 0, 1) * opacity);
}

bool invertible(const MP1_MATRIX_3X2& m) {
    // The determinant is taken in double so float products do not overflow as soon; a zero or
    // non-finite determinant, or any non-finite entry, refuses the matrix. Example: scale 2 on x
    // and 0 on y gives det 0.
    const double det = double(m._11) * m._22 - double(m._12) * m._21;
    return finite(m._11) && finite(m._12) && finite(m._21) && finite(m._22) && finite(m._31) &&
           finite(m._32) && std::isfinite(det) && det != 0.0;
}

cairo_matrix_t toCairo(const MP1_MATRIX_3X2& m) {
    cairo_matrix_t c;
    // The MP1 entries _11, _12, _21, _22, _31, _32 fill xx, yx, xy, yy, x0, y0 in that order, so
    // x' = _11 x + _21 y + _31.
    cairo_matrix_init(&c, m._11, m._12, m._21, m._22, m._31, m._32);
    return c;
}

std::string formatMatrix(const MP1_MATRIX_3X2& m) {
    return "(" + formatFloat(m._11) + "," + formatFloat(m._12) + "," + formatFloat(m._21) + "," +
           formatFloat(m._22) + "," + formatFloat(m._31) + "," + formatFloat(m._32) + ")";
}

// A surface in the one pixel layout the bitmaps hand out (ARGB32).
cairo_surface_t* toArgb32(cairo_surface_t* loaded) {
    // ARGB32 surfaces pass through as they are; any other format, such as the RGB24 Cairo gives a
    // PNG without alpha, is copied with SOURCE so alpha is set rather than blended, and the loaded
    // surface is destroyed, leaving the caller one surface to own.
    if (cairo_image_surface_get_format(loaded) == CAIRO_FORMAT_ARGB32) return loaded;
    const int w = cairo_image_surface_get_width(loaded), h = cairo_image_surface_get_height(loaded);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, loaded, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(loaded);
    return argb;
}

} // namespace

double linearToSrgb(double linear) {
    // Example: 0.5 gives 1.055 * 0.5^(1/2.4) - 0.055, about 0.735, while 0.002 falls in the linear
    // part and gives 0.02584.
    if (!(linear > 0)) return 0; // also NaN
    if (linear >= 1) return 1;
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

std::string formatFloat(float value) {
    char text[32];
    // Nine significant digits are enough to read any float back exactly, so equal values give
    // equal descriptions.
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

// ---- brushes

CairoSolidBrush::CairoSolidBrush(CairoFactory* factory, const MP1_COLOR& color)
    : factory_(factory), color_(color) {
    // The brush keeps the factory referenced until its destructor releases it.
    factory_->addRef();
    setColor(&color);
    LiveBrushes::enter(this, this);
}

CairoSolidBrush::~CairoSolidBrush() {
    LiveBrushes::leave(this);
    if (pattern_) cairo_pattern_destroy(pattern_);
    factory_->release();
}

// The caller receives a reference of its own to the factory and must release it.
int32 CairoSolidBrush::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    return handOut(factory_, factory);
}

int32 CairoSolidBrush::setColor(const MP1_COLOR* color) {
    if (!color) return wh::MP_FAIL;
    // The color is stored as given for describe(); only the pattern gets the sRGB values.
    color_ = *color;
    if (pattern_) cairo_pattern_destroy(pattern_);
    pattern_ =
        cairo_pattern_create_rgba(linearToSrgb(color_.r), linearToSrgb(color_.g),
                                  linearToSrgb(color_.b), std::clamp<double>(color_.a, 0, 1));
    return wh::MP_OK;
}

std::string CairoSolidBrush::describe() const { return "solid" + formatColor(color_); }

CairoGradientStops::CairoGradientStops(CairoFactory* factory, std::vector<MP1_GRADIENT_STOP> stops)
    : factory_(factory), stops_(std::move(stops)) {
    factory_->addRef();
    LiveStops::enter(this, this);
}

CairoGradientStops::~CairoGradientStops() {
    LiveStops::leave(this);
    factory_->release();
}

int32 CairoGradientStops::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    return handOut(factory_, factory);
}

CairoLinearGradientBrush::CairoLinearGradientBrush(CairoFactory* factory,
                                                   const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES& g,
                                                   const MP1_BRUSH_PROPERTIES& b,
                                                   const CairoGradientStops& stops)
    : factory_(factory) {
    factory_->addRef();
    // A non-finite opacity means opaque; any other is clamped into 0..1 and scales every stop's
    // alpha.
    const double opacity = std::isfinite(b.opacity) ? std::clamp<double>(b.opacity, 0, 1) : 1.0;
    pattern_ =
        cairo_pattern_create_linear(g.startPoint.x, g.startPoint.y, g.endPoint.x, g.endPoint.y);
    description_ = "linear(" + formatPoint(g.startPoint) + "-" + formatPoint(g.endPoint) +
                   " opacity " + formatFloat(b.opacity) + " matrix " + formatMatrix(b.transform);
    for (const auto& s : stops.stops()) {
        // Stops are added in list order with clamped positions, while the description records the
        // positions as given.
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
    // PAD continues the end colors past the gradient's ends.
    cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
    LiveBrushes::enter(this, this);
}

CairoLinearGradientBrush::~CairoLinearGradientBrush() {
    LiveBrushes::leave(this);
    cairo_pattern_destroy(pattern_);
    factory_->release();
}

int32 CairoLinearGradientBrush::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    return handOut(factory_, factory);
}

std::string CairoLinearGradientBrush::describe() const { return description_; }

// ---- stroke styles

CairoStrokeStyle::CairoStrokeStyle(CairoFactory* factory,
                                   const MP1_STROKE_STYLE_PROPERTIES& properties,
                                   std::vector<float> dashes)
    : factory_(factory), properties_(properties), dashes_(std::move(dashes)) {
    factory_->addRef();
    LiveStrokeStyles::enter(this, this);
}

CairoStrokeStyle::~CairoStrokeStyle() {
    LiveStrokeStyles::leave(this);
    factory_->release();
}

int32 CairoStrokeStyle::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    return handOut(factory_, factory);
}

// Dash lengths count in stroke widths and are multiplied by the width here. Example: DASH_DASH_DOT
// at width 3 gives dashes 6, 6, 3, 6.
void CairoStrokeStyle::apply(cairo_t* cr, double width) const {
    // Cairo has one cap for both ends; the start cap stands for the line.
    switch (properties_.startCap) {
    case CAP_SQUARE: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
    case CAP_ROUND:
    // Cairo has no triangle cap, so a round one is used for it.
    case CAP_TRIANGLE: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    default: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    }
    switch (properties_.lineJoin) {
    case JOIN_BEVEL: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case JOIN_ROUND: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
    }
    const float limit = properties_.miterLimit;
    // A limit below 1 or not finite falls back to 10, the value used for a stroke without a style.
    cairo_set_miter_limit(cr, std::isfinite(limit) && limit >= 1 ? limit : 10.0);

    std::vector<double> pattern;
    switch (properties_.dashStyle) {
    case DASH_DASH: pattern = {2, 2}; break;
    case DASH_DOT: pattern = {1, 2}; break;
    case DASH_DASH_DOT: pattern = {2, 2, 1, 2}; break;
    case DASH_DASH_DOT_DOT: pattern = {2, 2, 1, 2, 1, 2}; break;
    case DASH_CUSTOM:
        // Custom entries that are not finite and positive become 0, keeping the on and off order
        // of the rest.
        for (float d : dashes_) pattern.push_back(std::isfinite(d) && d > 0 ? d : 0);
        break;
    default: break;
    }
    double total = 0;
    for (auto& d : pattern) total += d *= width;
    // An empty pattern or one whose total is 0, such as any pattern at width 0, strokes solid,
    // since Cairo rejects a dash list of zeros.
    if (pattern.empty() || !(total > 0)) {
        cairo_set_dash(cr, nullptr, 0, 0);
        return;
    }
    // The offset scales with the width like the dashes; a non-finite offset becomes 0.
    const double offset =
        std::isfinite(properties_.dashOffset) ? properties_.dashOffset * width : 0.0;
    cairo_set_dash(cr, pattern.data(), static_cast<int>(pattern.size()), offset);
}

// Lists the properties as given, endCap, dashCap and transformType included, though apply() reads
// none of those three.
std::string CairoStrokeStyle::describe() const {
    const auto& p = properties_;
    return "stroke(" + std::to_string(p.startCap) + "," + std::to_string(p.endCap) + "," +
           std::to_string(p.dashCap) + "," + std::to_string(p.lineJoin) + "," +
           formatFloat(p.miterLimit) + "," + std::to_string(p.dashStyle) + "," +
           formatFloat(p.dashOffset) + "," + std::to_string(p.transformType) + ")";
}

// ---- path geometries

CairoPathGeometry::CairoPathGeometry(CairoFactory* factory) : factory_(factory) {
    factory_->addRef();
    LiveGeometries::enter(this, this);
}

CairoPathGeometry::~CairoPathGeometry() {
    LiveGeometries::leave(this);
    factory_->release();
}

int32 CairoPathGeometry::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    return handOut(factory_, factory);
}

// The sink holds a reference to this geometry and writes finished figures straight into figures_.
int32 CairoPathGeometry::openGeometry(IMpGeometrySink** sink) {
    if (!sink) return wh::MP_FAIL;
    *sink = nullptr;
    if (opened_) return wh::MP_FAIL; // a geometry is filled once
    opened_ = true;
    return handOut(new CairoGeometrySink(this), sink);
}

// Each figure starts with a move, so figures stay separate subpaths; every figure has at least the
// start point that beginFigure put in.
void CairoPathGeometry::appendPath(cairo_t* cr, bool onlyFilled) const {
    for (const auto& f : figures_) {
        if (onlyFilled && !f.filled) continue;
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

// No figure can begin while one is open or after closeGeometry; any figureBegin other than
// FIGURE_BEGIN_HOLLOW makes a filled figure.
int32 CairoGeometrySink::beginFigure(MP1_POINT start, int32 figureBegin) {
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
    // Any figureEnd other than FIGURE_END_CLOSED leaves the figure open.
    figure_.closed = figureEnd == FIGURE_END_CLOSED;
    // A figure reaches the geometry only here, so points of an unfinished figure are not drawn
    // until endFigure or closeGeometry.
    geometry_->figures_.push_back(std::move(figure_));
    inFigure_ = false;
    return wh::MP_OK;
}

int32 CairoGeometrySink::closeGeometry() {
    if (closed_) return wh::MP_FAIL;
    // After closing, beginFigure and closeGeometry fail, and addLine and endFigure fail because no
    // figure is open.
    if (inFigure_) endFigure(FIGURE_END_OPEN); // keep what was drawn
    closed_ = true;
    return wh::MP_OK;
}

// ---- text formats

namespace {

// Fixed-pitch families of other systems that modules name; columns of text
// line up only in a face of fixed pitch.
const char* const FIXED_PITCH_STANDINS[] = {"Consolas",       "Courier New",   "Courier",
                                            "Lucida Console", "Menlo",         "Monaco",
                                            "Andale Mono",    "Cascadia Mono", "Cascadia Code"};
// A listed fixed-pitch family that is not installed is drawn in this face.
constexpr const char* FIXED_PITCH_FACE = "Liberation Mono";

std::string lowered(std::string s) {
    // Each byte is lowered by std::tolower on its own; bytes of multi-byte characters go through
    // it as well.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The installed families, sorted, each once. [ui]
const std::vector<std::string>& installedFamilies() {
    // Built once from Pango's default font map; families installed after the first call are not
    // seen.
    static const std::vector<std::string> names = [] {
        std::set<std::string> n;
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
        for (int i = 0; i < count; ++i) n.insert(pango_font_family_get_name(list[i]));
        g_free(list);
        return std::vector<std::string>(n.begin(), n.end());
    }();
    return names;
}

// Family names compare without case, as the font matching does.
bool installed(const std::string& family) {
    // Kept as a set of lowered names so that each lookup costs one search.
    static const std::set<std::string> names = [] {
        std::set<std::string> n;
        for (const std::string& f : installedFamilies()) n.insert(lowered(f));
        return n;
    }();
    return names.count(lowered(family)) != 0;
}

// The family that draws a requested one.
std::string drawingFamily(const std::string& family) {
    // An installed family is used as named, a listed fixed-pitch one that is missing becomes
    // Liberation Mono, and any other missing family goes to Pango as named for its own matching.
    if (installed(family)) return family;
    for (const char* standin : FIXED_PITCH_STANDINS)
        if (lowered(family) == lowered(standin)) return FIXED_PITCH_FACE;
    return family;
}

} // namespace

// The installed families plus each listed fixed-pitch name that is not installed, added only when
// Liberation Mono itself is installed, so picking one of those names gives that face; the set
// keeps the list sorted and free of duplicates.
const std::vector<std::string>& fontFamilies() {
    static const std::vector<std::string> names = [] {
        std::set<std::string> n(installedFamilies().begin(), installedFamilies().end());
        if (installed(FIXED_PITCH_FACE))
            for (const char* standin : FIXED_PITCH_STANDINS)
                if (!installed(standin)) n.insert(standin);
        return std::vector<std::string>(n.begin(), n.end());
    }();
    return names;
}

CairoTextFormat::CairoTextFormat(std::string family, int32 weight, int32 style, int32 stretch,
                                 float size)
    : family_(std::move(family)), weight_(weight), style_(style), stretch_(stretch), size_(size) {
    font_ = pango_font_description_new();
    pango_font_description_set_family(font_, drawingFamily(family_).c_str());
    // Weights outside 100..1000 are clamped into that range before they are cast to a PangoWeight.
    pango_font_description_set_weight(
        font_, static_cast<PangoWeight>(std::clamp<int32>(weight, 100, 1000)));
    // Style 2 is italic, 1 oblique, and any other value normal.
    pango_font_description_set_style(font_, style == 2   ? PANGO_STYLE_ITALIC
                                            : style == 1 ? PANGO_STYLE_OBLIQUE
                                                         : PANGO_STYLE_NORMAL);
    // Stretch 1 (ultra condensed) to 9 (ultra expanded), 5 normal.
    pango_font_description_set_stretch(
        font_, static_cast<PangoStretch>(std::clamp<int32>(stretch, 1, 9) - 1));
    // The size is absolute, in user units times PANGO_SCALE, not in points.
    pango_font_description_set_absolute_size(font_, size * PANGO_SCALE);
    LiveTextFormats::enter(this, this);
}

CairoTextFormat::~CairoTextFormat() {
    LiveTextFormats::leave(this);
    pango_font_description_free(font_);
}

int32 CairoTextFormat::setTextAlignment(int32 alignment) {
    if (alignment < TEXT_ALIGN_LEADING || alignment > TEXT_ALIGN_CENTER) return wh::MP_FAIL;
    alignment_ = alignment;
    return wh::MP_OK;
}

int32 CairoTextFormat::setParagraphAlignment(int32 alignment) {
    if (alignment < PARAGRAPH_ALIGN_NEAR || alignment > PARAGRAPH_ALIGN_CENTER) return wh::MP_FAIL;
    paragraph_ = alignment;
    return wh::MP_OK;
}

int32 CairoTextFormat::setWordWrapping(int32 wrapping) {
    if (wrapping != WORD_WRAPPING_WRAP && wrapping != WORD_WRAPPING_NO_WRAP) return wh::MP_FAIL;
    wrapping_ = wrapping;
    return wh::MP_OK;
}

int32 CairoTextFormat::setLineSpacing(float spacing, float baseline) {
    // Only a NaN spacing is refused; makeLayout uses it only when positive, and the baseline must
    // be finite.
    if (std::isnan(spacing) || !std::isfinite(baseline)) return wh::MP_FAIL;
    lineSpacing_ = spacing;
    baseline_ = baseline;
    return wh::MP_OK;
}

PangoLayout* CairoTextFormat::makeLayout(cairo_t* cr, const char* utf8, int32 byteCount,
                                         double width) const {
    // Every call builds a fresh layout on cr's font map; the caller owns it and must unref it.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    setTextOptions(pango_layout_get_context(layout));
    // The layout is told its context changed, so nothing it computed under the previous font
    // options stays in use.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, font_);
    const std::string text = cleanUtf8(utf8, byteCount);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    // Wrapping needs a positive width below kMaxSurfaceSide * 16, 262144, which keeps width *
    // PANGO_SCALE within an int. Example: width 300 gives a Pango width of 307200. Otherwise the
    // layout has no width and drawTextUtf8 places its lines itself.
    if (wraps() && width > 0 && width < kMaxSurfaceSide * 16) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // The alignment goes to Pango only for a wrapping layout; an unwrapped one is aligned by
        // drawTextUtf8.
        pango_layout_set_alignment(layout, alignment_ == TEXT_ALIGN_TRAILING ? PANGO_ALIGN_RIGHT
                                           : alignment_ == TEXT_ALIGN_CENTER ? PANGO_ALIGN_CENTER
                                                                             : PANGO_ALIGN_LEFT);
    }
    if (lineSpacing_ > 0) {
        // A positive spacing is the distance of one baseline to the next.
        PangoFontMetrics* m =
            pango_context_get_metrics(pango_layout_get_context(layout), font_, nullptr);
        const double natural = pango_font_metrics_get_height(m) / double(PANGO_SCALE);
        pango_font_metrics_unref(m);
        // Pango's spacing is a factor of the font height, so the wanted distance is divided by it:
        // spacing 18 with a natural height of 15 gives 1.2; a height of 0 leaves the spacing
        // natural.
        if (natural > 0) pango_layout_set_line_spacing(layout, float(lineSpacing_ / natural));
    }
    return layout;
}

int32 CairoTextFormat::getTextExtent(const char* utf8, int32 byteCount, MP1_SIZE* size) {
    if (!size || byteCount < 0 || (!utf8 && byteCount > 0)) return wh::MP_FAIL;
    // Width 0 turns wrapping off, so the extent is that of the text's own lines.
    PangoLayout* layout = makeLayout(measuringContext(), utf8, byteCount, 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    size->width = float(logical.width / double(PANGO_SCALE));
    size->height = float(logical.height / double(PANGO_SCALE));
    return wh::MP_OK;
}

int32 CairoTextFormat::getFontMetrics(MP1_FONT_METRICS* out) {
    if (!out) return wh::MP_FAIL;
    // The empty layout only supplies a context with the same unhinted options as drawing.
    PangoLayout* layout = makeLayout(measuringContext(), "", 0, 0);
    PangoContext* context = pango_layout_get_context(layout);
    PangoFontMetrics* m = pango_context_get_metrics(context, font_, nullptr);
    const double scale = PANGO_SCALE;
    MP1_FONT_METRICS r{};
    r.ascent = float(pango_font_metrics_get_ascent(m) / scale);
    r.descent = float(pango_font_metrics_get_descent(m) / scale);
    // The line gap is what the height leaves after ascent and descent, never below 0: height 14,
    // ascent 11 and descent 4 give 0, not -1.
    r.lineGap =
        float(std::max(0.0, (pango_font_metrics_get_height(m) - pango_font_metrics_get_ascent(m) -
                             pango_font_metrics_get_descent(m)) /
                                scale));
    // Pango counts the underline position upward from the baseline; the sign is flipped so a line
    // below the baseline is positive.
    r.underlinePosition = float(-pango_font_metrics_get_underline_position(m) / scale);
    r.underlineThickness = float(pango_font_metrics_get_underline_thickness(m) / scale);
    r.strikethroughPosition = float(pango_font_metrics_get_strikethrough_position(m) / scale);
    r.strikethroughThickness = float(pango_font_metrics_get_strikethrough_thickness(m) / scale);
    pango_font_metrics_unref(m);

    g_object_unref(layout);

    // Cap height and x height: the ink above the baseline of "H" and of "x".
    auto inkTop = [&](const char* text) {
        // Each caller passes one ASCII letter, so one byte is the whole text.
        PangoLayout* one = makeLayout(measuringContext(), text, 1, 0);
        PangoRectangle ink;
        pango_layout_get_extents(one, &ink, nullptr);
        const int base = pango_layout_get_baseline(one);
        g_object_unref(one);
        // The ink top and the baseline are both measured from the layout top, so their difference
        // is the ink above the baseline: baseline 12 and ink top 3 give 9, before scaling.
        return float((base - ink.y) / scale);
    };
    r.capHeight = inkTop("H");
    r.xHeight = inkTop("x");
    *out = r;
    return wh::MP_OK;
}

std::string CairoTextFormat::describe() const {
    return "format(\"" + family_ + "\"," + std::to_string(weight_) + "," + std::to_string(style_) +
           "," + std::to_string(stretch_) + "," + formatFloat(size_) + " align " +
           std::to_string(alignment_) + " paragraph " + std::to_string(paragraph_) + " wrap " +
           std::to_string(wrapping_) + " spacing " + formatFloat(lineSpacing_) + ")";
}

// ---- bitmaps

CairoBitmap::CairoBitmap(CairoFactory* factory, cairo_surface_t* surface)
    : factory_(factory), surface_(surface) {
    factory_->addRef();
    LiveBitmaps::enter(this, this);
}

CairoBitmap::~CairoBitmap() {
    LiveBitmaps::leave(this);
    cairo_surface_destroy(surface_);
    factory_->release();
}

int32 CairoBitmap::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    return handOut(factory_, factory);
}

int32 CairoBitmap::getPixelSize(MP1_SIZE_U* size) {
    if (!size) return wh::MP_FAIL;
    size->width = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface_));
    size->height = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface_));
    return wh::MP_OK;
}

int32 CairoBitmap::lockPixels(IMpBitmapPixels** pixels, int32 mode) {
    if (!pixels) return wh::MP_FAIL;
    *pixels = nullptr;
    if (mode < LOCK_READ || mode > LOCK_READ_WRITE) return wh::MP_FAIL;
    return handOut(new CairoBitmapPixels(this, mode), pixels);
}

CairoBitmapPixels::CairoBitmapPixels(CairoBitmap* bitmap, int32 mode)
    : bitmap_(bitmap), mode_(mode) {
    bitmap_->addRef();
    cairo_surface_flush(bitmap_->surface());
}

CairoBitmapPixels::~CairoBitmapPixels() {
    if (mode_ & LOCK_WRITE) cairo_surface_mark_dirty(bitmap_->surface());
    bitmap_->release();
}

std::uint8_t* CairoBitmapPixels::getAddress() {
    return cairo_image_surface_get_data(bitmap_->surface());
}

int32 CairoBitmapPixels::getBytesPerRow() {
    return cairo_image_surface_get_stride(bitmap_->surface());
}

// ---- factory

CairoFactory::CairoFactory() = default;
CairoFactory::~CairoFactory() = default;

int32 CairoFactory::createPathGeometry(IMpPathGeometry** geometry) {
    if (!geometry) return wh::MP_FAIL;
    // The geometry starts empty; it draws nothing until it is filled through openGeometry.
    return handOut(new CairoPathGeometry(this), geometry);
}

int32 CairoFactory::createTextFormat(const char* fontFamily, void* /*fontCollection*/,
                                     int32 fontWeight, int32 fontStyle, int32 fontStretch,
                                     float fontSize, const char* /*locale*/,
                                     IMpTextFormat** textFormat) {
    if (!textFormat) return wh::MP_FAIL;
    *textFormat = nullptr;
    // Font collection and locale are not used; a null or empty family, or a size outside (0,
    // 4096], is refused.
    if (!fontFamily || !*fontFamily || !std::isfinite(fontSize) || fontSize <= 0 ||
        fontSize > kMaxFontSize)
        return wh::MP_FAIL;
    return handOut(new CairoTextFormat(fontFamily, fontWeight, fontStyle, fontStretch, fontSize),
                   textFormat);
}

int32 CairoFactory::loadImage(const char* utf8Path, IMpBitmap** bitmap) {
    if (!bitmap) return wh::MP_FAIL;
    *bitmap = nullptr;
    if (!utf8Path || !*utf8Path) return wh::MP_FAIL;
    cairo_surface_t* loaded = wh_host::loadBmpSurface(utf8Path); // null unless a BMP file
    // PNG is tried only when the BMP loader gives null; a failed PNG load still yields a surface,
    // in an error state, which the check below destroys.
    if (!loaded) loaded = cairo_image_surface_create_from_png(utf8Path);
    if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(loaded);
        return wh::MP_FAIL;
    }
    // toArgb32 returns the same or a converted surface, and the bitmap owns it from here on.
    return handOut(new CairoBitmap(this, toArgb32(loaded)), bitmap);
}

int32 CairoFactory::createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties,
                                      const float* dashes, int32 dashCount,
                                      IMpStrokeStyle** strokeStyle) {
    if (!strokeStyle) return wh::MP_FAIL;
    *strokeStyle = nullptr;
    // A null dash pointer is allowed only with a count of 0.
    if (!properties || dashCount < 0 || dashCount > kMaxDashes || (dashCount > 0 && !dashes))
        return wh::MP_FAIL;
    std::vector<float> d(dashes, dashes + dashCount);
    return handOut(new CairoStrokeStyle(this, *properties, std::move(d)), strokeStyle);
}

int32 CairoFactory::getFontFamilyName(int32 index, wh::IString* name) {
    if (!name || index < 0) return wh::MP_FAIL;
    const auto& all = fontFamilies();
    // An index past the end fails, so names can be read in order until a call fails.
    if (static_cast<size_t>(index) >= all.size()) return wh::MP_FAIL;
    const std::string& n = all[static_cast<size_t>(index)];
    name->setData(n.data(), static_cast<int32>(n.size()));
    return wh::MP_OK;
}

// ---- device context

CairoDeviceContext::CairoDeviceContext(CairoFactory* factory, cairo_surface_t* surface,
                                       bool offscreen)
    : factory_(factory),
      surface_(cairo_surface_reference(surface)),
      cr_(cairo_create(surface)),
      offscreen_(offscreen) {
    // The context keeps the factory referenced until its destructor releases it.
    factory_->addRef();
}

CairoDeviceContext::~CairoDeviceContext() {
    popAllClips();
    cairo_destroy(cr_);
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
    factory_->release();
}

int32 CairoDeviceContext::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    return handOut(factory_, factory);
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
    const MP1_BRUSH_PROPERTIES plain{1.0f, {1, 0, 0, 1, 0, 0}};
    return handOut(new CairoLinearGradientBrush(factory_, *gradient, brush ? *brush : plain, *s),
                   out);
}

// Only brushes in the live register can become the source; anything else leaves the previous
// source set.
bool CairoDeviceContext::setSource(IMpBrush* brush) {
    BrushSource* source = LiveBrushes::find(brush);
    if (!source) return false;
    cairo_set_source(cr_, source->pattern());
    return true;
}

bool CairoDeviceContext::strokeCurrentPath(IMpBrush* brush, float width, IMpStrokeStyle* style) {
    const CairoStrokeStyle* s = style ? LiveStrokeStyles::find(style) : nullptr;
    // A refused stroke clears the caller's path too, so it is not drawn by a later fill or stroke.
    if (!std::isfinite(width) || width < 0 || (style && !s) || !setSource(brush)) {
        cairo_new_path(cr_);
        return false;
    }
    cairo_set_line_width(cr_, width);
    if (s) {
        s->apply(cr_, width);
    } else {
        // Without a style all stroke settings go back to butt caps, miter joins with limit 10 and
        // no dashes, undoing an earlier styled stroke.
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
    // Sorting the edges keeps the sides nonnegative whichever way the rect was given.
    const double l = std::min(rr->rect.left, rr->rect.right),
                 r = std::max(rr->rect.left, rr->rect.right);
    const double t = std::min(rr->rect.top, rr->rect.bottom),
                 b = std::max(rr->rect.top, rr->rect.bottom);
    // Radii are clamped to half the side, so the corners of a 10 by 4 rect with radii 3 and 3 come
    // out 3 by 2.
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
        // Each quarter ellipse is drawn as a unit arc under a translate and scale, and cairo_arc
        // draws the straight sides as lines between the arcs.
        for (const auto& c : corners) {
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
    // A zero radius on either axis covers nothing, so the call returns at once.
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
    // Every figure, filled or hollow, is stroked.
    g->appendPath(cr_, false);
    return strokeCurrentPath(brush, strokeWidth, strokeStyle) ? wh::MP_OK : wh::MP_FAIL;
}

int32 CairoDeviceContext::fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush,
                                       IMpBrush* /*opacityBrush*/) {
    const CairoPathGeometry* g = LiveGeometries::find(geometry);
    if (!g || !setSource(brush)) return wh::MP_FAIL;
    cairo_new_path(cr_);
    g->appendPath(cr_, true);
    // Even-odd filling makes overlapping figures cut holes; the rule stays set on the context
    // afterwards.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    return wh::MP_OK;
}

int32 CairoDeviceContext::drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                                     int32 interpolation, const MP1_RECT* source) {
    const CairoBitmap* b = LiveBitmaps::find(bitmap);
    // A bitmap made from this context's own surface is refused, since Cairo would read the pixels
    // it writes.
    if (!b || b->surface() == surface_ || !std::isfinite(opacity)) return wh::MP_FAIL;
    const double w = cairo_image_surface_get_width(b->surface());
    const double h = cairo_image_surface_get_height(b->surface());
    const MP1_RECT whole{0, 0, float(w), float(h)};
    const MP1_RECT s = source ? *source : whole;
    const MP1_RECT d = destination ? *destination : whole;
    if (!finite(s) || !finite(d)) return wh::MP_FAIL;
    const double sw = s.right - s.left, sh = s.bottom - s.top;
    const double dw = d.right - d.left, dh = d.bottom - d.top;
    if (!(sw > 0 && sh > 0 && dw > 0 && dh > 0)) return wh::MP_OK; // nothing to cover

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(b->surface());
    cairo_matrix_t m; // user space to bitmap pixels
    // The matrix maps user space to bitmap pixels: subtract the destination origin, scale, add the
    // source origin. Example: source 0..64 drawn into 100..132 maps user x 110 to (110 - 100) * 2
    // = 20.
    cairo_matrix_init_translate(&m, s.left, s.top);
    cairo_matrix_scale(&m, sw / dw, sh / dh);
    cairo_matrix_translate(&m, -d.left, -d.top);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, interpolation == INTERPOLATION_NEAREST
                                          ? CAIRO_FILTER_NEAREST
                                          : CAIRO_FILTER_BILINEAR);
    // PAD repeats edge pixels so the filter does not fade the border into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, d.left, d.top, dw, dh);
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    // Opacity is clamped into 0..1 and applied to the whole clipped paint.
    cairo_paint_with_alpha(cr_, std::clamp<double>(opacity, 0, 1));
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
    return wh::MP_OK;
}

int32 CairoDeviceContext::drawTextUtf8(const char* utf8, int32 byteCount, IMpTextFormat* textFormat,
                                       const MP1_RECT* rect, IMpBrush* brush, int32 options) {
    const CairoTextFormat* format = LiveTextFormats::find(textFormat);
    if (!format || !rect || !finite(*rect) || byteCount < 0 || (!utf8 && byteCount > 0))
        return wh::MP_FAIL;
    if (!setSource(brush)) return wh::MP_FAIL;
    const double width = rect->right - rect->left, height = rect->bottom - rect->top;
    // The rect width is passed so a wrapping format can wrap to it.
    PangoLayout* layout = format->makeLayout(cr_, utf8, byteCount, width);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double lw = logical.width / double(PANGO_SCALE);
    const double lh = logical.height / double(PANGO_SCALE);

    double x = rect->left;
    if (pango_layout_get_width(layout) < 0) { // not wrapped: place the line ourselves
        if (format->textAlignment() == TEXT_ALIGN_TRAILING) x = rect->right - lw;
        if (format->textAlignment() == TEXT_ALIGN_CENTER) x = rect->left + (width - lw) / 2;
        // The logical box may start off the layout origin; subtracting logical.x puts its left
        // edge at x.
        x -= logical.x / double(PANGO_SCALE);
    }
    double y = rect->top;
    // Text taller than the rect rises above its top when aligned far or centered.
    if (format->paragraphAlignment() == PARAGRAPH_ALIGN_FAR) y = rect->bottom - lh;
    if (format->paragraphAlignment() == PARAGRAPH_ALIGN_CENTER) y = rect->top + (height - lh) / 2;
    // A fixed baseline puts the first line's there, whatever the face's ascent.
    if (format->baseline() > 0)
        y += format->baseline() - pango_layout_get_baseline(layout) / double(PANGO_SCALE);

    cairo_save(cr_);
    // The clip is inside the save, so it ends with this call.
    if (options & DRAW_TEXT_OPTIONS_CLIP) {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, rect->left, rect->top, width, height);
        cairo_clip(cr_);
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, x, y);
    // The layout is drawn with its top-left at the current point.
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
    // Non-finite or singular matrices are refused, because Cairo puts the context in an error
    // state on a matrix it cannot invert.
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
    // Each push adds one save level, with the rectangle taken in the current user space.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr_);
    ++clipDepth_;
    return wh::MP_OK;
}

int32 CairoDeviceContext::popClip() {
    if (clipDepth_ == 0) return wh::MP_FAIL; // unbalanced: Cairo would fail for good
    // Restoring brings back the matrix from the push, so transform_ is applied again right after.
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

int32 CairoDeviceContext::beginDraw() {
    // Only offscreen targets answer beginDraw and endDraw; other contexts return MP_NOSUPPORT.
    if (!offscreen_) return wh::MP_NOSUPPORT;
    return wh::MP_OK;
}

int32 CairoDeviceContext::endDraw() {
    if (!offscreen_) return wh::MP_NOSUPPORT;
    // Clips still pushed are dropped and pending drawing is flushed, so the pixels are complete
    // for getOffscreenBitmap.
    popAllClips();
    cairo_surface_flush(surface_);
    return wh::MP_OK;
}

int32 CairoDeviceContext::createOffscreenTarget(const MP1_SIZE* size,
                                                IMpBitmapRenderTarget** target) {
    if (!target) return wh::MP_FAIL;
    *target = nullptr;
    // Sizes that are negative, not finite or beyond kMaxSurfaceSide are refused before any surface
    // is made.
    if (!size || !finite(size->width) || !finite(size->height) || size->width < 0 ||
        size->height < 0 || size->width > kMaxSurfaceSide || size->height > kMaxSurfaceSide)
        return wh::MP_FAIL;
    // Sizes round up to whole pixels, at least 1: 10.2 by 0 gives a surface 11 by 1.
    const int w = std::max(1, static_cast<int>(std::ceil(size->width)));
    const int h = std::max(1, static_cast<int>(std::ceil(size->height)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return wh::MP_FAIL;
    }
    auto* context = new CairoDeviceContext(factory_, surface, true);
    cairo_surface_destroy(surface); // the context holds it
    return handOut(context, target);
}

int32 CairoDeviceContext::getOffscreenBitmap(IMpBitmap** bitmap) {
    if (!bitmap) return wh::MP_FAIL;
    *bitmap = nullptr;
    // Only offscreen targets hand out their pixels.
    if (!offscreen_) return wh::MP_NOSUPPORT;
    cairo_surface_flush(surface_);
    // A copy, so that drawing the bitmap back into its own target is safe.
    const int w = cairo_image_surface_get_width(surface_),
              h = cairo_image_surface_get_height(surface_);
    // The copy is painted with SOURCE, so its pixels match the target's exactly rather than being
    // blended over an empty surface.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    // The bitmap owns the copy; later drawing into the target does not change it.
    return handOut(new CairoBitmap(factory_, copy), bitmap);
}

bool writePngAtomically(cairo_surface_t* surface, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temp = target;
    // The PNG is written next to the target under the same name with .partial appended, and
    // renamed into place only when complete, so the target path holds either the old file or a
    // whole new one.
    temp += ".partial";
    cairo_surface_flush(surface);
    // A failed write removes the partial file and reports false.
    if (cairo_surface_write_to_png(surface, temp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    std::error_code error;
    // A failed rename also removes the partial file; the remove's own error is not checked, since
    // false is returned either way.
    fs::rename(temp, target, error);
    if (error) {
        fs::remove(temp, error);
        return false;
    }
    return true;
}

} // namespace wh_host
