// Linear gradient brushes and wide-text drawing through the device-context
// wrapper, against a scripted device context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp_drawing.h"

namespace {

using namespace WhDrawing_API;

// Fakes start with the one reference their creator hands out; release only counts down and never
// deletes, so counts can be read after the wrappers are done.
struct Counted {
    int refs = 1;
};

// Lives inside FakeContext, so it stays valid as long as the context does, whatever its count.
struct FakeStops final : IMpGradientStopCollection, Counted {
    wh::int32 queryInterface(const wh::MpGuid&, void** o) override { return *o = nullptr, -2; }
    wh::int32 addRef() override { return ++refs; }
    wh::int32 release() override { return --refs; }
    wh::int32 getFactory(IMpFactory**) override { return -2; }
};

struct FakeBrush final : IMpLinearGradientBrush, Counted {
    wh::int32 queryInterface(const wh::MpGuid&, void** o) override { return *o = nullptr, -2; }
    wh::int32 addRef() override { return ++refs; }
    wh::int32 release() override { return --refs; }
    wh::int32 getFactory(IMpFactory**) override { return -2; }
};

// Answers WH_IID_DEVICECONTEXT_MPGUI and keeps what it was given.
struct FakeContext final : IMpDeviceContext, Counted {
    // When false, createLinearGradientBrush refuses with -1.
    bool giveBrush = true;
    FakeStops stops;
    FakeBrush brush;
    std::vector<MP1_GRADIENT_STOP> givenStops;
    MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES givenGradient{};
    MP1_BRUSH_PROPERTIES givenBrush{};
    // The collection handed to createLinearGradientBrush, compared with &stops.
    IMpGradientStopCollection* givenCollection = nullptr;
    // The stops' count at the moment the brush was made, showing whether the caller still held the
    // collection then.
    int stopRefsDuringCreate = 0;
    // The UTF-8 bytes of the last drawTextUtf8 call.
    std::string text;
    int textRefsFormat = 0;

    wh::int32 queryInterface(const wh::MpGuid& iid, void** o) override {
        *o = nullptr;
        // Only the device-context id is answered; any other nulls the out pointer and answers -2.
        if (!(iid == WH_IID_DEVICECONTEXT_MPGUI)) return -2;
        *o = static_cast<IMpDeviceContext*>(this);
        // A successful query hands out a reference, so the wrapper's later release brings refs
        // back to 1.
        ++refs;
        return 0;
    }
    wh::int32 addRef() override { return ++refs; }
    wh::int32 release() override { return --refs; }
    wh::int32 getFactory(IMpFactory**) override { return -2; }
    wh::int32 createSolidColorBrush(const MP1_COLOR*, IMpSolidColorBrush**) override { return -2; }
    wh::int32 createGradientStops(const MP1_GRADIENT_STOP* s, std::uint32_t n,
                                  IMpGradientStopCollection** out) override {
        // Keeps a copy of the n stops for the checks after the call.
        givenStops.assign(s, s + n);
        // Reset to 1 on each call so every collection handed out starts with the one reference
        // given to the caller.
        stops.refs = 1;
        *out = &stops;
        return 0;
    }
    wh::int32 createLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* g,
                                        const MP1_BRUSH_PROPERTIES* b, IMpGradientStopCollection* s,
                                        IMpLinearGradientBrush** out) override {
        givenGradient = *g;
        givenBrush = *b;
        givenCollection = s;
        stopRefsDuringCreate = stops.refs;
        *out = nullptr;
        if (!giveBrush) return -1;
        brush.refs = 1;
        *out = &brush;
        return 0;
    }
    wh::int32 drawLine(MP1_POINT, MP1_POINT, IMpBrush*, float, IMpStrokeStyle*) override {
        return 0;
    }
    wh::int32 fillRectangle(const MP1_RECT*, IMpBrush*) override { return 0; }
    wh::int32 fillRoundedRectangle(const MP1_ROUNDED_RECT*, IMpBrush*) override { return 0; }
    wh::int32 fillEllipse(const MP1_ELLIPSE*, IMpBrush*) override { return 0; }
    wh::int32 drawGeometry(IMpPathGeometry*, IMpBrush*, float, IMpStrokeStyle*) override {
        return 0;
    }
    wh::int32 fillGeometry(IMpPathGeometry*, IMpBrush*, IMpBrush*) override { return 0; }
    wh::int32 drawBitmap(IMpBitmap*, const MP1_RECT*, float, wh::int32, const MP1_RECT*) override {
        return 0;
    }
    wh::int32 drawTextUtf8(const char* utf8, wh::int32 n, IMpTextFormat*, const MP1_RECT*,
                           IMpBrush*, wh::int32) override {
        // Takes exactly n bytes, not up to a terminating zero, so the test sees the length the
        // wrapper passed.
        text.assign(utf8, static_cast<size_t>(n));
        return 0;
    }
    wh::int32 setTransform(const MP1_MATRIX_3X2*) override { return 0; }
    wh::int32 getTransform(MP1_MATRIX_3X2*) override { return 0; }
    wh::int32 pushClip(const MP1_RECT*) override { return 0; }
    wh::int32 popClip() override { return 0; }
    wh::int32 beginDraw() override { return 0; }
    wh::int32 endDraw() override { return 0; }
    wh::int32 createOffscreenTarget(const MP1_SIZE*, IMpBitmapRenderTarget**) override {
        return -2;
    }
    wh::int32 getOffscreenBitmap(IMpBitmap**) override { return -2; }
};

