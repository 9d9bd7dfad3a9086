/*
 * Holds a picture either as a Cairo image surface or, when no surface is held, as decoded
 * BmpPixels rows, and answers width, height, pixel address and row stride from whichever one is
 * present. Locking pixels hands out a CairoBitmapPixels that keeps the bitmap referenced, flushes
 * the surface when made and, after a lock with LOCK_WRITE set, marks it dirty when released, so
 * Cairo picks up changes written through the raw address. part() wraps a window of the held pixels
 * as a surface of its own.
 */
#include "cairo_support.h"

namespace wh_host {

CairoBitmap::CairoBitmap(CairoFactory* factory, cairo_surface_t* surface)
    : FactoryMade(factory), surface_(surface) {
    LiveBitmaps::enter(this, this);
}

CairoBitmap::CairoBitmap(CairoFactory* factory, BmpPixels pixels)
    : FactoryMade(factory), pixels_(std::move(pixels)) {
    LiveBitmaps::enter(this, this);
}

// A bitmap made from BmpPixels has no surface to destroy; its pixel vector goes with the object.
CairoBitmap::~CairoBitmap() {
    LiveBitmaps::leave(this);
    if (surface_) cairo_surface_destroy(surface_);
}

int CairoBitmap::width() const {
    return surface_ ? cairo_image_surface_get_width(surface_) : static_cast<int>(pixels_.width);
}

int CairoBitmap::height() const {
    return surface_ ? cairo_image_surface_get_height(surface_) : static_cast<int>(pixels_.height);
}

std::uint8_t* CairoBitmap::data() const {
    return surface_
               ? cairo_image_surface_get_data(surface_)
               : reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(pixels_.argb.data()));
}

int CairoBitmap::stride() const {
    // Without a surface the rows are packed at 4 bytes per 0xAARRGGBB pixel, so a picture 300
    // pixels wide has a stride of 1200.
    return surface_ ? cairo_image_surface_get_stride(surface_)
                    : static_cast<int>(pixels_.width) * 4;
}

// Wraps the w by h window whose top-left is pixel (x, y), keeping the full row stride and copying
// nothing, so the surface is only usable while this bitmap's pixels live. Example: stride 4000, x
// 10, y 3 give an offset of 12040 bytes.
cairo_surface_t* CairoBitmap::part(int x, int y, int w, int h) const {
    const auto offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride()) +
                        static_cast<std::size_t>(x) * 4;
    return cairo_image_surface_create_for_data(data() + offset, CAIRO_FORMAT_ARGB32, w, h,
                                               stride());
}

int32 CairoBitmap::getPixelSize(MP1_SIZE_U* size) {
    if (!size) return wh::MP_FAIL;
    size->width = static_cast<std::uint32_t>(width());
    size->height = static_cast<std::uint32_t>(height());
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
    if (bitmap_->surface()) cairo_surface_flush(bitmap_->surface());
}

CairoBitmapPixels::~CairoBitmapPixels() {
    if ((mode_ & LOCK_WRITE) && bitmap_->surface()) cairo_surface_mark_dirty(bitmap_->surface());
    bitmap_->release();
}

std::uint8_t* CairoBitmapPixels::getAddress() { return bitmap_->data(); }

int32 CairoBitmapPixels::getBytesPerRow() { return bitmap_->stride(); }

} // namespace wh_host
