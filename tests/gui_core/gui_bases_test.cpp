// The GUI bases at the boundary: identities, hosts, default answers, reference
// counts, and modules that have no host.
#include "mp_sdk_audio_interfaces.h"
#include "mp_sdk_gui_interfaces.h"
#include "mp_string.h"
#include "probe_fixture.h"

using namespace gui_core_test;
using namespace gui_probe;
using wh_host::GuiHost;
using wh_host::GuiHostOptions;

namespace {

// One interface id and whether the object must answer it.
struct Query {
    const char* name;
    wh::MpGuid iid;
    bool answered;
};

// Checks each query's answer and its effect on the reference count.
void expectQueries(wh::IMpUnknown* object, const std::vector<Query>& queries) {
    for (const auto& q : queries) {
        // Preset to a non-null value so that a refusal is seen to write null rather than leave the
        // pointer alone.
        void* out = reinterpret_cast<void*>(1);
        const std::int32_t r = object->queryInterface(q.iid, &out);
        if (q.answered) {
            EXPECT_EQ(r, 0) << q.name;
            ASSERT_NE(out, nullptr) << q.name;
            // A result of 1 from release shows the query added exactly one reference on top of the
            // creation reference. Releasing it also leaves the count at 1 for the next query.
            EXPECT_EQ(static_cast<wh::IMpUnknown*>(out)->release(), 1)
                << q.name << " added one reference";
        } else {
            EXPECT_EQ(r, -2) << q.name;
            EXPECT_EQ(out, nullptr) << q.name;
        }
    }
}

TEST(GuiIdentity, SecondInterfaceAnswersItsIds) {
    auto host = GuiHost::create();
    void* created = nullptr;
    // Sub-type 2 creates the second-interface probe.
    ASSERT_EQ(probeFile().factory()->createInstance(ids::Pins, 2, host->unknown(), &created), 0);
    auto* object = static_cast<wh::IMpUnknown*>(created);
    expectQueries(object, {{"unknown", wh::MP_IID_UNKNOWN, true},
                           {"gui2", wh::MP_IID_GUI_PLUGIN2, true},
                           {"gui2b", wh::MP_IID_GUI_PLUGIN2B, true},
                           {"gui", wh::MP_IID_GUI_PLUGIN, false},
                           {"legacy", wh::MP_IID_LEGACY_INITIALIZATION, false},
                           {"plugin2", wh::MP_IID_PLUGIN2, false},
                           {"graphics", wh_gui_api::WH_IID_GRAPHICS_MPGUI, false}});
    void* a = nullptr;
    void* b = nullptr;
    object->queryInterface(wh::MP_IID_GUI_PLUGIN2, &a);
    object->queryInterface(wh::MP_IID_GUI_PLUGIN2B, &b);
    // Both second-interface ids must give the same pointer, unlike the first-interface case below.
    EXPECT_EQ(a, b) << "one part of the object answers both";
    static_cast<wh::IMpUnknown*>(a)->release();
    static_cast<wh::IMpUnknown*>(b)->release();
    // Reaching 0 here shows that no query left a reference behind.
    EXPECT_EQ(object->release(), 0);
}

TEST(GuiIdentity, FirstInterfaceAnswersItsIds) {
    auto host = GuiHost::create();
    void* created = nullptr;
    // Sub-type 1 creates the first-interface probe.
    ASSERT_EQ(probeFile().factory()->createInstance(ids::First, 1, host->unknown(), &created), 0);
    auto* object = static_cast<wh::IMpUnknown*>(created);
    expectQueries(object, {{"unknown", wh::MP_IID_UNKNOWN, true},
                           {"gui", wh::MP_IID_GUI_PLUGIN, true},
                           {"legacy", wh::MP_IID_LEGACY_INITIALIZATION, true},
                           {"gui2", wh::MP_IID_GUI_PLUGIN2, false},
                           {"gui2b", wh::MP_IID_GUI_PLUGIN2B, false}});
    void* ui = nullptr;
    void* legacy = nullptr;
    object->queryInterface(wh::MP_IID_GUI_PLUGIN, &ui);
    object->queryInterface(wh::MP_IID_LEGACY_INITIALIZATION, &legacy);
    EXPECT_NE(ui, legacy) << "the initialisation interface is a part of its own";
    static_cast<wh::IMpUnknown*>(ui)->release();
    static_cast<wh::IMpUnknown*>(legacy)->release();
    EXPECT_EQ(object->release(), 0);
}

// A first-interface module needs MP_IID_UI_HOST; a second-interface one keeps
// no host without MP_IID_UI_HOST2.
TEST(GuiHosts, CreationAndSetHostAnswers) {
    // For sub-type 1 a failed creation leaves no object. Sub-type 2 still produces an object when
    // setHost answers -2, which the object column records.
    const struct {
        const char* name;
        const wchar_t* id;
        std::int32_t subType;
        bool firstInterface, secondInterface, nullHost;
        std::int32_t expected; // creation, then setHost for sub-type 2
        bool object;
    } cases[] = {
        {"first on full host", ids::First, 1, true, true, false, 0, true},
        {"first on second-only host", ids::First, 1, false, true, false, -1, false},
        {"first without host", ids::First, 1, true, true, true, -1, false},
        {"second on full host", ids::Pins, 2, true, true, false, 0, true},
        {"second on first-only host", ids::Pins, 2, true, false, false, -2, true},
        {"second without host", ids::Pins, 2, true, true, true, -2, true},
    };
    for (const auto& c : cases) {
        GuiHostOptions options;
        options.firstInterface = c.firstInterface;
        options.secondInterface = c.secondInterface;
        auto host = GuiHost::create(options);
        // Preset to 99 so a result that is never written fails the check.
        std::int32_t result = 99;
        auto probe = createProbe(c.id, c.nullHost ? nullptr : host->unknown(), c.subType, &result);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(probe != nullptr, c.object) << c.name;
        // Dropping the probe must leave only the test's own host reference, in the failing cases
        // as well.
        probe.reset();
        EXPECT_EQ(host->referenceCount(), 1) << c.name << ": the module still holds the host";
    }
}

// The host interfaces are refused by an answer, never by an exception across the slot.
TEST(GuiHosts, FirstInterfaceRefusesAHostWithoutItsInterface) {
    // This host lacks the first interface, so the probe must turn it down.
    GuiHostOptions options;
    options.firstInterface = false;
    auto lacking = GuiHost::create(options);
    auto host = GuiHost::create();
    auto probe = createProbe(ids::First, host->unknown(), 1);
    ASSERT_TRUE(probe);
    void* legacy = nullptr;
    ASSERT_EQ(probe->object()->queryInterface(wh::MP_IID_LEGACY_INITIALIZATION, &legacy), 0);
    auto* init = static_cast<wh::IMpLegacyInitialization*>(legacy);
    // Both refusals take no reference on the offered host, which the next check confirms.
    EXPECT_EQ(init->setHost(lacking->unknown()), -1);
    EXPECT_EQ(init->setHost(nullptr), -1);
    EXPECT_EQ(lacking->referenceCount(), 1);
    EXPECT_EQ(probe->setText(1, L"still"), 0) << "the first host is kept";
    init->release();
}

TEST(GuiHosts, FirstInterfaceCreationFailsWithNoObject) {
    GuiHostOptions options;
    options.firstInterface = false;
    auto host = GuiHost::create(options);
    // Preset to non-null so the failing call is seen to clear it.
    void* created = reinterpret_cast<void*>(1);
    EXPECT_EQ(probeFile().factory()->createInstance(ids::First, 1, host->unknown(), &created), -1);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(host->referenceCount(), 1);
}

// The user-interface host is held once and given back when the module goes.
TEST(GuiHosts, HostIsHeldOnceAndReleased) {
    for (const std::int32_t subType : {1, 2}) {
        auto host = GuiHost::create();
        auto other = GuiHost::create();
        // Holding two hosts shows whether a new setHost moves the module's reference from one to
        // the other.
        auto probe = createProbe(subType == 1 ? ids::First : ids::Pins, host->unknown(), subType);
        ASSERT_TRUE(probe);
        // Two references: the test's and the module's.
        EXPECT_EQ(host->referenceCount(), 2) << subType;
        if (subType == 2) {
            EXPECT_EQ(probe->second()->setHost(host->unknown()), 0);
            // Setting the same host again releases the old reference and takes a new one, for no
            // net change.
            EXPECT_EQ(host->referenceCount(), 2) << "a second setHost gives the first host back";
            EXPECT_EQ(probe->second()->setHost(other->unknown()), 0);
            EXPECT_EQ(host->referenceCount(), 1);
            EXPECT_EQ(other->referenceCount(), 2);
        } else {
            void* legacy = nullptr;
            ASSERT_EQ(probe->object()->queryInterface(wh::MP_IID_LEGACY_INITIALIZATION, &legacy),
                      0);
            auto* init = static_cast<wh::IMpLegacyInitialization*>(legacy);
            EXPECT_EQ(init->setHost(other->unknown()), 0);
            EXPECT_EQ(host->referenceCount(), 1);
            EXPECT_EQ(other->referenceCount(), 2);
            init->release();
        }
        // Destroying the module must give back whichever host it holds at the end.
        probe.reset();
        EXPECT_EQ(host->referenceCount(), 1);
        EXPECT_EQ(other->referenceCount(), 1) << subType;
    }
}

TEST(GuiReferences, CountFromOneAndFreeAtZero) {
    for (const std::int32_t subType : {1, 2}) {
        auto host = GuiHost::create();
        void* created = nullptr;
        ASSERT_EQ(probeFile().factory()->createInstance(subType == 1 ? ids::First : ids::Pins,
                                                        subType, host->unknown(), &created),
                  0);
        auto* object = static_cast<wh::IMpUnknown*>(created);
        // Here the second-interface object is made straight from the factory, so it is given its
        // host through setHost. The host count below then covers both sub-types.
        if (subType == 2) {
            void* ui = nullptr;
            object->queryInterface(wh::MP_IID_GUI_PLUGIN2, &ui);
            EXPECT_EQ(static_cast<wh::IMpUserInterface2*>(ui)->setHost(host->unknown()), 0);
            static_cast<wh::IMpUnknown*>(ui)->release();
        }
        // The count starts at 1 from creation, so the first addRef answers 2.
        EXPECT_EQ(object->addRef(), 2);
        EXPECT_EQ(object->addRef(), 3);
        EXPECT_EQ(object->release(), 2);
        EXPECT_EQ(object->release(), 1);
        // While one reference remains, the object is alive and still holds the host.
        EXPECT_EQ(host->referenceCount(), 2) << "alive until the last release";
        EXPECT_EQ(object->release(), 0);
        EXPECT_EQ(host->referenceCount(), 1) << "destroyed at 0";
    }
}

// The second interface's default slots refuse with -1 apart from initialize. The first interface's
// defaults answer 0.
TEST(GuiDefaults, UnimplementedOperations) {
    auto host = GuiHost::create();
    auto second = createProbe(ids::Pins, host->unknown());
    auto first = createProbe(ids::First, host->unknown(), 1);
    ASSERT_TRUE(second && first);
    auto sink = wh_host::ContextItemSink::create();
    wh_sdk::MpString text("untouched");
    // The second interface takes a const payload, while the first one takes a mutable pointer
    // (mutableData below).
    const std::int32_t data = 0;
    EXPECT_EQ(second->second()->initialize(), 0);
    EXPECT_EQ(second->second()->receiveMessageFromAudio(0, 4, &data), -1);
    EXPECT_EQ(second->second()->populateContextMenu(1, 2, sink.get()), -1);
    // A refused menu request must add nothing to the sink.
    EXPECT_TRUE(sink->items.empty());
    EXPECT_EQ(second->second()->onContextMenu(3), -1);
    EXPECT_EQ(second->second()->getToolTip(1, 2, &text), -1);
    // A refused tooltip request must leave the output string as it was.
    EXPECT_EQ(text.str(), "untouched");
    EXPECT_EQ(first->first()->initialize(), 0);
    std::int32_t mutableData = 0;
    EXPECT_EQ(first->first()->receiveMessageFromAudio(0, 4, &mutableData), 0);
    EXPECT_EQ(first->first()->onCreateContextMenu(), 0);
    EXPECT_EQ(first->first()->onContextMenu(3), 0);
    // No slot kept a reference to the sink.
    EXPECT_EQ(sink->referenceCount(), 1);
}

TEST(GuiFirstInterface, PinsTransmitThroughTheFirstHost) {
    GuiHostOptions options;
    options.secondInterface = false;
    auto host = GuiHost::create(options);
    auto probe = createProbe(ids::First, host->unknown(), 1);
    ASSERT_TRUE(probe);
    // Text set on probe pin 1 is expected as the last transmission on host pin 0.
    EXPECT_EQ(probe->setText(1, L"copied"), 0);
    auto t = lastOn(*host, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->asText(), L"copied");
    const std::int32_t one = 1;
    // Pin 2 is set first and then notified with voice 5; the result is expected on host pin 3.
    ASSERT_EQ(probe->setPin(2, &one, 4), 0);
    ASSERT_EQ(probe->notifyPin(2, 5), 0);
    t = lastOn(*host, 3);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->asInt(), 5) << "the indexed handler receives the voice";
    // Pin 9 is not one the probe answers for text, so setText is refused.
    EXPECT_EQ(probe->setText(9, L"x"), -1);
}

