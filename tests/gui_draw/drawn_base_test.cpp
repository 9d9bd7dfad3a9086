// The drawn module base: layout defaults, redraw requests, graphics ids and
// the graphics host it holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cairo_drawing.h"
#include "graphics_host.h"
#include "gui_host.h"
#include "mp_sdk_gui_gfx.h"

namespace {

using WhDrawing_API::MP1_RECT;
using WhDrawing_API::MP1_SIZE;

// Re-declares the base's getGraphicsHost in a public section so the capture test can fetch the
// graphics host each module holds; final so nothing derives further.
class Drawn final : public wh_gui::MpGuiGfxBase {
public:
    using MpGuiGfxBase::getGraphicsHost;
};

struct Hosted {
    // Declared before host because members are built in declaration order, and host's initializer
    // reads factory.
    wh_host::CairoFactory* factory = new wh_host::CairoFactory;
    wh_host::GraphicsHost host{factory};
    Drawn* drawn = new Drawn;
    // The constructor drops the test's own reference to the factory once the host has been built
    // with it, then gives drawn a seat of that host; drawn keeps the one reference from new, which
    // the destructor returns.
    Hosted() {
        factory->release();
        drawn->setHost(host.seat().get());
    }
    ~Hosted() {
        // This body runs before the members are destroyed, so the module gives its seat back while
        // host still exists.
        if (drawn) drawn->release();
    }
};

// NaN and infinity for the measure and arrange cases; any comparison with the NaN is false.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// An available size and the desired size measure is expected to answer for it.
struct MeasureCase {
    float availableWidth, availableHeight, width, height;
};

TEST(DrawnLayout, MeasureAnswersTheAvailableSizeAtLeastOne) {
    // Each axis that is NaN or below 1 comes back as 1, and any other passes through: 0.5 by -3
    // gives 1 by 1, 7 by NaN gives 7 by 1, +inf stays +inf and -inf becomes 1.
    const MeasureCase cases[] = {
        {0, 0, 1, 1},       {300, 20, 300, 20}, {kNaN, 5, 1, 5},    {7, kNaN, 7, 1},
        {kNaN, kNaN, 1, 1}, {0.5f, -3, 1, 1},   {kInf, 2, kInf, 2}, {-kInf, 1, 1, 1},
    };
    Hosted h;
    for (const MeasureCase& c : cases) {
        // Preset to -9 so a measure that left the size unwritten could not pass.
        MP1_SIZE desired{-9, -9};
        EXPECT_EQ(h.drawn->measure({c.availableWidth, c.availableHeight}, &desired), 0);
        EXPECT_EQ(desired.width, c.width) << c.availableWidth << "x" << c.availableHeight;
        EXPECT_EQ(desired.height, c.height) << c.availableWidth << "x" << c.availableHeight;
    }
    // Without a place to write the size, measure answers nonzero.
    EXPECT_NE(h.drawn->measure({1, 1}, nullptr), 0);
}

TEST(DrawnLayout, ArrangeAsksForARedrawOnlyWhenTheRectangleChanges) {
    struct Step {
        MP1_RECT rect;
        size_t redrawsAfter;
    };
    const Step steps[] = {
        {{0, 0, 0, 0}, 0},                                 // the rectangle it starts with
        {{0, 0, 100, 20}, 1},    {{0, 0, 100, 20}, 1},     // same again: no redraw
        {{0, 0, 100, 21}, 2},    {{-0.0f, 0, 100, 21}, 2}, // -0 equals 0
        {{kNaN, 0, 100, 21}, 3}, {{kNaN, 0, 100, 21}, 4},  // a NaN is never equal
    };
    // The host records each redraw request, and arrange compares the new rectangle with the one it
    // keeps using float ==, so the counts run 0, 1, 1, 2, 2, 3, 4 across the steps.
    Hosted h;
    for (const Step& s : steps) {
        EXPECT_EQ(h.drawn->arrange(s.rect), 0);
        EXPECT_EQ(h.host.redraws().size(), s.redrawsAfter);
    }
    for (const auto& r : h.host.redraws()) EXPECT_FALSE(r.has_value()); // the whole object
}

TEST(DrawnLayout, DefaultsOfInputAndDrawing) {
    Hosted h;
    const WhDrawing_API::MP1_POINT p{3, 4};
    // OnRender is given no device context at all and still answers 0.
    EXPECT_EQ(h.drawn->OnRender(nullptr), 0);
    EXPECT_EQ(h.drawn->hitTest(p), 0);
    EXPECT_EQ(h.drawn->hitTest2(0x10, p), 0);
    EXPECT_EQ(h.drawn->onPointerDown(0x10, p), 0);
    EXPECT_EQ(h.drawn->onPointerMove(0, p), 0);
    EXPECT_EQ(h.drawn->onPointerUp(0x10, p), 0);
    // Wheel, hover and tooltip answer -1 by default, where the hit tests and pointer calls above
    // answer 0; the tooltip is asked with nowhere to put text.
    EXPECT_EQ(h.drawn->onMouseWheel(0, 120, p), -1);
    EXPECT_EQ(h.drawn->setHover(true), -1);
    EXPECT_EQ(h.drawn->getToolTip(p, nullptr), -1);
}

TEST(DrawnIdentity, OnePartAnswersTheThreeGraphicsIds) {
    Hosted h;
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    // Each successful query adds a reference to the one object.
    ASSERT_EQ(h.drawn->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI, &a), 0);
    ASSERT_EQ(h.drawn->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI2, &b), 0);
    ASSERT_EQ(h.drawn->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI3, &c), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(a, static_cast<wh_gui_api::IMpGraphics3*>(h.drawn));
    void* gui = nullptr;
    ASSERT_EQ(h.drawn->queryInterface(wh::MP_IID_GUI_PLUGIN2, &gui), 0);
    EXPECT_EQ(gui, static_cast<wh::IMpUserInterface2B*>(h.drawn));
    // One reference from new plus four from the queries makes five, so the releases count down 4
    // to 1 and the last is left to Hosted's destructor.
    EXPECT_EQ(h.drawn->release(), 4);
    EXPECT_EQ(h.drawn->release(), 3);
    EXPECT_EQ(h.drawn->release(), 2);
    EXPECT_EQ(h.drawn->release(), 1);
}

