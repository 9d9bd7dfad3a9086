#include "cairo_support.h"

namespace wh_host {

CairoBitmap::CairoBitmap(CairoFactory* factory, cairo_surface_t* surface)
    : FactoryMade(factory), surface_(surface) {
    LiveBitmaps::enter(this, this);
}

CairoBitmap::~CairoBitmap() {
    LiveBitmaps::leave(this);
    cairo_surface_destroy(surface_);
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

} // namespace wh_host
