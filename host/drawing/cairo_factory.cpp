/*
 * Creates the drawing objects that need no device context (path geometries, text formats, loaded
 * bitmaps and stroke styles) and names the font families that text formats can find. Each create
 * call checks its out-pointer, clears it, and validates the arguments before it builds and hands
 * out the object, so a refused call leaves the out-pointer null.
 */
#include <pango/pangocairo.h>

#include <set>

#include "cairo_support.h"
#include "image_file.h"

namespace wh_host {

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
    // An empty family is refused, as is a size that is NaN, infinite, zero, negative or above
    // kMaxFontSize; the font collection and locale are ignored.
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
    LoadedImage loaded;
    if (!loadImageFile(utf8Path, loaded)) return wh::MP_FAIL;
    // The loader fills either a surface or, for an image with a side too long for one surface, a
    // pixel buffer; each goes to its own CairoBitmap constructor.
    if (loaded.surface) return handOut(new CairoBitmap(this, loaded.surface), bitmap);
    return handOut(new CairoBitmap(this, std::move(loaded.pixels)), bitmap);
}

int32 CairoFactory::createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties,
                                      const float* dashes, int32 dashCount,
                                      IMpStrokeStyle** strokeStyle) {
    if (!strokeStyle) return wh::MP_FAIL;
    *strokeStyle = nullptr;
    if (!properties || dashCount < 0 || dashCount > kMaxDashes || (dashCount > 0 && !dashes))
        return wh::MP_FAIL;
    // With dashCount 0 the range is empty, so a null dashes pointer is never read.
    std::vector<float> d(dashes, dashes + dashCount);
    return handOut(new CairoStrokeStyle(this, *properties, std::move(d)), strokeStyle);
}

int32 CairoFactory::getFontFamilyName(int32 index, wh::IString* name) {
    if (!name || index < 0) return wh::MP_FAIL;
    const auto& all = fontFamilies();
    if (static_cast<size_t>(index) >= all.size()) return wh::MP_FAIL;
    const std::string& n = all[static_cast<size_t>(index)];
    name->setData(n.data(), static_cast<int32>(n.size()));
    return wh::MP_OK;
}

} // namespace wh_host
