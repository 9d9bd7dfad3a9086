// Skin fonts shared by all modules of a module file: the skin's font metadata
// read once per path, and the text formats made from it on demand, kept per
// drawing factory, style and skin. [ui] everything here runs on the host's
// user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cache_client.h"
#include "font_metadata.h"
#include "mp_drawing.h"

namespace wh {
class IMpUserInterfaceHost2;
}
namespace wh_gui {
class IMpGraphicsHost;
}

struct fontKey {
    WhDrawing_API::IMpFactory* factory;
    std::string category;
    std::string path; // of the skin metadata
    bool operator<(const fontKey& other) const;
};

struct TypefaceData {
    WhDrawing::TextFormat format;
    std::unique_ptr<FontMetadata> metadata;
    // Held, so that while the entry lives no other factory can take its
    // address and be handed this entry's format.
    WhDrawing::Holder<WhDrawing_API::IMpFactory> factory;
};

class FontCache {
public:
    using Host = wh::IMpUserInterfaceHost2;
    using Graphics = wh_gui::IMpGraphicsHost;

    static FontCache& instance();

    // The format of a style, cached or newly made; out, when not null,
    // receives the cached metadata of the style (owned by the cache). Empty
    // when the host gives no format; nothing is cached then.
    WhDrawing::TextFormat_readonly GetTextFormat(Host* host, Graphics* graphics, std::string style,
                                                 FontMetadata** out = nullptr);
    WhDrawing::TextFormat_readonly TextFormatExists(Host* host, Graphics* graphics,
                                                    std::string category, FontMetadata** out);
    WhDrawing::TextFormat_readonly CreateTextFormatAndCache(Host* host, Graphics* graphics,
                                                            const FontMetadata* font,
                                                            FontMetadata** out);
    // The format made from the metadata under the name; owned by the cache.
    WhDrawing_API::IMpTextFormat* AddCustomTextFormat(Host* host, Graphics* graphics,
                                                      std::string name, const FontMetadata* font);
    // The format cached under the name, or else one made from the base
    // style's metadata, named so and changed by the function.
    WhDrawing::TextFormat_readonly GetCustomTextFormat(
        Host* host, Graphics* graphics, std::string name, std::string baseStyle,
        const std::function<void(FontMetadata*)>& customise, FontMetadata** out = nullptr);

    // The skin metadata of the host's current skin, or of a given path; read
    // once per path. Null without a host, or when memory runs out.
    SkinMetadata* getSkin(Host* host);
    SkinMetadata* getSkin(Host* host, std::string path);

    void AddClient() { ++clients_; }
    // The last client drops the text formats; the skin metadata stays.
    void RemoveClient();

    std::size_t formatCount() const { return formats_.size(); }
    std::size_t skinCount() const { return skins_.size(); }
    std::int32_t clientCount() const { return clients_; }

private:
    std::map<fontKey, TypefaceData> formats_;
    std::vector<std::unique_ptr<SkinMetadata>> skins_;
    std::int32_t clients_ = 0;
};

// Base of drawn modules that use skin fonts, beside wh_gui::MpGuiGfxBase.
class FontCacheClient : public wh_skin::SkinCacheClient {
public:
    FontCacheClient() { FontCache::instance().AddClient(); }
    FontCacheClient(const FontCacheClient&) : FontCacheClient() {}
    FontCacheClient& operator=(const FontCacheClient&) = default;
    ~FontCacheClient() override { FontCache::instance().RemoveClient(); }

    WhDrawing::TextFormat_readonly GetTextFormat(std::string style) {
        const wh_skin::ModuleHosts hosts = moduleHosts();
        return FontCache::instance().GetTextFormat(hosts.host, hosts.graphics, std::move(style));
    }
    // The style's metadata as cached with its format; the skin's entry (or
    // its default) when no format could be made; null without a host.
    const FontMetadata* GetFontMetatdata(std::string style);
};
