// Text formats with a fallback list of families, against a scripted factory.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mp_drawing.h"

namespace {

using namespace WhDrawing_API;
using WhDrawing::Factory;

// Scripted metrics a FakeFormat reports; ascent plus descent is the body height, capHeight the cap
// height, both taken at the probe size 32.
struct Metrics {
    float ascent, descent, capHeight;
};

// A reference-counted format that records the family and size it was made with and every
// line-spacing call. On its last release it removes itself from its factory's alive list and
// deletes itself, so an empty list after a test shows that every format was released.
struct FakeFormat final : IMpTextFormat {
    std::string family;
    float size;
    Metrics metrics;
    // Each setLineSpacing call as (spacing, baseline) in call order; the parameterised test
    // expects exactly one, (-512, 0).
    std::vector<std::pair<float, float>> spacings;
    int refs = 1;
    // Points at the creating factory's list, which must outlive the format.
    std::vector<FakeFormat*>* alive;

    // Offers no interface: null output and -2.
    wh::int32 queryInterface(const wh::MpGuid&, void** o) override {
        *o = nullptr;
        return -2;
    }
    wh::int32 addRef() override { return ++refs; }
    wh::int32 release() override {
        const int n = --refs;
        if (n == 0) std::erase(*alive, this), delete this;
        return n;
    }
    wh::int32 setTextAlignment(wh::int32) override { return 0; }
    wh::int32 setParagraphAlignment(wh::int32) override { return 0; }
    wh::int32 setWordWrapping(wh::int32) override { return 0; }
    wh::int32 getTextExtent(const char*, wh::int32, MP1_SIZE*) override { return 0; }
    // Fields other than the three scripted ones are left zero.
    wh::int32 getFontMetrics(MP1_FONT_METRICS* m) override {
        *m = MP1_FONT_METRICS{};
        m->ascent = metrics.ascent;
        m->descent = metrics.descent;
        m->capHeight = metrics.capHeight;
        return 0;
    }
    wh::int32 setLineSpacing(float s, float b) override {
        spacings.emplace_back(s, b);
        return 0;
    }
};

// A drawing factory that lists given families (or has no second form), gives
// each family its metrics at size 32, and refuses formats when told to.
struct FakeFactory final : IMpFactory2 {
    std::optional<std::vector<std::string>> families; // none: no WH_IID_FACTORY2_MPGUI
    std::map<std::string, Metrics> metrics;           // others: ascent 30, descent 10, cap 20
    std::set<std::string> refuseAll;                  // no format at any size
    std::set<std::string> refuseSized;                // no format but the size-32 one
    // When set, queryInterface offers the second form even without a family list, and
    // getFontFamilyName answers every index, so the list has no end.
    bool endlessFamilies = false;
    // Every createTextFormat request as (family, size) in order, refused ones included.
    std::vector<std::pair<std::string, float>> created;
    std::vector<FakeFormat*> alive;
    // Starts at 1 for the test's own reference; release never deletes because the factory lives on
    // the stack, and the tests expect it back at 1.
    int refs = 1;

