/*
 * Loads skin images through the host and caches them per drawing factory and resolved path, in one
 * process-wide instance. GetImage resolves the name and returns a cached entry on a hit. On a miss
 * it loads the bitmap, folds in a "_mask.bmp" companion for .bmp paths, reads the ".txt" metadata,
 * records the bitmap size, applies the colour key and appends the entry. Custom images share the
 * same entry list under the name as given, with no metadata. Entries stay until RemoveClient
 * brings the client count to zero, which clears the list.
 */
#include "image_cache.h"

#include "mp_sdk_gui_host.h"
#include "mp_string.h"
#include "pixel_ops.h"
#include "skin_text.h"

namespace wh_skin {

std::string withoutExtension(const std::string& name) {
    // The last dot anywhere in the name; a separator after it means the dot belongs to a folder,
    // so "skins.v2/knob" stays whole while "skins/knob.png" gives "skins/knob".
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return name;
    if (name.find_first_of("/\\", dot) != std::string::npos) return name;
    return name.substr(0, dot);
}

namespace {

// Pairs the locked address and stride with the bitmap's own size; pixel_ops limits the columns to
// what the stride holds.
PixelView viewOf(const WhDrawing::BitmapPixels& pixels, const WhDrawing_API::MP1_SIZE_U& size) {
    return {pixels.getAddress(), pixels.getBytesPerRow(), size.width, size.height};
}

bool endsWithBmp(const std::string& path) {
    // Case-sensitive and needs no dot: "knob.bmp" matches, "knob.BMP" does not.
    return path.size() >= 3 && path.compare(path.size() - 3, 3, "bmp") == 0;
}

void applyMaskCompanion(wh::IMpUserInterfaceHost2* host, WhDrawing_API::IMpFactory* factory,
                        const std::string& name, const WhDrawing::Bitmap& image) {
    wh_sdk::MpString maskPath;
    // Built from the unresolved name, so "knob.bmp" looks for "knob_mask.bmp" through the same
    // "Image" resolution as the image itself.
    const std::string maskName = withoutExtension(name) + "_mask.bmp";
    if (host->resolveResourcePath(maskName.c_str(), "Image", &maskPath) != wh::MP_OK) return;
    WhDrawing::Bitmap mask;
    // A failed load leaves mask empty and the next check returns; without a mask the image stays
    // as loaded.
    factory->loadImage(maskPath.getData(), mask.put());
    if (!mask) return;

    const WhDrawing::BitmapPixels maskPixels = mask.lockPixels(WhDrawing_API::LOCK_READ);
    // Both locks are held until the function ends; if either fails, neither bitmap is touched.
    const WhDrawing::BitmapPixels imagePixels = image.lockPixels(WhDrawing_API::LOCK_READ_WRITE);
    if (!maskPixels || !imagePixels) return;
    const wh_sdk::gammaLookupTables& t = wh_sdk::gammaTables();
    // k is the byte-to-unit factor as float, used only on the linear premultiply path.
    const MaskTables tables{t.gamma22ToLinear, t.srgbBoundary,
                            static_cast<float>(wh_sdk::kByteToUnit)};
    applyMask(viewOf(imagePixels, image.GetSize()), imagePixels.getPixelFormat(),
              viewOf(maskPixels, mask.GetSize()), tables);
}

void readMetadata(wh::IMpUserInterfaceHost2* host, const std::string& name, ImageMetadata& meta) {
    wh_sdk::MpString metaPath;
    // The ".txt" file is resolved as "ImageMeta"; when it is absent, meta keeps the values it had.
    const std::string metaName = withoutExtension(name) + ".txt";
    if (host->resolveResourcePath(metaName.c_str(), "ImageMeta", &metaPath) != wh::MP_OK) return;
    wh::IMpUnknown* file = nullptr;
    if (host->openResourceFile(metaPath.getData(), &file) != wh::MP_OK || !file) return;
    // The host answers a protected file here.
    auto* protectedFile = static_cast<wh::IProtectedFile2*>(file);
    meta.Serialise(protectedFile);
    // Released as soon as it is read; the metadata holds nothing of the file.
    protectedFile->release();
}

} // namespace

} // namespace wh_skin

