/*
 * Maps text formats onto Pango. Each format turns its family, weight, style, stretch and size into
 * a Pango font description and builds layouts from it for drawing and for measuring. A requested
 * family resolves against the installed list, and fixed-pitch names from other systems are drawn
 * in Liberation Mono when they are missing. Every layout gets unhinted grey-scale options, so
 * measurements taken on the shared one-pixel context match what drawing produces. The family lists
 * and lookup sets are built on first use and kept.
 */
#include <pango/pangocairo.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cairo_support.h"
#include "mp_text_convert.h"

namespace wh_host {

namespace {

// Fixed-pitch families of other systems that modules name; columns of text
// line up only in a face of fixed pitch.
const char* const FIXED_PITCH_STANDINS[] = {"Consolas",       "Courier New",   "Courier",
                                            "Lucida Console", "Menlo",         "Monaco",
                                            "Andale Mono",    "Cascadia Mono", "Cascadia Code"};
constexpr const char* FIXED_PITCH_FACE = "Liberation Mono";

std::string lowered(std::string s) {
    // The cast through unsigned char keeps bytes above 127 valid as tolower arguments.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The installed families, sorted, each once. [ui]
const std::vector<std::string>& installedFamilies() {
    static const std::vector<std::string> names = [] {
        // The set drops duplicate names and sorts the rest.
        std::set<std::string> n;
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
        for (int i = 0; i < count; ++i) n.insert(pango_font_family_get_name(list[i]));
        // Only the array is freed; the family objects in it belong to the font map.
        g_free(list);
        return std::vector<std::string>(n.begin(), n.end());
    }();
    return names;
}

// Family names compare without case, as the font matching does.
bool installed(const std::string& family) {
    static const std::set<std::string> names = [] {
        std::set<std::string> n;
        for (const std::string& f : installedFamilies()) n.insert(lowered(f));
        return n;
    }();
    return names.count(lowered(family)) != 0;
}

// The family that draws a requested one.
std::string drawingFamily(const std::string& family) {
    if (installed(family)) return family;
    for (const char* standin : FIXED_PITCH_STANDINS)
        if (lowered(family) == lowered(standin)) return FIXED_PITCH_FACE;
    return family;
}

// Pango needs valid UTF-8 without NULs; invalid bytes become U+FFFD.
std::string cleanUtf8(const char* utf8, int32 byteCount) {
    // A null pointer or a count of zero or less gives empty text.
    if (!utf8 || byteCount <= 0) return std::string();
    std::u32string codes =
        wh::decodeUtf8<char32_t>(std::string_view(utf8, static_cast<size_t>(byteCount)));
    for (auto& c : codes)
        if (c == 0) c = wh::REPLACEMENT_CHARACTER;
    return wh::encodeUtf8<char32_t>(codes);
}

// One Cairo context for measuring text outside any drawing.
cairo_t* measuringContext() {
    // Created once and never destroyed; every measuring call shares it, and all of them run on the
    // ui thread.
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
    // The Pango context keeps its own copy of the options, so they can be destroyed right away.
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

} // namespace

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
    // Weights outside 100..1000 are clamped, so 0 becomes 100.
    pango_font_description_set_weight(
        font_, static_cast<PangoWeight>(std::clamp<int32>(weight, 100, 1000)));
    // Style 2 is italic, 1 is oblique, and any other value is normal.
    pango_font_description_set_style(font_, style == 2   ? PANGO_STYLE_ITALIC
                                            : style == 1 ? PANGO_STYLE_OBLIQUE
                                                         : PANGO_STYLE_NORMAL);
    // Stretch 1 (ultra condensed) to 9 (ultra expanded), 5 normal.
    pango_font_description_set_stretch(
        font_, static_cast<PangoStretch>(std::clamp<int32>(stretch, 1, 9) - 1));
    // The stretch above maps 1..9 onto Pango's 0..8, so 5 gives normal. The size is absolute, in
    // device units times PANGO_SCALE, so 12 becomes 12288.
    pango_font_description_set_absolute_size(font_, size * PANGO_SCALE);
    LiveTextFormats::enter(this, this);
}

CairoTextFormat::~CairoTextFormat() {
    LiveTextFormats::leave(this);
    pango_font_description_free(font_);
}

int32 CairoTextFormat::setTextAlignment(int32 alignment) {
    // A value outside leading..center is refused and leaves the alignment unchanged.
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
    // Only a NaN spacing or a non-finite baseline is refused. A zero or negative spacing is
    // stored, but makeLayout and baseline() act only on a positive one.
    if (std::isnan(spacing) || !std::isfinite(baseline)) return wh::MP_FAIL;
    lineSpacing_ = spacing;
    baseline_ = baseline;
    return wh::MP_OK;
}

PangoLayout* CairoTextFormat::makeLayout(cairo_t* cr, const char* utf8, int32 byteCount,
                                         double width) const {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    setTextOptions(pango_layout_get_context(layout));
    // Tells the layout that its context changed, so the new font options take effect.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, font_);
    const std::string text = cleanUtf8(utf8, byteCount);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    // Width, wrap and alignment are set only for a wrapping format with a width above 0 and below
    // kMaxBitmapSide * 16; otherwise the layout has no width and keeps Pango's default left
    // alignment.
    if (wraps() && width > 0 && width < wh::kMaxBitmapSide * 16) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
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
        // Pango's factor multiplies the font height: a spacing of 18 over a natural height of 15
        // gives 1.2, which puts baselines 18 apart.
        if (natural > 0) pango_layout_set_line_spacing(layout, float(lineSpacing_ / natural));
    }
    return layout;
}

int32 CairoTextFormat::getTextExtent(const char* utf8, int32 byteCount, MP1_SIZE* size) {
    if (!size || byteCount < 0 || (!utf8 && byteCount > 0)) return wh::MP_FAIL;
    // Width 0 measures unwrapped text. The logical extents come in Pango units and are divided by
    // PANGO_SCALE, so 40960 becomes 40.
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
    // The empty layout only supplies a context set up like the drawing ones.
    PangoLayout* layout = makeLayout(measuringContext(), "", 0, 0);
    PangoContext* context = pango_layout_get_context(layout);
    PangoFontMetrics* m = pango_context_get_metrics(context, font_, nullptr);
    const double scale = PANGO_SCALE;
    MP1_FONT_METRICS r{};
    r.ascent = float(pango_font_metrics_get_ascent(m) / scale);
    r.descent = float(pango_font_metrics_get_descent(m) / scale);
    // The gap is the height left after ascent and descent, never negative: height 17, ascent 13
    // and descent 3 give 1.
    r.lineGap =
        float(std::max(0.0, (pango_font_metrics_get_height(m) - pango_font_metrics_get_ascent(m) -
                             pango_font_metrics_get_descent(m)) /
                                scale));
    // Pango gives the underline position above the baseline, so it is negated into a distance
    // below it; the strikethrough stays as Pango gives it.
    r.underlinePosition = float(-pango_font_metrics_get_underline_position(m) / scale);
    r.underlineThickness = float(pango_font_metrics_get_underline_thickness(m) / scale);
    r.strikethroughPosition = float(pango_font_metrics_get_strikethrough_position(m) / scale);
    r.strikethroughThickness = float(pango_font_metrics_get_strikethrough_thickness(m) / scale);
    pango_font_metrics_unref(m);

    g_object_unref(layout);

    // Cap height and x height: the ink above the baseline of "H" and of "x".
    auto inkTop = [&](const char* text) {
        PangoLayout* one = makeLayout(measuringContext(), text, 1, 0);
        PangoRectangle ink;
        pango_layout_get_extents(one, &ink, nullptr);
        // The baseline and the ink top are both measured from the layout top in Pango units, so
        // their difference is the glyph's height above the baseline.
        const int base = pango_layout_get_baseline(one);
        g_object_unref(one);
        return float((base - ink.y) / scale);
    };
    r.capHeight = inkTop("H");
    r.xHeight = inkTop("x");
    *out = r;
    return wh::MP_OK;
}

std::string CairoTextFormat::describe() const {
    // Shows the requested family, not the one drawn, together with the settings that change
    // layout.
    return "format(\"" + family_ + "\"," + std::to_string(weight_) + "," + std::to_string(style_) +
           "," + std::to_string(stretch_) + "," + formatFloat(size_) + " align " +
           std::to_string(alignment_) + " paragraph " + std::to_string(paragraph_) + " wrap " +
           std::to_string(wrapping_) + " spacing " + formatFloat(lineSpacing_) + ")";
}

} // namespace wh_host