    wh::int32 queryInterface(const wh::MpGuid& iid, void** o) override {
        *o = nullptr;
        // A successful query adds a reference that whoever asked must release.
        if (iid == WH_IID_FACTORY2_MPGUI && (families || endlessFamilies)) {
            *o = static_cast<IMpFactory2*>(this);
            ++refs;
            return 0;
        }
        return -2;
    }
    wh::int32 addRef() override { return ++refs; }
    wh::int32 release() override { return --refs; }
    wh::int32 createPathGeometry(IMpPathGeometry**) override { return -2; }
    wh::int32 createTextFormat(const char* family, void*, wh::int32, wh::int32, wh::int32,
                               float size, const char*, IMpTextFormat** out) override {
        *out = nullptr;
        created.emplace_back(family, size);
        // The request is recorded before the refusal check, so refused attempts still show in
        // created. With refuseSized {"DejaVu Sans"}, a request at 32 succeeds while one at 9.6
        // returns -1.
        if (refuseAll.count(family) || (size != 32.0f && refuseSized.count(family))) return -1;
        auto* f = new FakeFormat;
        f->family = family;
        f->size = size;
        auto m = metrics.find(family);
        // The default body height 30 + 10 = 40 at size 32 scales the size by 32/40 = 0.8, so a
        // height of 12 asks for 9.6.
        f->metrics = m == metrics.end() ? Metrics{30, 10, 20} : m->second;
        f->alive = &alive;
        alive.push_back(f);
        *out = f;
        return 0;
    }
    wh::int32 loadImage(const char*, IMpBitmap**) override { return -2; }
    wh::int32 createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES*, const float*, wh::int32,
                                IMpStrokeStyle**) override {
        return -2;
    }
    wh::int32 getFontFamilyName(wh::int32 index, wh::IString* name) override {
        if (endlessFamilies) {
            const std::string n = "Family " + std::to_string(index % 7);
            name->setData(n.data(), static_cast<wh::int32>(n.size()));
            return 0;
        }
        // Reached only with a family list present, since the second form is offered only then or
        // with endlessFamilies; an index past the end returns 1 and leaves name untouched.
        if (index < 0 || static_cast<size_t>(index) >= families->size()) return 1;
        const std::string& n = (*families)[static_cast<size_t>(index)];
        name->setData(n.data(), static_cast<wh::int32>(n.size()));
        return 0;
    }
};

// One row: the installed list (none: no second form), per-family metrics, refusals, the requested
// stack, the target height and whether it is a cap height, then the expected family and size.
struct FallbackCase {
    const char* what;
    std::optional<std::vector<std::string>> installed;
    std::map<std::string, Metrics> metrics;
    std::set<std::string> refuseAll, refuseSized;
    std::vector<std::string> stack;
    float height;
    bool capHeight;
    const char* family; // null: no format
    float size;
};

const std::vector<std::string> kInstalled{"DejaVu Sans", "Liberation Sans", "Liberation Serif"};

// Expected sizes are height × 32 / measured height: 12 × 32 / 40 = 9.6, 20 × 32 / (28 + 12) = 16,
// and for cap height 10 × 32 / 20 = 16.
const FallbackCase kCases[] = {
    {"a stack of missing families falls back to Arial",
     kInstalled,
     {},
     {},
     {},
     {"No Such Font"},
     12,
     false,
     "Arial",
     9.6f},
    {"the first installed family of the stack wins",
     kInstalled,
     {},
     {},
     {},
     {"Missing", "Liberation Serif", "DejaVu Sans"},
     12,
     false,
     "Liberation Serif",
     9.6f},
    {"body height: ascent + descent of 40 at size 32 scales by 0.8",
     kInstalled,
     {{"DejaVu Sans", {28, 12, 20}}},
     {},
     {},
     {"DejaVu Sans"},
     20,
     false,
     "DejaVu Sans",
     16.0f},
    {"cap height: a cap of 20 at size 32 scales by 1.6",
     kInstalled,
     {{"DejaVu Sans", {28, 12, 20}}},
     {},
     {},
     {"DejaVu Sans"},
     10,
     true,
     "DejaVu Sans",
     16.0f},
    {"zero metrics take the height as the size",
     kInstalled,
     {{"DejaVu Sans", {0, 0, 0}}},
     {},
     {},
     {"DejaVu Sans"},
     14,
     false,
     "DejaVu Sans",
     14.0f},
    {"zero cap height takes the height as the size",
     kInstalled,
     {{"DejaVu Sans", {30, 10, 0}}},
     {},
     {},
     {"DejaVu Sans"},
     14,
     true,
     "DejaVu Sans",
     14.0f},
    {"negative metrics take the height as the size",
     kInstalled,
     {{"DejaVu Sans", {-30, 10, -5}}},
     {},
     {},
     {"DejaVu Sans"},
     14,
     false,
     "DejaVu Sans",
     14.0f},
    {"without a family list the first name of the stack is taken",
     std::nullopt,
     {},
     {},
     {},
     {"Whatever", "DejaVu Sans"},
     12,
     false,
     "Whatever",
     9.6f},
    {"without a family list an empty stack gets Arial",
     std::nullopt,
     {},
     {},
     {},
     {},
     12,
     false,
     "Arial",
     9.6f},
    {"a family that cannot be measured is passed over",
     kInstalled,
     {},
     {"DejaVu Sans"},
     {},
     {"DejaVu Sans", "Liberation Sans"},
     12,
     false,
     "Liberation Sans",
     9.6f},
    {"a refused format ends the search with no format",
     kInstalled,
     {},
     {},
     {"DejaVu Sans"},
     {"DejaVu Sans", "Liberation Sans"},
     12,
     false,
     nullptr,
     0},
    {"nothing measurable at all gives no format",
     kInstalled,
     {},
     {"DejaVu Sans", "Arial"},
     {},
     {"DejaVu Sans"},
     12,
     false,
     nullptr,
     0},
};

