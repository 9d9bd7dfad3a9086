#include <pango/pangocairo.h>

#include <set>

#include "bmp_image.h"
#include "cairo_support.h"

namespace wh_host {

namespace {

// A surface in the one pixel layout the bitmaps hand out (ARGB32).
cairo_surface_t* toArgb32(cairo_surface_t* loaded) {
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

// ---- factory

CairoFactory::CairoFactory() = default;
CairoFactory::~CairoFactory() = default;

int32 CairoFactory::createPathGeometry(IMpPathGeometry** geometry) {
    if (!geometry) return wh::MP_FAIL;
    return handOut(new CairoPathGeometry(this), geometry);
}

int32 CairoFactory::createTextFormat(const char* fontFamily, void* /*fontCollection*/,
                                     int32 fontWeight, int32 fontStyle, int32 fontStretch,
                                     float fontSize, const char* /*locale*/,
                                     IMpTextFormat** textFormat) {
    if (!textFormat) return wh::MP_FAIL;
    *textFormat = nullptr;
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
    if (!loaded) loaded = cairo_image_surface_create_from_png(utf8Path);
    if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(loaded);
        return wh::MP_FAIL;
    }
    return handOut(new CairoBitmap(this, toArgb32(loaded)), bitmap);
}

int32 CairoFactory::createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties,
                                      const float* dashes, int32 dashCount,
                                      IMpStrokeStyle** strokeStyle) {
    if (!strokeStyle) return wh::MP_FAIL;
    *strokeStyle = nullptr;
    if (!properties || dashCount < 0 || dashCount > kMaxDashes || (dashCount > 0 && !dashes))
        return wh::MP_FAIL;
    std::vector<float> d(dashes, dashes + dashCount);
    return handOut(new CairoStrokeStyle(this, *properties, std::move(d)), strokeStyle);
}

const std::vector<std::string>& CairoFactory::families() {
    if (!familiesRead_) {
        familiesRead_ = true;
        PangoFontFamily** list = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &n);
        std::set<std::string> names;
        for (int i = 0; i < n; ++i) names.insert(pango_font_family_get_name(list[i]));
        g_free(list);
        families_.assign(names.begin(), names.end());
    }
    return families_;
}

int32 CairoFactory::getFontFamilyName(int32 index, wh::IString* name) {
    if (!name || index < 0) return wh::MP_FAIL;
    const auto& all = families();
    if (static_cast<size_t>(index) >= all.size()) return wh::MP_FAIL;
    const std::string& n = all[static_cast<size_t>(index)];
    name->setData(n.data(), static_cast<int32>(n.size()));
    return wh::MP_OK;
}

} // namespace wh_host