// Without a host a module transmits nothing, answers -1, and keeps what it
// assigned; once a host arrives the kept value is what it compares against.
TEST(GuiNoHost, TransmitFailsAndTheValueStays) {
    // Both cases, a null host and a host without the second interface, make setHost answer -2
    // while creation still yields an object.
    const struct {
        const char* name;
        bool nullHost;
    } cases[] = {{"before setHost", true}, {"host without the interface", false}};
    for (const auto& c : cases) {
        GuiHostOptions options;
        options.secondInterface = false;
        auto lacking = GuiHost::create(options);
        auto host = GuiHost::create();
        std::int32_t result = 0;
        auto probe = createProbe(ids::Pins, c.nullHost ? nullptr : lacking->unknown(), 2, &result);
        ASSERT_TRUE(probe) << c.name;
        EXPECT_EQ(result, -2) << c.name;
        // Setting pins and asking for a transmit still succeed, but nothing reaches the lacking
        // host.
        EXPECT_EQ(probe->setInt(pins::IntSource, 42), 0) << c.name;
        EXPECT_EQ(probe->setBool(pins::TryTransmit, true), 0) << c.name;
        EXPECT_TRUE(lacking->transmissions.empty()) << c.name;

        // Once a real host arrives, Echo sends the kept value 42. TransmitResult reports -1, the
        // answer the transmit attempt got while there was no usable host.
        ASSERT_EQ(probe->second()->setHost(host->unknown()), 0) << c.name;
        probe->setBool(pins::Echo, true);
        auto t = lastOn(*host, pins::IntTarget);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->asInt(), 42) << c.name;
        t = lastOn(*host, pins::TransmitResult);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->asInt(), -1) << c.name;
        host->transmissions.clear();
        // Setting the same 42 again sends nothing, because the kept value is what the new one is
        // compared against.
        probe->setInt(pins::IntSource, 42);
        EXPECT_TRUE(on(*host, pins::IntTarget).empty()) << c.name << ": the value was kept";
    }
}

TEST(GuiNoHost, FirstInterfaceCreatedWithoutHost) {
    void* created = nullptr;
    // createInstance2 takes no host, so the object starts without one.
    ASSERT_EQ(probeFile().factory()->createInstance2(ids::First, 1, &created), 0);
    auto* object = static_cast<wh::IMpUnknown*>(created);
    void* ui = nullptr;
    ASSERT_EQ(object->queryInterface(wh::MP_IID_GUI_PLUGIN, &ui), 0);
    auto* first = static_cast<wh::IMpUserInterface*>(ui);
    std::wstring text = L"kept";
    // The size is in bytes: the 4 characters of "kept" make 16 bytes with a 4-byte wchar_t, or 8
    // with a 2-byte one.
    EXPECT_EQ(
        first->setPin(1, 0, static_cast<std::int32_t>(text.size() * sizeof(wchar_t)), text.data()),
        0);
    EXPECT_EQ(first->notifyPin(1, 0), 0); // assigns with no host: nothing to crash on

    auto host = GuiHost::create();
    void* legacy = nullptr;
    ASSERT_EQ(object->queryInterface(wh::MP_IID_LEGACY_INITIALIZATION, &legacy), 0);
    EXPECT_EQ(static_cast<wh::IMpLegacyInitialization*>(legacy)->setHost(host->unknown()), 0);
    static_cast<wh::IMpUnknown*>(legacy)->release();
    // After setHost, notifying the unchanged pin sends nothing.
    EXPECT_EQ(first->notifyPin(1, 0), 0);
    EXPECT_TRUE(host->transmissions.empty()) << "the value assigned without a host was kept";
    // The interface and the object are released separately. The host count of 1 afterwards shows
    // the module gave its host back.
    first->release();
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(host->referenceCount(), 1);
}

} // namespace