TEST(DrawnHost, GraphicsHostIsHeldAndReleasedWithTheModule) {
    // Built by hand instead of with Hosted so the test can hold its own Ref to the seat and read
    // its count.
    auto* factory = new wh_host::CairoFactory;
    wh_host::GraphicsHost host(factory);
    factory->release();
    const wh_host::Ref<wh_host::GraphicsSeat> seat = host.seat();
    auto* drawn = new Drawn;
    drawn->setHost(seat.get());
    // Two: the test's Ref and the one the module took in setHost.
    EXPECT_EQ(seat->referenceCount(), 2);
    drawn->setHost(seat.get()); // again: still one held
    EXPECT_EQ(seat->referenceCount(), 2);
    // Releasing the last reference destroys the module, and the seat drops back to the test's Ref
    // alone.
    EXPECT_EQ(drawn->release(), 0);
    EXPECT_EQ(seat->referenceCount(), 1);
}

TEST(DrawnHost, WithoutAGraphicsHostArrangeOnlyKeepsTheRectangle) {
    // A host that answers no interface id: each query nulls the out pointer and answers -2, and
    // the fixed counts keep this stack object from ever being freed by a caller.
    struct Bare final : wh::IMpUnknown {
        wh::int32 queryInterface(const wh::MpGuid&, void** o) override { return *o = nullptr, -2; }
        wh::int32 addRef() override { return 2; }
        wh::int32 release() override { return 1; }
    } bare;
    auto* drawn = new Drawn;
    EXPECT_EQ(drawn->setHost(&bare), -2); // no user-interface host either
    // Arrange still answers 0 with no graphics host to send a redraw to.
    EXPECT_EQ(drawn->arrange({0, 0, 10, 10}), 0);
    // A null host is refused with the same -2.
    EXPECT_EQ(drawn->setHost(nullptr), -2);
    EXPECT_EQ(drawn->release(), 0);
}

} // namespace