struct GradientCase {
    // Hex colour strings for Color::FromHexString, then the gradient's two ends.
    const wchar_t* first;
    const wchar_t* second;
    WhDrawing::Point start, end;
};

// gtest calls this to print a parameter; each wide character is cast to char, which reads right
// for the ASCII strings used here, and a space follows each string.
void PrintTo(const GradientCase& c, std::ostream* os) {
    for (const wchar_t* t : {c.first, c.second}) {
        for (; *t; ++t) *os << static_cast<char>(*t);
        *os << ' ';
    }
}

class GradientBrush : public ::testing::TestWithParam<GradientCase> {};

TEST_P(GradientBrush, TwoStopsAndPlainBrushRecord) {
    const GradientCase& c = GetParam();
    // On the stack with a count of 1, which the last check expects to see again.
    FakeContext context;
    const auto first = WhDrawing::Color::FromHexString(c.first);
    const auto second = WhDrawing::Color::FromHexString(c.second);
    {
        // Queries the context for the device-context interface, so context.refs is 2 while g
        // lives.
        WhDrawing::Graphics_base g(&context);
        ASSERT_FALSE(g.isNull());
        WhDrawing::LinearGradientBrush brush =
            g.CreateLinearGradientBrush(first, second, c.start, c.end);
        ASSERT_EQ(brush.get(), &context.brush);
        EXPECT_EQ(context.brush.refs, 1); // the wrapper holds the one reference

        // The wrapper makes exactly two stops: the first colour at position 0 and the second at
        // position 1.
        ASSERT_EQ(context.givenStops.size(), 2u);
        const MP1_GRADIENT_STOP& a = context.givenStops[0];
        const MP1_GRADIENT_STOP& b = context.givenStops[1];
        EXPECT_EQ(a.position, 0.0f);
        EXPECT_EQ(b.position, 1.0f);
        EXPECT_EQ((std::vector<float>{a.color.r, a.color.g, a.color.b, a.color.a}),
                  (std::vector<float>{first.r, first.g, first.b, first.a}));
        EXPECT_EQ((std::vector<float>{b.color.r, b.color.g, b.color.b, b.color.a}),
                  (std::vector<float>{second.r, second.g, second.b, second.a}));

        EXPECT_EQ(context.givenGradient.startPoint.x, c.start.x);
        EXPECT_EQ(context.givenGradient.startPoint.y, c.start.y);
        EXPECT_EQ(context.givenGradient.endPoint.x, c.end.x);
        EXPECT_EQ(context.givenGradient.endPoint.y, c.end.y);
        const auto& m = context.givenBrush.transform;
        // Full opacity and the identity transform, whose six 3x2 entries are 1, 0, 0, 1, 0, 0.
        EXPECT_EQ(context.givenBrush.opacity, 1.0f);
        EXPECT_EQ((std::vector<float>{m._11, m._12, m._21, m._22, m._31, m._32}),
                  (std::vector<float>{1, 0, 0, 1, 0, 0}));

        // The stops were alive for the call and released right after it.
        EXPECT_EQ(context.givenCollection, &context.stops);
        EXPECT_EQ(context.stopRefsDuringCreate, 1);
        EXPECT_EQ(context.stops.refs, 0);
    }
    // Leaving the scope destroyed the brush wrapper, which released the brush, and g, which
    // returned its query reference and brought the context back to 1.
    EXPECT_EQ(context.brush.refs, 0);
    EXPECT_EQ(context.refs, 1);
}