ImageCache& ImageCache::instance() {
    // Function-local static, built on first use and shared by every caller.
    static ImageCache cache;
    return cache;
}

WhDrawing::Bitmap ImageCache::GetImage(wh::IMpUserInterfaceHost2* host,
                                       wh_gui::IMpGraphicsHost* graphics, const char* name,
                                       ImageMetadata** out) {
    // Cleared first so every early return leaves out null.
    if (out) *out = nullptr;
    if (!host || !graphics || !name) return {};
    try {
        WhDrawing::Holder<WhDrawing_API::IMpFactory> factory;
        graphics->queryDrawingFactory(factory.put());
        if (!factory) return {};
        wh_sdk::MpString resolved;
        // The resolved path, not the name, is the key, so two names that resolve to one file share
        // an entry.
        if (host->resolveResourcePath(name, "Image", &resolved) != wh::MP_OK) return {};
        const std::string path = resolved.str();

        for (const ImageData& entry : entries_) {
            // Linear scan; the factory is part of the key because a bitmap is usable only with the
            // factory that made it.
            if (entry.factory.get() == factory.get() && entry.path == path) {
                if (out) *out = entry.metadata.get();
                return entry.bitmap;
            }
        }

        WhDrawing::Bitmap bitmap;
        factory.get()->loadImage(path.c_str(), bitmap.put());
        if (!bitmap) return {};

        // The companion lookups use name, not the resolved path.
        if (wh_skin::endsWithBmp(path))
            wh_skin::applyMaskCompanion(host, factory.get(), name, bitmap);

        auto meta = std::make_shared<ImageMetadata>();
        wh_skin::readMetadata(host, name, *meta);
        const WhDrawing_API::MP1_SIZE_U size = bitmap.GetSize();
        // Set after readMetadata, so the text cannot change the recorded size.
        meta->imageWidth = size.width;
        meta->imageHeight = size.height;

        // transparentPixelX stays -1 unless the metadata set it; applyColourKey itself ignores a
        // key position outside the image.
        if (meta->transparentPixelX >= 0) {
            // Written, so locked for writing.
            const WhDrawing::BitmapPixels pixels =
                bitmap.lockPixels(WhDrawing_API::LOCK_READ_WRITE);
            if (pixels)
                wh_skin::applyColourKey(wh_skin::viewOf(pixels, size), meta->transparentPixelX,
                                        meta->transparentPixelY);
        }

        // Only a fully prepared bitmap is cached; the shared metadata keeps pointers handed
        // through out valid while the entry lives.
        entries_.push_back({std::move(factory), path, bitmap, meta});
        if (out) *out = meta.get();
        return bitmap;
    } catch (...) {
        // Out of memory, or a host that throws: nothing is cached.
        if (out) *out = nullptr;
        return {};
    }
}

void ImageCache::RegisterCustomImage(const char* name, WhDrawing::Bitmap bitmap) {
    if (!name || !bitmap) return;
    try {
        WhDrawing::Holder<WhDrawing_API::IMpFactory> factory;
        // Keyed by the factory that made the bitmap, so only that factory finds it later.
        bitmap.get()->getFactory(factory.put());
        // No check for an existing entry: a repeated name is appended again and the lookup returns
        // the first match.
        entries_.push_back({std::move(factory), name, std::move(bitmap), nullptr});
    } catch (...) {
    }
}

WhDrawing::Bitmap ImageCache::GetCustomImage(WhDrawing_API::IMpFactory* factory, const char* name) {
    if (!factory || !name) return {};
    for (const ImageData& entry : entries_)
        if (entry.factory.get() == factory && entry.path == name) return entry.bitmap;
    return {};
}

void ImageCache::RemoveClient() {
    if (clients_ > 0) --clients_;
    // The count never goes below zero; a remove at zero still clears the list.
    if (clients_ == 0) entries_.clear();
}