// Lets gtest show a case by its description.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.what; }

class TextFormatFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(TextFormatFallback, PicksFamilyAndSize) {
    const FallbackCase& c = GetParam();
    FakeFactory host;
    host.families = c.installed;
    host.metrics = c.metrics;
    host.refuseAll = c.refuseAll;
    host.refuseSized = c.refuseSized;
    {
        // The extra reference is for the wrapper; refs must be back at 1 once the scope ends.
        host.addRef();
        Factory factory(&host);
        WhDrawing::TextFormat format = factory.CreateTextFormat2(
            c.height, Factory::FontStack(c.stack), WhDrawing::FontWeight::Bold,
            WhDrawing::FontStyle::Italic, WhDrawing::FontStretch::Normal, c.capHeight);
        if (!c.family) {
            EXPECT_TRUE(format.isNull()) << c.what;
            // No name after the refused one was tried.
            for (const auto& made : host.created)
                EXPECT_NE(made.first, "Liberation Sans") << c.what;
        } else {
            ASSERT_FALSE(format.isNull()) << c.what;
            // Sound because the host makes only FakeFormat objects.
            auto* made = static_cast<FakeFormat*>(format.get());
            EXPECT_EQ(made->family, c.family) << c.what;
            EXPECT_FLOAT_EQ(made->size, c.size) << c.what;
            ASSERT_EQ(made->spacings.size(), 1u) << c.what;
            EXPECT_EQ(made->spacings[0], std::make_pair(-512.0f, 0.0f)) << c.what;
        }
    }
    // Every format the wrapper made or measured with has been released.
    EXPECT_TRUE(host.alive.empty()) << c.what;
    EXPECT_EQ(host.refs, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Stacks, TextFormatFallback, ::testing::ValuesIn(kCases));

// The first call measures at size 32 and then creates at 9.6; the second reuses that measurement
// and creates only at 24 × 0.8 = 19.2.
TEST(TextFormatFallbackReuse, MeasuresAFamilyOncePerFactory) {
    FakeFactory host;
    host.families = kInstalled;
    host.addRef();
    Factory factory(&host);
    const std::vector<std::string> stack{"Liberation Sans"};
    auto first = factory.CreateTextFormat2(12, Factory::FontStack(stack));
    auto second = factory.CreateTextFormat2(24, Factory::FontStack(stack));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    const std::vector<std::pair<std::string, float>> expected{
        {"Liberation Sans", 32.0f}, {"Liberation Sans", 9.6f}, {"Liberation Sans", 19.2f}};
    EXPECT_EQ(host.created, expected);
}

// The family list never signals its end, so this passes only if enumeration stops on its own;
// "Family 3" is found at index 3.
TEST(TextFormatFallbackReuse, EndlessFamilyListIsCut) {
    FakeFactory host;
    host.endlessFamilies = true;
    host.addRef();
    Factory factory(&host);
    auto format = factory.CreateTextFormat2(12, Factory::FontStack{"Family 3"});
    ASSERT_FALSE(format.isNull());
    EXPECT_EQ(static_cast<FakeFormat*>(format.get())->family, "Family 3");
}

} // namespace
