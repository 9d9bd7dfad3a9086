/*
 * Checks that drawn modules reach the single shared ImageCache and FontCache through their client
 * bases. Each module set on a host counts as one client of both caches, and identical requests
 * share one bitmap or one text format. When the last client goes, the cached images and formats
 * are dropped, but the skin texts already read stay. Clients with no hosts get nothing back and
 * cause no lookups. A host without a graphics host still finds font metadata but loads and makes
 * nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font_cache.h"
#include "image_cache.h"
#include "mp_sdk_gui_gfx.h"
#include "skin_host_fakes.h"

namespace {

using skin_test::Drawing;
using skin_test::SkinHost;

// A drawn module that shows a skin image and draws in a skin font: its
// clients draw through the hosts its drawn base keeps from setHost.
class SkinModule : public wh_gui::MpGuiGfxBase, public ImageCacheClient, public FontCacheClient {};

// The module ends its life through release() rather than delete, so the owning pointer calls that
// instead.
struct Release {
    void operator()(SkinModule* module) const { module->release(); }
};
using ModulePtr = std::unique_ptr<SkinModule, Release>;

// A module on the host, or without hosts when host is null.
ModulePtr makeModule(SkinHost* host) {
    ModulePtr module(new SkinModule);
    if (host) {
        // setHost must return zero here; after it the module is one client of each cache, as the
        // counts in the first test check.
        EXPECT_EQ(module->setHost(host), 0);
    }
    return module;
}

// Clients outside a drawn module have no hosts to draw through.
class LooseClients : public ImageCacheClient, public FontCacheClient {};

TEST(CacheClients, ShareCountAndEmptyWithTheLast) {
    ImageCache& images = ImageCache::instance();
    FontCache& fonts = FontCache::instance();
    ASSERT_EQ(images.clientCount(), 0);
    ASSERT_EQ(fonts.clientCount(), 0);
    SkinHost host(skin_test::skinFolder());
    Drawing drawing;
    // The Drawing's graphics host is stored through its interface type; without it the module has
    // no drawing factory, as the last test shows.
    host.graphics = static_cast<wh_gui::IMpGraphicsHost*>(&drawing.graphics);
    {
        ModulePtr first = makeModule(&host);
        ModulePtr second = makeModule(&host);
        EXPECT_EQ(images.clientCount(), 2);
        EXPECT_EQ(fonts.clientCount(), 2);

        const WhDrawing::Bitmap a = first->GetImage("knob.png");
        const WhDrawing::Bitmap b = second->GetImage("knob.png");
        ASSERT_TRUE(a);
        EXPECT_EQ(a.get(), b.get());
        const auto fa = first->GetTextFormat("legacy");
        // Style names match without regard to case, so "legacy" and "Legacy" reach the same
        // format.
        const auto fb = second->GetTextFormat("Legacy");
        ASSERT_TRUE(fa);
        EXPECT_EQ(fa.get(), fb.get());
        const FontMetadata* meta = second->GetFontMetatdata("legacy");
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->size, 24);
        EXPECT_EQ(drawing.count("loadImage("), 1);
        EXPECT_EQ(drawing.count("createTextFormat("), 1);

        // Releasing one of two modules drops one client; the shared bitmap and format stay for the
        // other module.
        first.reset();
        EXPECT_EQ(images.entryCount(), 1u);
        EXPECT_EQ(fonts.formatCount(), 1u);
        const std::size_t skins = fonts.skinCount();
        // The last release empties both caches of images and text formats.
        second.reset();
        EXPECT_EQ(images.clientCount(), 0);
        EXPECT_EQ(images.entryCount(), 0u);
        EXPECT_EQ(fonts.formatCount(), 0u);
        EXPECT_EQ(fonts.skinCount(), skins); // skin texts stay

        ModulePtr third = makeModule(&host);
        EXPECT_TRUE(third->GetTextFormat("legacy"));
        // A new client after the emptying makes the format again, while the skin file is not
        // opened a second time.
        EXPECT_EQ(drawing.count("createTextFormat("), 2);
        EXPECT_LE(host.opens[(skin_test::skinFolder() / "global.txt").string()], 1);
    }
    EXPECT_EQ(fonts.clientCount(), 0);
    EXPECT_EQ(drawing.graphics.referenceCount(), 1) << "the modules let go of the graphics host";
}

TEST(CacheClients, WithoutHostsNothingIsAsked) {
    SkinHost host(skin_test::skinFolder());
    ModulePtr hostless = makeModule(nullptr);
    LooseClients loose;
    // Each case binds both client bases of one object, so one loop tries a hostless module and
    // plain clients alike.
    const struct {
        const char* name;
        ImageCacheClient& images;
        FontCacheClient& fonts;
    } cases[] = {
        {"module before setHost", *hostless, *hostless},
        {"clients outside a drawn module", loose, loose},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.images.GetImage("knob.png")) << c.name;
        EXPECT_FALSE(c.fonts.GetTextFormat("legacy")) << c.name;
        EXPECT_EQ(c.fonts.GetFontMetatdata("legacy"), nullptr) << c.name;
    }
    // No skin file was even resolved, because the clients stop before asking any host.
    EXPECT_TRUE(host.resolved.empty());
    EXPECT_EQ(ImageCache::instance().entryCount(), 0u);
    EXPECT_EQ(FontCache::instance().formatCount(), 0u);
}

// A host without a graphics host gives no drawing factory: nothing is
// loaded or made, though the skin's texts are still found.
TEST(CacheClients, WithoutGraphicsHostNothingIsDrawn) {
    SkinHost host(skin_test::skinFolder());
    ModulePtr module = makeModule(&host);
    EXPECT_FALSE(module->GetImage("knob.png"));
    EXPECT_FALSE(module->GetTextFormat("legacy"));
    const FontMetadata* meta = module->GetFontMetatdata("legacy");
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->size, 24);
    EXPECT_EQ(ImageCache::instance().entryCount(), 0u);
    EXPECT_EQ(FontCache::instance().formatCount(), 0u);
}

} // namespace
