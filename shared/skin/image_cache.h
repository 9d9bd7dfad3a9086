// Skin images shared by all modules of a module file: each loaded once per
// drawing factory and path, with its mask companion, colour key and metadata
// applied. [ui] everything here runs on the host's user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache_client.h"
#include "image_metadata.h"
#include "mp_drawing.h"

namespace wh {
class IMpUserInterfaceHost2;
}
namespace wh_gui {
class IMpGraphicsHost;
}

struct ImageData {
    // Held, so that while the entry lives no other factory can take its
    // address and be handed this entry's bitmap.
    WhDrawing::Holder<WhDrawing_API::IMpFactory> factory;
    std::string path; // UTF-8
    WhDrawing::Bitmap bitmap;
    std::shared_ptr<ImageMetadata> metadata; // empty for custom images
};

class ImageCache {
public:
    static ImageCache& instance();

    // The bitmap of a skin image (empty when it cannot be loaded); out, when
    // not null, receives its metadata, owned by the cache.
    WhDrawing::Bitmap GetImage(wh::IMpUserInterfaceHost2* host, wh_gui::IMpGraphicsHost* graphics,
                               const char* name, ImageMetadata** out);
    // Adds a bitmap made by a module under its own factory and the name.
    void RegisterCustomImage(const char* name, WhDrawing::Bitmap bitmap);
    WhDrawing::Bitmap GetCustomImage(WhDrawing_API::IMpFactory* factory, const char* name);

    void AddClient() { ++clients_; }
    // The last client empties the cache.
    void RemoveClient();

    std::size_t entryCount() const { return entries_.size(); }
    std::int32_t clientCount() const { return clients_; }

private:
    std::vector<ImageData> entries_;
    std::int32_t clients_ = 0;
};

// Base of drawn modules that show skin images, beside wh_gui::MpGuiGfxBase.
class ImageCacheClient : public wh_skin::SkinCacheClient {
public:
    ImageCacheClient() { ImageCache::instance().AddClient(); }
    ImageCacheClient(const ImageCacheClient&) : ImageCacheClient() {}
    ImageCacheClient& operator=(const ImageCacheClient&) = default;
    ~ImageCacheClient() override { ImageCache::instance().RemoveClient(); }

    WhDrawing::Bitmap GetImage(const char* name, ImageMetadata** out = nullptr) {
        const wh_skin::ModuleHosts hosts = moduleHosts();
        return ImageCache::instance().GetImage(hosts.host, hosts.graphics, name, out);
    }
};

namespace wh_skin {
// The name without its extension: the text before the last dot when no path
// separator follows that dot, else the whole name.
std::string withoutExtension(const std::string& name);
} // namespace wh_skin
