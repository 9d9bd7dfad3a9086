#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font_cache.h"
#include "image_cache.h"
#include "skin_host_fakes.h"

namespace {

using skin_test::Drawing;
using skin_test::SkinHost;

// A drawn module that shows a skin image and draws in a skin font, with the
// hosts its base would keep.
class SkinModule : public ImageCacheClient, public FontCacheClient {
public:
    SkinModule(SkinHost* host, wh_gui::IMpGraphicsHost* graphics)
        : host_(host), graphics_(graphics) {}

protected:
    wh::IMpUserInterfaceHost2* clientHost() override { return host_; }
    wh_gui::IMpGraphicsHost* clientGraphicsHost() override { return graphics_; }

private:
    SkinHost* host_;
    wh_gui::IMpGraphicsHost* graphics_;
};

// A module that has not received its hosts.
class HostlessModule : public SkinModule {
public:
    HostlessModule() : SkinModule(nullptr, nullptr) {}
};

TEST(CacheClients, ShareCountAndEmptyWithTheLast) {
    ImageCache& images = ImageCache::instance();
    FontCache& fonts = FontCache::instance();
    ASSERT_EQ(images.clientCount(), 0);
    ASSERT_EQ(fonts.clientCount(), 0);
    SkinHost host(skin_test::skinFolder());
    Drawing drawing;
    {
        auto first = std::make_unique<SkinModule>(&host, &drawing.graphics);
        auto second = std::make_unique<SkinModule>(&host, &drawing.graphics);
        EXPECT_EQ(images.clientCount(), 2);
        EXPECT_EQ(fonts.clientCount(), 2);

        const WhDrawing::Bitmap a = first->GetImage("knob.png");
        const WhDrawing::Bitmap b = second->GetImage("knob.png");
        ASSERT_TRUE(a);
        EXPECT_EQ(a.get(), b.get());
        const auto fa = first->GetTextFormat("legacy");
        const auto fb = second->GetTextFormat("Legacy");
        ASSERT_TRUE(fa);
        EXPECT_EQ(fa.get(), fb.get());
        const FontMetadata* meta = second->GetFontMetatdata("legacy");
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->size, 24);
        EXPECT_EQ(drawing.count("loadImage("), 1);
        EXPECT_EQ(drawing.count("createTextFormat("), 1);

        first.reset();
        EXPECT_EQ(images.entryCount(), 1u);
        EXPECT_EQ(fonts.formatCount(), 1u);
        const std::size_t skins = fonts.skinCount();
        second.reset();
        EXPECT_EQ(images.clientCount(), 0);
        EXPECT_EQ(images.entryCount(), 0u);
        EXPECT_EQ(fonts.formatCount(), 0u);
        EXPECT_EQ(fonts.skinCount(), skins); // skin texts stay

        SkinModule third(&host, &drawing.graphics);
        EXPECT_TRUE(third.GetTextFormat("legacy"));
        EXPECT_EQ(drawing.count("createTextFormat("), 2);
        EXPECT_LE(host.opens[(skin_test::skinFolder() / "global.txt").string()], 1);
    }
    EXPECT_EQ(fonts.clientCount(), 0);
}

TEST(CacheClients, WithoutHostsNothingIsAsked) {
    HostlessModule module;
    EXPECT_FALSE(module.GetImage("knob.png"));
    EXPECT_FALSE(module.GetTextFormat("legacy"));
    EXPECT_EQ(module.GetFontMetatdata("legacy"), nullptr);
    EXPECT_EQ(ImageCache::instance().entryCount(), 0u);
}

} // namespace