namespace {

TEST(GraphicsHostRequests, FactoryRedrawRemeasureAndMenus) {
    auto* factory = new wh_host::CairoFactory;
    wh_host::GraphicsHost host(factory);
    factory->release();
    const wh_host::Ref<wh_host::GraphicsSeat> seat = host.seat();
    // The seat's graphics-host interface, used for every request below.
    wh_gui::IMpGraphicsHost* g = seat.get();

    WhDrawing_API::IMpFactory* drawing = nullptr;
    ASSERT_EQ(g->queryDrawingFactory(&drawing), 0);
    EXPECT_EQ(drawing, static_cast<WhDrawing_API::IMpFactory*>(factory));
    // queryDrawingFactory handed out a reference to the factory; this gives it back.
    drawing->release();
    // Asking for pointer capture with nowhere to write the answer fails.
    EXPECT_NE(g->queryPointerCapture(nullptr), 0);

    const MP1_RECT part{1, 2, 3, 4};
    g->requestRedraw(&part);
    g->requestRedraw(nullptr);
    g->requestRemeasure();
    // Two, not three: a remeasure is counted apart from redraws, and the null rectangle is kept as
    // an empty optional for the whole object.
    ASSERT_EQ(host.redraws().size(), 2u);
    EXPECT_EQ(host.redraws()[0]->right, 3.0f);
    EXPECT_FALSE(host.redraws()[1].has_value());
    EXPECT_EQ(host.remeasures(), 1);

    // Without a provider or a partner: no menu, no dialog interface, and the
    // out pointers are null.
    wh_gui::IMpPlatformMenu* menu = reinterpret_cast<wh_gui::IMpPlatformMenu*>(&host);
    EXPECT_NE(g->openPlatformMenu(&part, &menu), 0);
    EXPECT_EQ(menu, nullptr);
    void* base = &host;
    // The base id is not answered here, giving -2 and a cleared out pointer.
    EXPECT_EQ(g->queryInterface(wh_gui::WH_IID_GRAPHICS_HOST_BASE, &base), -2);
    EXPECT_EQ(base, nullptr);

    // With a provider the request reaches it with its rectangle.
    MP1_RECT asked{};
    // The provider receives the rectangle passed to openPlatformMenu, and its 0 becomes the call's
    // answer.
    host.setMenuProvider([&](const MP1_RECT* r, wh_gui::IMpPlatformMenu**) {
        asked = *r;
        return 0;
    });
    EXPECT_EQ(g->openPlatformMenu(&part, &menu), 0);
    EXPECT_EQ(asked.bottom, 4.0f);
    // Only the test's Ref holds the seat, so none of the calls above kept a reference to it.
    EXPECT_EQ(seat->referenceCount(), 1);
}

// Two drawn modules of one patch share its graphics host; each holds a seat
// of its own, and the pointer belongs to one of them at a time.
TEST(GraphicsHostCapture, HeldByOneModuleObjectAtATime) {
    // One GraphicsHost belongs to the patch; each module takes its own seat of it, so ga and gb
    // differ while captor() on the host is shared.
    const auto patch = wh_host::GuiHost::create();
    const wh_host::GraphicsHost& host = *patch->graphics();
    Drawn* a = new Drawn;
    Drawn* b = new Drawn;
    ASSERT_EQ(a->setHost(patch->unknown()), 0);
    ASSERT_EQ(b->setHost(patch->unknown()), 0);
    wh_gui::IMpGraphicsHost* ga = a->getGraphicsHost();
    wh_gui::IMpGraphicsHost* gb = b->getGraphicsHost();
    ASSERT_TRUE(ga && gb);
    ASSERT_NE(ga, gb);

    enum Who { None, A, B };
    struct Step {
        const char* name;
        // Captureless lambdas, generic ones included, convert to this plain function pointer, so
        // the steps can sit in one const table.
        wh::int32 (*act)(wh_gui::IMpGraphicsHost* a, wh_gui::IMpGraphicsHost* b);
        Who holder;
    };
    // Releasing a pointer a seat does not hold still answers 0 and leaves the holder as it was,
    // and a capture takes the pointer from whichever seat held it.
    const Step steps[] = {
        {"nothing yet", [](auto*, auto*) { return 0; }, None},
        {"a captures", [](auto* a, auto*) { return a->capturePointer(); }, A},
        {"a captures again", [](auto* a, auto*) { return a->capturePointer(); }, A},
        {"b releases what it does not hold", [](auto*, auto* b) { return b->releasePointer(); }, A},
        {"a releases", [](auto* a, auto*) { return a->releasePointer(); }, None},
        {"a releases again", [](auto* a, auto*) { return a->releasePointer(); }, None},
        {"b captures", [](auto*, auto* b) { return b->capturePointer(); }, B},
        {"a takes it over", [](auto* a, auto*) { return a->capturePointer(); }, A},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.act(ga, gb), 0) << s.name;
        wh::int32 capturedA = -1, capturedB = -1;
        // Each seat writes 1 when it holds the pointer and 0 otherwise.
        ASSERT_EQ(ga->queryPointerCapture(&capturedA), 0);
        ASSERT_EQ(gb->queryPointerCapture(&capturedB), 0);
        EXPECT_EQ(capturedA, s.holder == A ? 1 : 0) << s.name;
        EXPECT_EQ(capturedB, s.holder == B ? 1 : 0) << s.name;
    }

    // A module that goes away while holding the pointer gives it back.
    EXPECT_EQ(static_cast<const wh_gui::IMpGraphicsHost*>(host.captor()), ga);
    // Releasing a's last reference destroys it while it holds the pointer, and the host's captor
    // goes back to null.
    EXPECT_EQ(a->release(), 0);
    EXPECT_EQ(host.captor(), nullptr);
    wh::int32 capturedB = -1;
    ASSERT_EQ(gb->queryPointerCapture(&capturedB), 0);
    EXPECT_EQ(capturedB, 0);
    EXPECT_EQ(b->release(), 0);
    // With both modules gone, only the test's reference to the patch is left.
    EXPECT_EQ(patch->referenceCount(), 1);
}

} // namespace
