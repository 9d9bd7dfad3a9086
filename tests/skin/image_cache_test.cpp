/*
 * Checks ImageCache, the single shared store of skin bitmaps. GetImage resolves a picture and its
 * companions, a .txt metadata file and, for BMPs only, a _mask.bmp. It loads the picture through
 * the graphics host's factory, applies the colour key or mask, and shares one bitmap per factory
 * and name while clients are counted. Failures are not cached, missing hosts or names give
 * nothing, and hostile files fall back to what can still be loaded. Custom images are registered
 * under their bitmap's own factory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "image_cache.h"
#include "skin_host_fakes.h"

namespace {

using skin_test::Drawing;
using skin_test::SkinHost;
using skin_test::TempSkin;

// Locks the bitmap for reading and copies the four bytes of pixel (x, y) as one 32-bit word, whose
// top byte the tests read as alpha; rows are stepped by the bytes-per-row stride, not by the
// width.
std::uint32_t pixelAt(const WhDrawing::Bitmap& bitmap, std::uint32_t x, std::uint32_t y) {
    const WhDrawing::BitmapPixels pixels = bitmap.lockPixels(WhDrawing_API::LOCK_READ);
    std::uint32_t v = 0;
    std::memcpy(&v, pixels.getAddress() + y * pixels.getBytesPerRow() + 4 * x, 4);
    return v;
}

// The cache is one per module file: every test starts and ends with it empty.
class ImageCacheTest : public testing::Test {
protected:
    // As in the font cache fixture, the cache must start without clients or entries and gets one
    // client for this test.
    void SetUp() override {
        ASSERT_EQ(cache().clientCount(), 0);
        ASSERT_EQ(cache().entryCount(), 0u);
        cache().AddClient();
    }
    // Dropping the last client must empty the cache, and every companion file must have been
    // closed.
    void TearDown() override {
        while (cache().clientCount() > 0) cache().RemoveClient();
        EXPECT_EQ(cache().entryCount(), 0u);
        EXPECT_EQ(host.liveFiles, 0) << "a metadata file was not released";
    }
    static ImageCache& cache() { return ImageCache::instance(); }
    WhDrawing::Bitmap get(Drawing& d, const char* name, ImageMetadata** out = nullptr) {
        return cache().GetImage(&host, &d.graphics, name, out);
    }

    SkinHost host{skin_test::skinFolder()};
    Drawing drawing;
};

TEST_F(ImageCacheTest, SameImageSharedAndMetadataRead) {
    ImageMetadata* first = nullptr;
    ImageMetadata* second = nullptr;
    // Two requests for one name on one factory: one load, one metadata read, one shared bitmap and
    // one shared metadata object.
    const WhDrawing::Bitmap a = get(drawing, "knob.png", &first);
    const WhDrawing::Bitmap b = get(drawing, "knob.png", &second);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(drawing.count("loadImage("), 1);
    EXPECT_EQ(host.opens.size(), 1u);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Values read from knob.txt beside the picture; the image size, 4 by 2, is the picture's own.
    EXPECT_EQ(first->type, 1);
    EXPECT_EQ(first->frameWidth, 2);
    EXPECT_EQ(first->frameHeight, 2);
    EXPECT_EQ(first->imageWidth, 4u);
    EXPECT_EQ(first->imageHeight, 2u);
    // A picture that is not a BMP looks for no mask.
    EXPECT_EQ(host.resolvedCount("knob_mask.bmp|Image"), 0);
    // Resolved names are recorded as name|kind, so this counts metadata lookups for knob.
    EXPECT_EQ(host.resolvedCount("knob.txt|ImageMeta"), 1);
}

TEST_F(ImageCacheTest, AnotherFactoryLoadsAgain) {
    Drawing other;
    const WhDrawing::Bitmap a = get(drawing, "knob.png");
    // Another factory gets its own load and bitmap, since entries are keyed by factory.
    const WhDrawing::Bitmap b = get(other, "knob.png");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(drawing.count("loadImage("), 1);
    EXPECT_EQ(other.count("loadImage("), 1);
    cache().RemoveClient(); // entries of the other factory go before it does
}

TEST_F(ImageCacheTest, FailureIsNotCached) {
    TempSkin skin("failure");
    SkinHost temp(skin.dir);
    // A non-null value that is not metadata, so the check below proves a failed call writes null.
    ImageMetadata* out = reinterpret_cast<ImageMetadata*>(&temp); // must be overwritten
    EXPECT_FALSE(cache().GetImage(&temp, &drawing.graphics, "later.png", &out));
    EXPECT_EQ(out, nullptr);
    // A file that loadImage cannot read still fails and adds no entry.
    skin.write("later.png", "not a picture");
    EXPECT_FALSE(cache().GetImage(&temp, &drawing.graphics, "later.png", &out));
    EXPECT_EQ(cache().entryCount(), 0u);
    std::filesystem::remove(skin.dir / "later.png");
    // The real picture takes the name; since the failures left nothing cached, this call loads it.
    skin.copy("knob.png", "later.png");
    EXPECT_TRUE(cache().GetImage(&temp, &drawing.graphics, "later.png", &out));
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(drawing.count("loadImage("), 2); // the unreadable file was tried, then the picture
    EXPECT_EQ(cache().entryCount(), 1u);
}

TEST_F(ImageCacheTest, MissingHostsOrNameGiveNothing) {
    ImageMetadata* out = nullptr;
    EXPECT_FALSE(cache().GetImage(nullptr, &drawing.graphics, "knob.png", &out));
    EXPECT_FALSE(cache().GetImage(&host, nullptr, "knob.png", &out));
    EXPECT_FALSE(cache().GetImage(&host, &drawing.graphics, nullptr, &out));
    wh_host::GraphicsHost noFactory(nullptr);
    EXPECT_FALSE(cache().GetImage(&host, noFactory.seat().get(), "knob.png", &out));
    // out stays null across every refused call, and no entry is made.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cache().entryCount(), 0u);
}

TEST_F(ImageCacheTest, ClientsCountedLastOneEmpties) {
    const wh::int32 before = drawing.factory->referenceCount();
    // A second client, so one removal keeps the entry.
    cache().AddClient();
    ASSERT_TRUE(get(drawing, "knob.png"));
    // The entry holds the factory, so no other factory can take its place.
    EXPECT_EQ(drawing.factory->referenceCount(), before + 1);
    cache().RemoveClient();
    EXPECT_EQ(cache().entryCount(), 1u);
    cache().RemoveClient();
    EXPECT_EQ(cache().entryCount(), 0u);
    // The last removal drops the entry and returns the factory reference it held.
    EXPECT_EQ(drawing.factory->referenceCount(), before);
    cache().AddClient();
    ASSERT_TRUE(get(drawing, "knob.png"));
    // Loaded again after the emptying, so a second loadImage is recorded.
    EXPECT_EQ(drawing.count("loadImage("), 2);
}

TEST_F(ImageCacheTest, ColourKeyClearsKeyPixels) {
    const WhDrawing::Bitmap knob = get(drawing, "knob.png");
    ASSERT_TRUE(knob);
    // knob.png: magenta at (0,0), (2,0) and (3,1); the key pixel is (0,0).
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Pixels with the colour found at the key pixel become zero in all four bytes, and
            // every other pixel keeps alpha 255.
            const bool key = (x == 0 && y == 0) || (x == 2 && y == 0) || (x == 3 && y == 1);
            const std::uint32_t v = pixelAt(knob, x, y);
            EXPECT_EQ(v >> 24, key ? 0u : 255u) << x << "," << y;
            if (key) {
                EXPECT_EQ(v, 0u) << "a keyed pixel adds no colour: " << x << "," << y;
            }
        }
}

// button.bmp holds (200, 100 + 10x, 50y) and its mask greys 0, 64, 128, 255
// by column in the top two rows and 255 in the bottom one.
TEST_F(ImageCacheTest, MaskCompanionComposited) {
    const WhDrawing::Bitmap button = get(drawing, "button.bmp");
    ASSERT_TRUE(button);
    // Only a BMP looks for a _mask.bmp companion, and this one is resolved once.
    EXPECT_EQ(host.resolvedCount("button_mask.bmp|Image"), 1);
    const std::uint32_t greys[4] = {0, 64, 128, 255};
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Alpha is 255 minus the mask grey, so white in the mask clears a pixel, and colours
            // are premultiplied with rounding. At (1, 0), grey 64 gives alpha 191, and green 110
            // becomes 110 × 191 / 255 ≈ 82.4, so 82.
            const std::uint32_t a = 255 - (y < 2 ? greys[x] : 255);
            auto pre = [a](std::uint32_t c) {
                return static_cast<std::uint32_t>(std::floor(c * a / 255.0 + 0.5));
            };
            const std::uint32_t want =
                a << 24 | pre(200) << 16 | pre(100 + 10 * x) << 8 | pre(50 * y);
            EXPECT_EQ(pixelAt(button, x, y), want) << x << "," << y << std::hex;
        }
    ImageMetadata* meta = nullptr;
    get(drawing, "button.bmp", &meta);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->type, 2);
    EXPECT_EQ(meta->responseMode, 5);
}

TEST(ImageCacheNames, WithoutExtension) {
    struct Case {
        const char* name;
        const char* stem;
    } cases[] = {
        {"knob.png", "knob"},
        {"skins/my.knob/img", "skins/my.knob/img"},
        {"skins\\my.knob\\img", "skins\\my.knob\\img"},
        {"dir.v2/file.bmp", "dir.v2/file"},
        {"a.b.c", "a.b"},
        {"plain", "plain"},
        {".hidden", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(wh_skin::withoutExtension(c.name), c.stem) << c.name;
}

TEST_F(ImageCacheTest, CustomImages) {
    Drawing other;
    WhDrawing::Bitmap made;
    const std::string path = (skin_test::skinFolder() / "lonely.bmp").string();
    // Two separate loads of one file, both to be registered under the same name.
    ASSERT_EQ(drawing.factory->loadImage(path.c_str(), made.put()), wh::MP_OK);
    WhDrawing::Bitmap second;
    ASSERT_EQ(drawing.factory->loadImage(path.c_str(), second.put()), wh::MP_OK);

    cache().RegisterCustomImage("custom:1", made);
    cache().RegisterCustomImage("custom:1", second); // no duplicate check: the first wins
    // The bitmap's own factory keys it: the Cairo one behind the recorder.
    WhDrawing_API::IMpFactory* own = made.GetFactoryPointer();
    // A lookup needs both the bitmap's factory and the name; another factory, a null factory or a
    // null name finds nothing.
    EXPECT_EQ(cache().GetCustomImage(own, "custom:1").get(), made.get());
    EXPECT_FALSE(cache().GetCustomImage(own, "custom:2"));
    EXPECT_FALSE(cache().GetCustomImage(other.cairo, "custom:1"));
    EXPECT_FALSE(cache().GetCustomImage(nullptr, "custom:1"));
    EXPECT_FALSE(cache().GetCustomImage(own, nullptr));
    cache().RegisterCustomImage(nullptr, made);
    cache().RegisterCustomImage("empty", WhDrawing::Bitmap());
    // The null name and the empty bitmap were not registered, so the count is the two custom:1
    // registrations.
    EXPECT_EQ(cache().entryCount(), 2u);
}

// Hostile skin files: each case builds a skin folder, asks for one image and
// checks the fallback.
struct HostileCase {
    const char* name;
    // Writes the case's files into its own folder before the lookup.
    std::function<void(const TempSkin&)> build;
    const char* image;
    std::function<void(const WhDrawing::Bitmap&, const ImageMetadata*)> check;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class HostileImageSkins : public ImageCacheTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileImageSkins, FallBack) {
    const HostileCase& c = GetParam();
    TempSkin skin(c.name);
    c.build(skin);
    SkinHost temp(skin.dir);
    ImageMetadata* meta = nullptr;
    const WhDrawing::Bitmap bitmap = cache().GetImage(&temp, &drawing.graphics, c.image, &meta);
    c.check(bitmap, meta);
    // An entry exists exactly when a bitmap came back, so failures leave nothing cached.
    EXPECT_EQ(cache().entryCount(), bitmap ? 1u : 0u);
    // Every companion file opened during the lookup must be closed again.
    EXPECT_EQ(temp.liveFiles, 0);
}

// A failed lookup returns an empty bitmap and null metadata.
void nothing(const WhDrawing::Bitmap& b, const ImageMetadata* m) {
    EXPECT_FALSE(b);
    EXPECT_EQ(m, nullptr);
}

// Loaded as it is, with default metadata and its size.
std::function<void(const WhDrawing::Bitmap&, const ImageMetadata*)> asLoaded(std::uint32_t w,
                                                                             std::uint32_t h,
                                                                             std::uint32_t pixel) {
    // Checks the default metadata values (type 1, frame width 10, transparentPixelX -1), the
    // picture's own size and every pixel equal to pixel.
    return [=](const WhDrawing::Bitmap& b, const ImageMetadata* m) {
        ASSERT_TRUE(b);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->imageWidth, w);
        EXPECT_EQ(m->imageHeight, h);
        EXPECT_EQ(m->type, 1);
        EXPECT_EQ(m->frameWidth, 10);
        EXPECT_EQ(m->transparentPixelX, -1);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(pixelAt(b, x, y), pixel) << x << "," << y;
    };
}

// A fixed 14-byte prefix, built with an explicit length so its zero bytes are kept; TruncatedBmp
// adds one byte after it, so the file ends long before any pixel data.
const std::string kBmpHead = std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0", 14);

INSTANTIATE_TEST_SUITE_P(
    Files, HostileImageSkins,
    testing::Values(
        HostileCase{"EmptyImage", [](const TempSkin& s) { s.write("e.png", ""); }, "e.png",
                    nothing},
        HostileCase{"TruncatedPng",
                    [](const TempSkin& s) {
                        // The first half of the real knob.png, so the file starts like a PNG but
                        // ends early.
                        std::ifstream in(skin_test::skinFolder() / "knob.png", std::ios::binary);
                        std::string bytes((std::istreambuf_iterator<char>(in)), {});
                        s.write("t.png", bytes.substr(0, bytes.size() / 2));
                    },
                    "t.png", nothing},
        HostileCase{"TruncatedBmp", [](const TempSkin& s) { s.write("t.bmp", kBmpHead + "\x28"); },
                    "t.bmp", nothing},
        HostileCase{"BinaryImage",
                    [](const TempSkin& s) { s.write("b.bmp", std::string("\0\xff\x13\x80", 4)); },
                    "b.bmp", nothing},
        HostileCase{"ImageIsFolder",
                    [](const TempSkin& s) { std::filesystem::create_directory(s.dir / "d.png"); },
                    "d.png", nothing},
        HostileCase{"AbsentCompanions", [](const TempSkin& s) { s.copy("lonely.bmp", "l.bmp"); },
                    "l.bmp", asLoaded(2, 2, 0xFF010203)},
        HostileCase{"MaskNotAPicture",
                    [](const TempSkin& s) {
                        // A mask that is not a picture is skipped, and the BMP loads as if it had
                        // none.
                        s.copy("lonely.bmp", "l.bmp");
                        s.write("l_mask.bmp", "BM garbage");
                    },
                    "l.bmp", asLoaded(2, 2, 0xFF010203)},
        HostileCase{"EmptyMetadata",
                    [](const TempSkin& s) {
                        // An empty, binary, truncated or oversized metadata file leaves the
                        // default metadata, as the following cases check.
                        s.copy("lonely.bmp", "l.bmp");
                        s.write("l.txt", "");
                    },
                    "l.bmp", asLoaded(2, 2, 0xFF010203)},
        HostileCase{"BinaryMetadata",
                    [](const TempSkin& s) {
                        s.copy("lonely.bmp", "l.bmp");
                        // The explicit length keeps the embedded zero bytes; the text still gives
                        // only defaults.
                        s.write("l.txt", std::string("\xff\xfe\0type\0button\x80\r\r\n\x01", 20));
                    },
                    "l.bmp", asLoaded(2, 2, 0xFF010203)},
        HostileCase{"TruncatedMetadata",
                    [](const TempSkin& s) {
                        s.copy("lonely.bmp", "l.bmp");
                        // A frame_size with a single number changes nothing.
                        s.write("l.txt", "frame_size 4");
                    },
                    "l.bmp", asLoaded(2, 2, 0xFF010203)},
        HostileCase{"HugeMetadata",
                    [](const TempSkin& s) {
                        // Over 1 << 20 bytes of repeated lines: the file is not applied, and the
                        // default metadata remains.
                        s.copy("lonely.bmp", "l.bmp");
                        std::string text;
                        while (text.size() <= (1u << 20)) text += "frame_size 3 3\n";
                        s.write("l.txt", text);
                    },
                    "l.bmp", asLoaded(2, 2, 0xFF010203)},
        HostileCase{"KeyPixelOutside",
                    [](const TempSkin& s) {
                        s.copy("lonely.bmp", "l.bmp");
                        // A key pixel at (2, 0) lies outside the 2 by 2 picture: it is recorded in
                        // the metadata but clears nothing.
                        s.write("l.txt", "transparent_pixel 2 0\n");
                    },
                    "l.bmp",
                    [](const WhDrawing::Bitmap& b, const ImageMetadata* m) {
                        ASSERT_TRUE(b);
                        EXPECT_EQ(m->transparentPixelX, 2);
                        for (std::uint32_t y = 0; y < 2; ++y)
                            for (std::uint32_t x = 0; x < 2; ++x)
                                EXPECT_EQ(pixelAt(b, x, y), 0xFF010203u);
                    }},
        // wide.bmp is 6 x 2 white; wide_mask.bmp is 3 x 4, all 255 (clear).
        HostileCase{"MaskOfOtherSize",
                    [](const TempSkin& s) {
                        s.copy("wide.bmp", "w.bmp");
                        s.copy("wide_mask.bmp", "w_mask.bmp");
                    },
                    "w.bmp",
                    [](const WhDrawing::Bitmap& b, const ImageMetadata*) {
                        // The mask applies only where it overlaps: columns 0 to 2, white in the
                        // mask, become fully clear, columns 3 to 5 stay opaque white, and the
                        // mask's extra rows are ignored.
                        ASSERT_TRUE(b);
                        for (std::uint32_t y = 0; y < 2; ++y)
                            for (std::uint32_t x = 0; x < 6; ++x)
                                EXPECT_EQ(pixelAt(b, x, y), x < 3 ? 0u : 0xFFFFFFFFu)
                                    << x << "," << y;
                    }},
        // A mask beside a picture that is not a BMP is not applied.
        HostileCase{"MaskBesidePng",
                    [](const TempSkin& s) {
                        // The picture loads by its content despite the name, and stays fully
                        // opaque because the mask is left out.
                        s.copy("lonely.bmp", "p.png"); // a BMP under a PNG name
                        s.copy("wide_mask.bmp", "p_mask.bmp");
                    },
                    "p.png", asLoaded(2, 2, 0xFF010203)}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace
