// No exception leaves a GUI slot: a probe module throws from behind every slot that runs
// module code (its overrides, a pin's stored value, a change handler), and each slot
// answers -1 to the host instead; completions give back the reference they took.
#include <functional>
#include <new>
#include <stdexcept>

#include "mp_gui_services.h"
#include "mp_sdk_gui_interfaces.h"
#include "probe_fixture.h"

using namespace gui_core_test;
using namespace gui_probe;

namespace {

using WhDrawing_API::MP1_POINT;

// The interfaces of one probe object, made without a host (its setHost throws too).
struct Probe {
    // Each interface pointer stays null when the object does not answer that id.
    wh::IMpUnknown* object = nullptr;
    wh::IMpUserInterface* first = nullptr;
    wh::IMpUserInterface2* second = nullptr;
    wh_gui_api::IMpGraphics3* graphics = nullptr;

    // Creates the probe, queries every interface it might answer, then writes the Kind pin to
    // choose what the probe throws.
    Probe(const wchar_t* id, std::int32_t subType, std::int32_t kind) {
        void* created = nullptr;
        EXPECT_EQ(probeFile().factory()->createInstance2(id, subType, &created), 0);
        object = static_cast<wh::IMpUnknown*>(created);
        if (!object) return;
        void* found = nullptr;
        if (object->queryInterface(wh::MP_IID_GUI_PLUGIN, &found) == 0)
            first = static_cast<wh::IMpUserInterface*>(found);
        if (object->queryInterface(wh::MP_IID_GUI_PLUGIN2, &found) == 0)
            second = static_cast<wh::IMpUserInterface2*>(found);
        if (object->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI3, &found) == 0)
            graphics = static_cast<wh_gui_api::IMpGraphics3*>(found);
        std::int32_t k = kind;
        // The Kind pin goes through the first interface if it was answered, and through the second
        // otherwise.
        const std::int32_t set =
            first ? first->setPin(pins::Kind, 0, 4, &k) : second->setPin(pins::Kind, 0, 4, &k);
        EXPECT_EQ(set, 0);
    }
    // Releases each interface reference the constructor took before the final release of the
    // object.
    ~Probe() {
        for (wh::IMpUnknown* part :
             {static_cast<wh::IMpUnknown*>(first), static_cast<wh::IMpUnknown*>(second),
              static_cast<wh::IMpUnknown*>(graphics)})
            if (part) part->release();
        if (object) {
            EXPECT_EQ(object->release(), 0) << "the count survived every throw";
        }
    }
};

// A named call into one slot, returning that slot's answer.
struct Slot {
    const char* name;
    std::function<std::int32_t(Probe&)> call;
};

// A 4-byte payload shared by the setPin and receiveMessageFromAudio calls.
std::int32_t value = 3;
const MP1_POINT point{4, 5};

const Slot kSecondSlots[] = {
    {"setHost", [](Probe& p) { return p.second->setHost(nullptr); }},
    {"initialize", [](Probe& p) { return p.second->initialize(); }},
    {"setPin (the value throws)",
     [](Probe& p) { return p.second->setPin(pins::ThrowingValue, 0, 4, &value); }},
    {"notifyPin (the handler throws)",
     [](Probe& p) { return p.second->notifyPin(pins::ThrowingHandler, 0); }},
    {"receiveMessageFromAudio",
     [](Probe& p) { return p.second->receiveMessageFromAudio(1, 4, &value); }},
    {"populateContextMenu", [](Probe& p) { return p.second->populateContextMenu(1, 2, nullptr); }},
    {"onContextMenu", [](Probe& p) { return p.second->onContextMenu(1); }},
    {"getToolTip", [](Probe& p) { return p.second->getToolTip(1, 2, nullptr); }},
};

