/*
 * Makes and caches text formats for skin font styles, one process-wide FontCache per module file.
 * getSkin reads each skin metadata path once and keeps it for the life of the cache. GetTextFormat
 * resolves a style to its FontMetadata, looks for a format under the key of factory, category and
 * skin path, and otherwise has CreateTextFormatAndCache build and store one. Clients count
 * themselves in through FontCacheClient; when the last one leaves, the formats are dropped.
 */
#include "font_cache.h"

#include <algorithm>
#include <functional>

#include "mp_sdk_gui_host.h"
#include "mp_string.h"

// Orders keys by factory address, then category, then skin path, so one map can hold entries for
// several factories and skins.
bool fontKey::operator<(const fontKey& other) const {
    if (factory != other.factory) return std::less<>()(factory, other.factory);
    // std::string compares its bytes as unsigned values: a prefix comes first.
    if (category != other.category) return category < other.category;
    return path < other.path;
}

namespace {

using FactoryHolder = WhDrawing::Holder<WhDrawing_API::IMpFactory>;

// Without a graphics host, or when it gives no factory, the holder stays empty and callers return
// an empty format.
FactoryHolder drawingFactory(wh_gui::IMpGraphicsHost* graphics) {
    FactoryHolder factory;
    if (graphics) graphics->queryDrawingFactory(factory.put());
    return factory;
}

// The metadata pointer handed out belongs to the map entry and stays valid only while that entry
// stays in formats_.
WhDrawing::TextFormat_readonly answer(const TypefaceData& entry, FontMetadata** out) {
    if (out) *out = entry.metadata.get();
    return entry.format;
}

} // namespace

FontCache& FontCache::instance() {
    static FontCache cache;
    return cache;
}

// The path is asked of the host on every call, so a change of skin reaches a different
// SkinMetadata.
SkinMetadata* FontCache::getSkin(Host* host) {
    if (!host) return nullptr;
    wh_sdk::MpString path;
    host->resolveResourcePath("global", "ImageMeta", &path);
    return getSkin(host, path.str());
}

// Skins are looked up by exact path, in a linear search. An empty path, or a file the host will
// not open, still caches a skin with no entries, so later calls use its default and do not retry
// reading.
SkinMetadata* FontCache::getSkin(Host* host, std::string path) {
    if (!host) return nullptr;
    try {
        for (const auto& skin : skins_)
            if (skin->path() == path) return skin.get();
        auto skin = std::make_unique<SkinMetadata>(path);
        wh::IMpUnknown* file = nullptr;
        if (!path.empty() && host->openResourceFile(path.c_str(), &file) == wh::MP_OK && file) {
            // The host answers a protected file here.
            auto* protectedFile = static_cast<wh::IProtectedFile2*>(file);
            skin->Serialise(protectedFile);
            protectedFile->release();
        }
        skins_.push_back(std::move(skin));
        // Each skin lives in its own unique_ptr, so returned pointers stay valid when the vector
        // grows.
        return skins_.back().get();
    } catch (...) {
        return nullptr;
    }
}

WhDrawing::TextFormat_readonly FontCache::GetTextFormat(Host* host, Graphics* graphics,
                                                        std::string style, FontMetadata** out) {
    if (out) *out = nullptr;
    const SkinMetadata* skin = getSkin(host);
    if (!skin) return {};
    const FontMetadata* font = skin->getFont(style);
    // The key uses font->category rather than the requested style. getFont lowers the case and
    // falls back to the default, so "Title" and "title" share one entry, and every unknown style
    // shares the "default" entry.
    WhDrawing::TextFormat_readonly cached = TextFormatExists(host, graphics, font->category, out);
    if (cached) return cached;
    return CreateTextFormatAndCache(host, graphics, font, out);
}

WhDrawing::TextFormat_readonly FontCache::TextFormatExists(Host* host, Graphics* graphics,
                                                           std::string category,
                                                           FontMetadata** out) {
    if (out) *out = nullptr;
    const SkinMetadata* skin = getSkin(host);
    const FactoryHolder factory = drawingFactory(graphics);
    if (!skin || !factory) return {};
    // The skin path in the key keeps formats of two skins apart even under the same factory and
    // category.
    const auto found = formats_.find(fontKey{factory.get(), std::move(category), skin->path()});
    if (found == formats_.end()) return {};
    return answer(found->second, out);
}

