/*
 * Checks FontCache, the single shared store of text formats built from skin font entries.
 * GetTextFormat looks a style up in the host's global.txt, reads that file once per path and keeps
 * the parsed skin for the cache's life. It makes one format per factory, category and path, and
 * hands back the entry's metadata. Formats live only while clients are counted, failures are tried
 * again rather than cached, and broken or oversized skin texts fall back to defaults. Custom
 * formats copy an existing entry under a new name and adjust it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "font_cache.h"
#include "skin_host_fakes.h"

namespace {

using skin_test::Drawing;
using skin_test::SkinHost;
using skin_test::TempSkin;

// Reads back the alignment the cache gave a format; the cast relies on the fake drawing making
// Cairo text formats.
wh::int32 alignment(const WhDrawing::TextFormat_readonly& format) {
    return static_cast<wh_host::CairoTextFormat*>(format.get())->textAlignment();
}

// The cache is one per module file and keeps the skins it read for its
// whole life; every test starts and ends without text formats or clients.
class FontCacheTest : public testing::Test {
protected:
    // The cache outlives each test, so SetUp refuses to start if an earlier test left clients or
    // formats behind, then registers one client for this test.
    void SetUp() override {
        ASSERT_EQ(cache().clientCount(), 0);
        ASSERT_EQ(cache().formatCount(), 0u);
        cache().AddClient();
    }
    // Removing every client must drop every format and leave no metadata file open; skins are not
    // checked because they stay.
    void TearDown() override {
        while (cache().clientCount() > 0) cache().RemoveClient();
        EXPECT_EQ(cache().formatCount(), 0u);
        EXPECT_EQ(host.liveFiles, 0) << "a metadata file was not released";
    }
    static FontCache& cache() { return FontCache::instance(); }
    WhDrawing::TextFormat_readonly get(Drawing& d, const std::string& style,
                                       FontMetadata** out = nullptr) {
        return cache().GetTextFormat(&host, &d.graphics, style, out);
    }
    std::string globalPath() const { return (skin_test::skinFolder() / "global.txt").string(); }

    SkinHost host{skin_test::skinFolder()};
    Drawing drawing;
};

TEST_F(FontCacheTest, SameStyleSharedSkinReadOnce) {
    FontMetadata* first = nullptr;
    FontMetadata* second = nullptr;
    // Two spellings of one style: the lookup ignores case and the entry keeps its category
    // lowercased, so both calls share one format and one metadata pointer, and "legacy" makes the
    // second creation.
    const auto a = get(drawing, "Small_Text", &first);
    const auto b = get(drawing, "small_text", &second);
    get(drawing, "legacy");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->category, "small_text");
    EXPECT_EQ(drawing.count("createTextFormat("), 2);
    // The skins stay for the life of the cache, so an earlier test may have read it.
    EXPECT_LE(host.opens[globalPath()], 1);
}

TEST_F(FontCacheTest, SkinReadOncePerPath) {
    // A fresh skin folder of its own, so its read count starts at zero whatever earlier tests
    // cached.
    TempSkin skin("read_once");
    skin.write("global.txt", "FONT_CATEGORY a\nFONT_CATEGORY b\n");
    SkinHost temp(skin.dir);
    const std::size_t skins = cache().skinCount();
    // Four lookups, one of them ("c") missing from the file and served by the default entry, all
    // come from one read: a single path opened once.
    for (const char* style : {"a", "b", "a", "c"})
        EXPECT_TRUE(cache().GetTextFormat(&temp, &drawing.graphics, style)) << style;
    EXPECT_EQ(temp.opens.size(), 1u);
    EXPECT_EQ(temp.opens.begin()->second, 1);
    EXPECT_EQ(cache().skinCount(), skins + 1);
    // Without a path, getSkin uses the host's global.txt, so both forms give the same skin object,
    // holding the two categories written.
    EXPECT_EQ(cache().getSkin(&temp), cache().getSkin(&temp, (skin.dir / "global.txt").string()));
    EXPECT_EQ(cache().getSkin(&temp)->entries().size(), 2u);
}

TEST_F(FontCacheTest, AnotherFactoryMakesItsOwn) {
    Drawing other;
    const auto a = get(drawing, "small_text");
    // The key includes the factory, so the same style through a second Drawing makes a separate
    // format with that Drawing's factory.
    const auto b = cache().GetTextFormat(&host, &other.graphics, "small_text");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(other.count("createTextFormat("), 1);
    // TearDown runs only after other has gone out of scope at the end of the body, so its formats
    // must be dropped here.
    cache().RemoveClient(); // formats of the other factory go before it does
}

// One style's expected format creations, alignment and colour, as the shared skin folder gives
// them.
struct StyleCase {
    const char* style;
    std::vector<std::string> calls; // format creations, in order
    wh::int32 alignment;
    std::uint32_t colour;
};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << '"' << c.style << '"'; }

class FontCacheStyles : public FontCacheTest, public testing::WithParamInterface<StyleCase> {};

// The skin folder's global.txt: Small_Text (legacy, no family, size 11),
// list_item ("Liberation Sans" then Arial, 14, bold, centred, not legacy),
// Legacy (Arial 24, italic).
TEST_P(FontCacheStyles, FormatMadeFromTheEntry) {
    const StyleCase& c = GetParam();
    FontMetadata* meta = nullptr;
    const auto format = get(drawing, c.style, &meta);
    ASSERT_TRUE(format) << c.style;
    std::vector<std::string> made;
    // Keeps only the calls that begin with the createTextFormat prefix; rfind from position zero
    // serves as a starts-with test.
    for (const std::string& call : *drawing.calls)
        if (call.rfind("createTextFormat(", 0) == 0) made.push_back(call);
    EXPECT_EQ(made, c.calls);
    EXPECT_EQ(alignment(format), c.alignment);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->color, c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Skin, FontCacheStyles,
    testing::Values(
        StyleCase{"small_text", {"createTextFormat(\"Verdana\",400,0,5,11)"}, 0, 0xFFFFFFFF},
        StyleCase{"Legacy", {"createTextFormat(\"Arial\",400,2,5,24)"}, 0, 0xFFFFFFFF},
        // No entry: the default entry, Arial 12 black.
        StyleCase{"unknown", {"createTextFormat(\"Arial\",400,0,5,12)"}, 0, 0xFF000000},
        StyleCase{"", {"createTextFormat(\"Arial\",400,0,5,12)"}, 0, 0xFF000000}),
    [](const testing::TestParamInfo<StyleCase>& info) {
        // gtest case names may not be empty, so the empty style is named Empty.
        const std::string s = info.param.style;
        return s.empty() ? std::string("Empty") : s;
    });

// A current (not legacy) style goes through the family fallback: it measures
// its first installed family at 32 and sizes the format to the body height.
TEST_F(FontCacheTest, CurrentStyleUsesTheFallbackList) {
    FontMetadata* meta = nullptr;
    const auto format = get(drawing, "list_item", &meta);
    ASSERT_TRUE(format);
    ASSERT_NE(meta, nullptr);
    EXPECT_FALSE(meta->legacy);
    // A centred entry gives alignment 2, where a right-aligned one gives 1 in CustomFormats.
    EXPECT_EQ(alignment(format), 2);
    // Two creations in order: first the measuring one at 32, then the final one with the same
    // family and weight but another size; 700 is the weight the bold entry gives.
    ASSERT_EQ(drawing.count("createTextFormat("), 2);
    EXPECT_EQ((*drawing.calls)[0], "createTextFormat(\"Liberation Sans\",700,0,5,32)");
    EXPECT_EQ((*drawing.calls)[1].rfind("createTextFormat(\"Liberation Sans\",700,0,5,", 0), 0u);
    EXPECT_NE((*drawing.calls)[1], (*drawing.calls)[0]);
    EXPECT_EQ(meta->color, 0xFFFF0000u);
}

TEST_F(FontCacheTest, ClientsCountedSkinStays) {
    const wh::int32 before = drawing.factory->referenceCount();
    // A second client, so removing one below still leaves the cache counted.
    cache().AddClient();
    const auto* first = get(drawing, "legacy").get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(drawing.factory->referenceCount(), before + 1); // held by the entry
    cache().RemoveClient();
    EXPECT_EQ(cache().formatCount(), 1u);
    cache().RemoveClient();
    EXPECT_EQ(cache().formatCount(), 0u);
    // Dropping the formats with the last client gives back the factory reference the entry held.
    EXPECT_EQ(drawing.factory->referenceCount(), before);
    // The skins read so far stay after the formats go; at least the shared skin read by this test
    // is among them.
    const std::size_t skins = cache().skinCount();
    EXPECT_GE(skins, 1u);

    cache().AddClient();
    // Taken before asking again, so the check below shows the kept skin was reused.
    const int opened = host.opens[globalPath()];
    EXPECT_TRUE(get(drawing, "legacy"));
    EXPECT_EQ(drawing.count("createTextFormat("), 2); // made anew
    EXPECT_EQ(host.opens[globalPath()], opened);      // the skin is not read again
    EXPECT_EQ(cache().skinCount(), skins);
}

TEST_F(FontCacheTest, FailureIsNotCached) {
    TempSkin skin("font_failure");
    // A size of 0 makes the format creation for this category fail.
    skin.write("global.txt", "FONT_CATEGORY zero\nfont-size 0\n");
    SkinHost temp(skin.dir);
    FontMetadata* out = nullptr;
    EXPECT_FALSE(cache().GetTextFormat(&temp, &drawing.graphics, "zero", &out));
    // On failure no metadata is handed back.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cache().formatCount(), 0u);
    EXPECT_FALSE(cache().GetTextFormat(&temp, &drawing.graphics, "zero", &out));
    EXPECT_EQ(drawing.count("createTextFormat("), 2); // tried again
    // A null graphics host or a null host also gives no format.
    EXPECT_FALSE(cache().GetTextFormat(&temp, nullptr, "zero", &out));
    EXPECT_FALSE(cache().GetTextFormat(nullptr, &drawing.graphics, "zero", &out));
}

// Hostile global texts: each falls back to what its readable part gives.
struct HostileCase {
    const char* name;
    std::string text; // written as global.txt; null name: no file
    // When false, no global.txt is written, so the skin folder has no font file at all.
    bool file;
    const char* style;
    const char* expectedFormat;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class HostileFontSkins : public FontCacheTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFontSkins, FallBack) {
    const HostileCase& c = GetParam();
    TempSkin skin(std::string("font_") + c.name);
    if (c.file) skin.write("global.txt", c.text);
    SkinHost temp(skin.dir);
    // Every case must still yield a format, made by exactly one creation call, and must leave no
    // metadata file open.
    const auto format = cache().GetTextFormat(&temp, &drawing.graphics, c.style);
    ASSERT_TRUE(format);
    ASSERT_EQ(drawing.count("createTextFormat("), 1);
    EXPECT_EQ((*drawing.calls)[0], c.expectedFormat);
    EXPECT_EQ(temp.liveFiles, 0);
}

const char* kDefault = "createTextFormat(\"Arial\",400,0,5,12)";

std::string huge() {
    // Repeats one short line until the text passes 1 << 20 bytes (1,048,576); because the default
    // entry is expected, the cache ignores the whole file rather than reading its big category.
    std::string text = "FONT_CATEGORY big\nfont-size 30\n";
    while (text.size() <= (1u << 20)) text += "font-family Arial\n";
    return text;
}

// With no file, an empty one, an oversized one or binary text, the category is not found and the
// default Arial 12 is used. A last line without a newline is still read, giving Verdana at 3, and
// a cut-off key is ignored, leaving the parsed size 12. Bytes above 0x7F in values pass through,
// and a size with a stray trailing byte still reads as 9.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileFontSkins,
    testing::Values(HostileCase{"NoFile", "", false, "big", kDefault},
                    HostileCase{"Empty", "", true, "big", kDefault},
                    HostileCase{"Truncated", "FONT_CATEGORY big\nfont-size 3", true, "big",
                                "createTextFormat(\"Verdana\",400,0,5,3)"},
                    HostileCase{"CutKey", "FONT_CATEGORY big\nfont-si", true, "big",
                                "createTextFormat(\"Verdana\",400,0,5,12)"},
                    HostileCase{"Huge", huge(), true, "big", kDefault},
                    HostileCase{"Binary", std::string("\0\xff\x80\r\n\x01\x02FONT_CATEGORY", 20),
                                true, "big", kDefault},
                    HostileCase{
                        "BinaryValues",
                        std::string("FONT_CATEGORY big\nfont-family \xff\xfe\nfont-size 9\x80\n"),
                        true, "big", "createTextFormat(\"\xff\xfe\",400,0,5,9)"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(FontCacheTest, CustomFormats) {
    FontMetadata base;
    base.fontFamilies = {"Arial"};
    base.size = 20;
    base.flags = FontMetadata::Right;
    WhDrawing_API::IMpTextFormat* added =
        cache().AddCustomTextFormat(&host, &drawing.graphics, "mine", &base);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(static_cast<wh_host::CairoTextFormat*>(added)->textAlignment(), 1);

    int customised = 0;
    FontMetadata* out = nullptr;
    // An existing custom name is returned as it is: the base style and the callback go unused, and
    // out points at the "mine" entry.
    const auto again = cache().GetCustomTextFormat(
        &host, &drawing.graphics, "mine", "legacy", [&](FontMetadata*) { ++customised; }, &out);
    EXPECT_EQ(again.get(), added);
    EXPECT_EQ(customised, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->category, "mine");
    EXPECT_EQ(out->size, 20);

    // A new name: the base style's entry, renamed, then changed.
    const auto custom = cache().GetCustomTextFormat(
        &host, &drawing.graphics, "bigger", "Legacy",
        [&](FontMetadata* f) {
            ++customised;
            EXPECT_EQ(f->category, "bigger");
            EXPECT_EQ(f->size, 24);
            f->size = 40;
        },
        &out);
    ASSERT_TRUE(custom);
    EXPECT_EQ(customised, 1);
    // The copy, raised from 24 to 40 by the callback, is what the last creation used, keeping the
    // Legacy family and style.
    EXPECT_EQ(drawing.calls->back(), "createTextFormat(\"Arial\",400,2,5,40)");
    EXPECT_EQ(out->size, 40);
    // The skin's own style is untouched by the copy.
    FontMetadata* legacy = nullptr;
    get(drawing, "legacy", &legacy);
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->size, 24);
    // Without a base entry nothing is made.
    EXPECT_EQ(cache().AddCustomTextFormat(&host, &drawing.graphics, "none", nullptr), nullptr);
}

TEST(FontKey, Order) {
    // Made-up addresses that serve only as ordered keys and are never dereferenced.
    auto* low = reinterpret_cast<WhDrawing_API::IMpFactory*>(std::uintptr_t{0x1000});
    auto* high = reinterpret_cast<WhDrawing_API::IMpFactory*>(std::uintptr_t{0x2000});
    struct Case {
        // fontKey compares factory, then category, then path, comparing strings byte by byte as
        // unsigned values, as std::string does.
        fontKey a, b; // a comes first
    } cases[] = {
        {{low, "z", "z"}, {high, "a", "a"}}, // the factory first
        {{low, "a", "z"}, {low, "b", "a"}},  // then the category
        {{low, "a", "a"}, {low, "a", "b"}},  // then the path
        {{low, "ab", ""}, {low, "abc", ""}}, // a prefix comes first
        {{low, "Z", ""}, {low, "a", ""}},    // bytewise
        {{low, "a", ""}, {low, "\xe9", ""}}, // bytes above 0x7F after ASCII
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.a < c.b) << c.a.category << " / " << c.b.category;
        EXPECT_FALSE(c.b < c.a) << c.a.category << " / " << c.b.category;
    }
    const fontKey same{low, "a", "p"};
    EXPECT_FALSE(same < same);
}

} // namespace