// The last case passes an empty string and a non-hex one; the test only asks that the stops carry
// whatever FromHexString made of them.
INSTANTIATE_TEST_SUITE_P(Colours, GradientBrush,
                         ::testing::Values(GradientCase{L"FF0000", L"0000FF", {0, 0}, {100, 0}},
                                           GradientCase{L"80204080", L"00C08040", {5, 16}, {5, 84}},
                                           GradientCase{L"", L"zz", {-3, 2}, {7, -9}}));

TEST(GradientBrushRefused, LeavesTheWrapperEmptyAndReleasesTheStops) {
    FakeContext context;
    // The context now refuses the brush after the stops have been made.
    context.giveBrush = false;
    WhDrawing::Graphics_base g(&context);
    auto brush =
        g.CreateLinearGradientBrush(WhDrawing::Color(), WhDrawing::Color(), {0, 0}, {1, 1});
    EXPECT_TRUE(brush.isNull());
    // The stops are released even though no brush took them.
    EXPECT_EQ(context.stops.refs, 0);
}

TEST(WideText, ReachesTheHostAsUtf8WithReplacements) {
    struct Case {
        std::wstring text;
        std::string utf8;
    };
    const Case cases[] = {
        {L"Probe", "Probe"},
        {L"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
        {L"", ""},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xef\xbf\xbdx"}, // lone surrogate
    };
    for (const Case& c : cases) {
        // A fresh context per case, so the text of one case cannot carry into the next.
        FakeContext context;
        WhDrawing::Graphics_base g(&context);
        // A default format, rectangle and brush are enough, since the fake ignores all but the
        // text.
        g.DrawTextW(c.text, WhDrawing::TextFormat_readonly(), WhDrawing::Rect(0, 0, 10, 10),
                    WhDrawing::Brush());
        EXPECT_EQ(context.text, c.utf8);
    }
}

TEST(DeviceContextWrapper, EmptyForAContextWithoutTheDrawingInterface) {
    struct Bare final : wh::IMpUnknown {
        wh::int32 queryInterface(const wh::MpGuid&, void** o) override { return *o = nullptr, -2; }
        wh::int32 addRef() override { return 2; }
        wh::int32 release() override { return 1; }
    } bare;
    // The bare object answers no id, so the wrapper keeps no context and isNull is true.
    WhDrawing::Graphics_base g(&bare);
    EXPECT_TRUE(g.isNull());
    // Every operation on an empty wrapper is a no-op, not a crash.
    EXPECT_TRUE(g.CreateSolidColorBrush(WhDrawing::Color()).isNull());
    g.FillRectangle(WhDrawing::Rect(0, 0, 1, 1), WhDrawing::Brush());
    // Even the factory of an empty wrapper answers with an empty text format.
    EXPECT_TRUE(g.GetFactory().CreateTextFormat2(12, {"Arial"}).isNull());
}

} // namespace