WhDrawing::TextFormat_readonly FontCache::CreateTextFormatAndCache(Host* host, Graphics* graphics,
                                                                   const FontMetadata* font,
                                                                   FontMetadata** out) {
    if (out) *out = nullptr;
    if (!font) return {};
    try {
        const SkinMetadata* skin = getSkin(host);
        FactoryHolder factory = drawingFactory(graphics);
        if (!skin || !factory) return {};

        // When both Bold and Light are set, neither equality holds and the weight is Normal. For
        // example, flags 0x180 gives Normal.
        const std::int32_t weightFlags = font->flags & (FontMetadata::Bold | FontMetadata::Light);
        const auto weight = weightFlags == FontMetadata::Bold    ? WhDrawing::FontWeight::Bold
                            : weightFlags == FontMetadata::Light ? WhDrawing::FontWeight::Light
                                                                 : WhDrawing::FontWeight::Normal;
        const auto style = (font->flags & FontMetadata::Italic) ? WhDrawing::FontStyle::Italic
                                                                : WhDrawing::FontStyle::Normal;
        // Arial is used when the metadata names no family. Parsed entries always have at least
        // Verdana, so this only matters for hand-made metadata.
        const std::vector<std::string> arial{"Arial"};
        const std::vector<std::string>& families =
            font->fontFamilies.empty() ? arial : font->fontFamilies;

        WhDrawing::TextFormat format;
        // A new factory wrapper each time: it lists the host's families afresh.
        WhDrawing::Factory drawing = WhDrawing::holdShared<WhDrawing::Factory>(factory.get());
        // Legacy fonts use only the first family and the integer size. Other fonts get the whole
        // family list as a stack.
        if (font->legacy) {
            format = drawing.CreateTextFormat(families[0].c_str(), static_cast<float>(font->size),
                                              weight, style, WhDrawing::FontStretch::Normal);
        } else {
            // A bodyHeight of -1 or 0 falls back to pixelHeight, floored at 1. For example,
            // pixelHeight 0 gives 1.0f.
            const float height = font->bodyHeight > 0
                                     ? font->bodyHeight
                                     : static_cast<float>(std::max(font->pixelHeight, 1));
            format = drawing.CreateTextFormat2(height, WhDrawing::Factory::FontStack(families),
                                               weight, style, WhDrawing::FontStretch::Normal,
                                               font->heightIsCapHeight);
        }
        // When the host gives no format, nothing is stored, so the next call tries again.
        if (!format) return {};

        // Centre wins when both Centre and Right are set.
        const auto alignment =
            (font->flags & FontMetadata::Centre)  ? WhDrawing::TextAlignment::Center
            : (font->flags & FontMetadata::Right) ? WhDrawing::TextAlignment::Trailing
                                                  : WhDrawing::TextAlignment::Leading;
        format.SetTextAlignment(alignment);
        // The stored integers are cast straight to the drawing enums, so skin values must match
        // those enums' numbering.
        format.SetParagraphAlignment(
            static_cast<WhDrawing::ParagraphAlignment>(font->paragraphAlignment));
        format.SetWordWrapping(static_cast<WhDrawing::WordWrapping>(font->wordWrapping));

        // The key must be built before factory is moved into the entry, because it reads
        // factory.get().
        fontKey key{factory.get(), font->category, skin->path()};
        TypefaceData entry{format, std::make_unique<FontMetadata>(*font), std::move(factory)};
        // insert_or_assign replaces any earlier entry under the same key, which destroys that
        // entry's format and metadata.
        TypefaceData& stored =
            formats_.insert_or_assign(std::move(key), std::move(entry)).first->second;
        return answer(stored, out);
    } catch (...) {
        // Out of memory, or a host that throws: nothing is cached.
        if (out) *out = nullptr;
        return {};
    }
}

WhDrawing_API::IMpTextFormat* FontCache::AddCustomTextFormat(Host* host, Graphics* graphics,
                                                             std::string name,
                                                             const FontMetadata* font) {
    if (!font) return nullptr;
    try {
        FontMetadata named = *font;
        named.category = std::move(name);
        // The temporary returned here is dropped, but formats_ still holds the format, so the raw
        // pointer stays valid while that entry lives. The given name becomes the category and so
        // part of the key.
        return CreateTextFormatAndCache(host, graphics, &named, nullptr).get();
    } catch (...) {
        return nullptr;
    }
}

WhDrawing::TextFormat_readonly FontCache::GetCustomTextFormat(
    Host* host, Graphics* graphics, std::string name, std::string baseStyle,
    const std::function<void(FontMetadata*)>& customise, FontMetadata** out) {
    // The name is matched exactly, without lowering its case as style lookups do.
    WhDrawing::TextFormat_readonly cached = TextFormatExists(host, graphics, name, out);
    if (cached) return cached;
    const SkinMetadata* skin = getSkin(host);
    if (!skin) return {};
    try {
        // getFont never returns null, so an unknown base style starts from the skin's default.
        FontMetadata custom = *skin->getFont(baseStyle);
        custom.category = std::move(name);
        if (customise) customise(&custom);
        // The entry is stored under custom.category as it stands after customise, so a changed
        // category is not found again by name.
        return CreateTextFormatAndCache(host, graphics, &custom, out);
    } catch (...) {
        if (out) *out = nullptr;
        return {};
    }
}

// Never drops below 0, and even an unmatched call clears the formats when the count is 0. The
// skins stay cached.
void FontCache::RemoveClient() {
    if (clients_ > 0) --clients_;
    if (clients_ == 0) formats_.clear();
}

// The metadata stored with a format is preferred. The skin's own entry, or its default, is only
// returned when no format could be made.
const FontMetadata* FontCacheClient::GetFontMetatdata(std::string style) {
    const wh_skin::ModuleHosts hosts = moduleHosts();
    if (!hosts.host) return nullptr;
    FontMetadata* cached = nullptr;
    FontCache& cache = FontCache::instance();
    if (cache.GetTextFormat(hosts.host, hosts.graphics, style, &cached) && cached) return cached;
    const SkinMetadata* skin = cache.getSkin(hosts.host);
    return skin ? skin->getFont(style) : nullptr;
}
