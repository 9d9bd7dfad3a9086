// The offscreen side of a device context: drawing sessions, new targets and
// the bitmap of what a target holds.
#include <algorithm>

#include "cairo_support.h"
#include "image_file.h"

namespace wh_host {

int32 CairoDeviceContext::beginDraw() {
    if (!offscreen_) return wh::MP_NOSUPPORT;
    return wh::MP_OK;
}

int32 CairoDeviceContext::endDraw() {
    if (!offscreen_) return wh::MP_NOSUPPORT;
    popAllClips();
    cairo_surface_flush(surface_);
    return wh::MP_OK;
}

int32 CairoDeviceContext::createOffscreenTarget(const MP1_SIZE* size,
                                                IMpBitmapRenderTarget** target) {
    if (!target) return wh::MP_FAIL;
    *target = nullptr;
    if (!size || !finite(size->width) || !finite(size->height) || size->width < 0 ||
        size->height < 0 || size->width > wh::kMaxBitmapSide || size->height > wh::kMaxBitmapSide)
        return wh::MP_FAIL;
    const int w = std::max(1, static_cast<int>(std::ceil(size->width)));
    const int h = std::max(1, static_cast<int>(std::ceil(size->height)));
    if (!wh::bitmapSizeAllowed(w, h)) return wh::MP_FAIL;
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
    if (!offscreen_) return wh::MP_NOSUPPORT;
    // A copy, so that drawing the bitmap back into its own target is safe.
    cairo_surface_t* copy = argb32Copy(surface_);
    if (!copy) return wh::MP_FAIL;
    return handOut(new CairoBitmap(factory_, copy), bitmap);
}

} // namespace wh_host