// Only the drawn throwing probe answers the graphics interface, so only it runs these slots.
const Slot kGraphicsSlots[] = {
    {"measure",
     [](Probe& p) {
         WhDrawing_API::MP1_SIZE desired{};
         return p.graphics->measure({10, 10}, &desired);
     }},
    {"arrange",
     [](Probe& p) {
         return p.graphics->arrange({0, 0, 10, 10});
     }},
    {"OnRender", [](Probe& p) { return p.graphics->OnRender(nullptr); }},
    {"onPointerDown", [](Probe& p) { return p.graphics->onPointerDown(0x10, point); }},
    {"onPointerMove", [](Probe& p) { return p.graphics->onPointerMove(0x10, point); }},
    {"onPointerUp", [](Probe& p) { return p.graphics->onPointerUp(0x10, point); }},
    {"hitTest", [](Probe& p) { return p.graphics->hitTest(point); }},
    {"getToolTip (graphics)", [](Probe& p) { return p.graphics->getToolTip(point, nullptr); }},
    {"hitTest2", [](Probe& p) { return p.graphics->hitTest2(0, point); }},
    {"onMouseWheel", [](Probe& p) { return p.graphics->onMouseWheel(0, 120, point); }},
    {"setHover", [](Probe& p) { return p.graphics->setHover(true); }},
};

const Slot kFirstSlots[] = {
    {"initialize", [](Probe& p) { return p.first->initialize(); }},
    {"setPin (the value throws)",
     [](Probe& p) { return p.first->setPin(pins::ThrowingValue, 0, 4, &value); }},
    {"notifyPin (the handler throws)",
     [](Probe& p) { return p.first->notifyPin(pins::ThrowingHandler, 0); }},
    {"receiveMessageFromAudio",
     [](Probe& p) { return p.first->receiveMessageFromAudio(1, 4, &value); }},
    {"onCreateContextMenu", [](Probe& p) { return p.first->onCreateContextMenu(); }},
    {"onContextMenu", [](Probe& p) { return p.first->onContextMenu(1); }},
};

// Covers a standard allocation failure, another standard exception, and a thrown value that is not
// a std::exception.
const std::int32_t kKinds[] = {pins::BadAlloc, pins::RuntimeError, pins::NotAnException};

// A fresh probe is built for each kind, so one throw cannot affect the next. The Probe destructor
// then checks that the count still reaches 0.
template <size_t N>
void expectEverySlotFails(const wchar_t* id, std::int32_t subType, const Slot (&slots)[N]) {
    for (const std::int32_t kind : kKinds) {
        Probe probe(id, subType, kind);
        ASSERT_TRUE(probe.object);
        for (const Slot& slot : slots) EXPECT_EQ(slot.call(probe), -1) << slot.name << ", " << kind;
    }
}

TEST(GuiExceptions, SecondInterfaceSlotsAnswerMinusOne) {
    // Both throwing probes answer the second interface, so both must refuse with -1 in every slot.
    expectEverySlotFails(ids::Throwing, 2, kSecondSlots);
    expectEverySlotFails(ids::ThrowingDrawn, 2, kSecondSlots);
}

TEST(GuiExceptions, GraphicsSlotsAnswerMinusOne) {
    expectEverySlotFails(ids::ThrowingDrawn, 2, kGraphicsSlots);
}

TEST(GuiExceptions, FirstInterfaceSlotsAnswerMinusOne) {
    expectEverySlotFails(ids::Throwing, 1, kFirstSlots);
}

// The host holds the handler while the completion runs; the reference the handler takes
// for the call goes back even when the function throws.
TEST(GuiExceptions, CompletionThatThrowsAnswersMinusOneAndKeepsNoReference) {
    // The same three throw shapes as kKinds, this time thrown from the completion function.
    const std::function<void(std::int32_t)> throwing[] = {
        [](std::int32_t) { throw std::bad_alloc(); },
        [](std::int32_t) { throw std::runtime_error("completion"); },
        [](std::int32_t) { throw 7; },
    };
    for (const auto& function : throwing) {
        // Creation hands back one reference, so addRef answers 2 as a host would.
        wh_gui::MpCompletionHandler* handler = wh_gui::MpCompletionHandler::create(function);
        EXPECT_EQ(handler->addRef(), 2); // the host's reference
        EXPECT_EQ(handler->OnComplete(0), -1);
        // Release answers 1, which shows the reference OnComplete took for the call went back
        // despite the throw. The last release frees the handler.
        EXPECT_EQ(handler->release(), 1);
        EXPECT_EQ(handler->release(), 0);
    }
}

} // namespace
