// The table layout of every interface at the boundary, and of the framework classes whose
// own slots follow an interface's, against an order written out here (not taken from the
// headers): the host calls by position, so a reordered or inserted slot, or a wrong id,
// breaks a real host although host and modules here agree. Both builds use the Itanium
// C++ ABI (Linux, mingw), where a pointer to a virtual member holds 1 + the byte offset of
// its slot, and a destructor takes two slots (the complete and the deleting destructor).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mp_drawing_api.h"
#include "mp_sdk_audio.h"
#include "mp_sdk_audio_interfaces.h"
#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"
#include "mp_sdk_gui2.h"
#include "mp_sdk_gui_gfx.h"
#include "mp_sdk_gui_host.h"
#include "mp_sdk_gui_interfaces.h"

namespace {

using wh::int32;

// Mirrors the two words of an Itanium pointer to member function. `ptr` is either the function's
// address or, for a virtual member, 1 plus the byte offset of its slot. `adj` is the amount added
// to `this` before the call; it is non-zero when the member comes from a base that does not sit at
// offset zero.
struct RawMemberPointer {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
};

// The slot of a virtual member in the table of the class it is taken from; -1 when the
// member is not virtual or lies in a table of another part of the object.
template <class Member>
std::ptrdiff_t slotOf(Member member) {
    // A pointer to member function is two words under this ABI, so the copy below fills `raw`
    // completely. If the size differs, the build stops here instead of the check reading garbage.
    static_assert(sizeof(Member) == sizeof(RawMemberPointer));
    RawMemberPointer raw;
    std::memcpy(&raw, &member, sizeof raw);
    // Function addresses are even under this ABI, so an odd `ptr` marks a virtual member. A
    // non-zero `adj` means the slot is counted in a base part's own table, where positions in this
    // table say nothing about it.
    if ((raw.ptr & 1) == 0 || raw.adj != 0) return -1;
    // Example on a 64-bit build: `ptr` 25 gives (25 - 1) / 8 = 3, the fourth slot, which is the
    // first one after queryInterface, addRef and release.
    return (raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// One entry of a table: an operation with the slot it compiled to, or a run of slots that
// the table holds but this check does not name (a dash, a destructor, an inherited table).
struct Entry {
    // Printed beside a failing comparison, so the failure names the operation.
    const char* name;
    // The value from slotOf for an operation, so -1 when the member is not virtual or lies in
    // another part's table.
    std::ptrdiff_t compiled; // -2 for a run
    // How many slots the entry covers; the test adds it to the expected position whether or not
    // the entry is checked.
    int width;
};

// An operation covers one slot. A -1 from slotOf never equals a position, so a member that has
// stopped being virtual fails the check.
template <class Member>
Entry op(const char* name, Member member) {
    return {name, slotOf(member), 1};
}
// Slots that hold operations this check leaves unnamed; they are only counted, so the operations
// after them keep their positions.
Entry dash(int count = 1) { return {"dash", -2, count}; }
// The two destructor slots move every later operation two places on, e.g. in MpPluginBase the
// destructor takes slots 7 and 8 and setHost sits at 9.
Entry destructor() { return {"destructor", -2, 2}; }
// A base's whole table counted as one run. For example, inherited(5) in IMpFactory2 stands for the
// three IMpUnknown slots plus createInstance and getSdkInformation of IMpFactory, so
// createInstance2 must compile to slot 5.
Entry inherited(int slots) { return {"inherited", -2, slots}; }
// queryInterface, addRef, release: the first three slots of every table but one.
Entry unknown() { return inherited(3); }

// The expected layout of one table; `name` also becomes the test's name.
struct Table {
    const char* name;
    std::vector<Entry> entries;
};

using namespace WhDrawing_API;
using wh::IMpUnknown;
using wh::IString;
using wh::MpEvent;
using wh_gui::ICompletionCallback;

// Entries are listed in slot order from slot 0, and an entry's expected slot is the sum of the
// widths before it. Example for IMpHost: sendPinValue 3, sendPinStreaming 4, requestSleep 5, a
// dash at 6, readBlockSize 7, readSampleRate 8, six dashes over 9 to 14, openCloneIterator 15.
// Overloads are picked with static_cast, because taking the address of an overloaded name alone
// would be ambiguous.
std::vector<Table> Tables() {
    return {
        {"IMpUnknown",
         {op("queryInterface", &IMpUnknown::queryInterface), op("addRef", &IMpUnknown::addRef),
          op("release", &IMpUnknown::release)}},
        {"IMpFactory",
         {unknown(), op("createInstance", &wh::IMpFactory::createInstance),
          op("getSdkInformation", &wh::IMpFactory::getSdkInformation)}},
        {"IMpFactory2", {inherited(5), op("createInstance2", &wh::IMpFactory2::createInstance2)}},
        {"IString",
         {unknown(), op("setData", &IString::setData), op("getSize", &IString::getSize),
          op("getData", &IString::getData)}},

        // Audio modules and their host.
        {"IMpPlugin",
         {unknown(), op("open", &wh::IMpPlugin::open), op("setBuffer", &wh::IMpPlugin::setBuffer),
          op("process", &wh::IMpPlugin::process),
          op("receiveMessageFromGui", &wh::IMpPlugin::receiveMessageFromGui)}},
        {"IMpPlugin2",
         {unknown(), op("setHost", &wh::IMpPlugin2::setHost), op("open", &wh::IMpPlugin2::open),
          op("setBuffer", &wh::IMpPlugin2::setBuffer), op("process", &wh::IMpPlugin2::process),
          op("receiveMessageFromGui", &wh::IMpPlugin2::receiveMessageFromGui)}},
        {"IoldSchoolInitialisation", {op("setHost", &IoldSchoolInitialisation::setHost)}},
        {"IMpLegacyInitialization",
         {unknown(), op("setHost", &wh::IMpLegacyInitialization::setHost)}},
        {"MpPluginBase",
         {inherited(7), destructor(), op("setHost", &MpPluginBase::setHost),
          op("process (const events)",
             static_cast<int32 (MpPluginBase::*)(int32, const MpEvent*)>(&MpPluginBase::process)),
          op("receiveMessageFromGui (const data)",
             static_cast<int32 (MpPluginBase::*)(int32, int32, const void*)>(
                 &MpPluginBase::receiveMessageFromGui)),
          op("onMidiMessage (const data)",
             static_cast<void (MpPluginBase::*)(int32, const unsigned char*, int32)>(
                 &MpPluginBase::onMidiMessage)),
          op("onMidiMessage (older form)",
             static_cast<void (MpPluginBase::*)(int32, unsigned char*, int32)>(
                 &MpPluginBase::onMidiMessage)),
          op("onSetPins", &MpPluginBase::onSetPins),
          op("OnPinStreamingChange", &MpPluginBase::OnPinStreamingChange),
          op("onGraphStart", &MpPluginBase::onGraphStart)}},
        {"IMpHost",
         {unknown(), op("sendPinValue", &wh::IMpHost::sendPinValue),
          op("sendPinStreaming", &wh::IMpHost::sendPinStreaming),
          op("requestSleep", &wh::IMpHost::requestSleep), dash(),
          op("readBlockSize", &wh::IMpHost::readBlockSize),
          op("readSampleRate", &wh::IMpHost::readSampleRate), dash(6),
          op("openCloneIterator", &wh::IMpHost::openCloneIterator)}},
        {"IMpFaultReport", {unknown(), op("reportFault", &wh::IMpFaultReport::reportFault)}},
        {"IMpCloneIterator",
         {unknown(), op("firstClone", &wh::IMpCloneIterator::firstClone),
          op("nextClone", &wh::IMpCloneIterator::nextClone)}},

        // GUI modules.
        {"IMpUserInterface",
         {unknown(), op("initialize", &wh::IMpUserInterface::initialize),
          op("setPin", &wh::IMpUserInterface::setPin),
          op("notifyPin", &wh::IMpUserInterface::notifyPin),
          op("receiveMessageFromAudio", &wh::IMpUserInterface::receiveMessageFromAudio),
          op("onCreateContextMenu", &wh::IMpUserInterface::onCreateContextMenu),
          op("onContextMenu", &wh::IMpUserInterface::onContextMenu)}},
        // IMpUserInterface2B adds nothing to this table: it is the same table under its own id.
        {"IMpUserInterface2",
         {unknown(), op("setHost", &wh::IMpUserInterface2::setHost),
          op("initialize", &wh::IMpUserInterface2::initialize),
          op("setPin", &wh::IMpUserInterface2::setPin),
          op("receiveMessageFromAudio", &wh::IMpUserInterface2::receiveMessageFromAudio),
          op("populateContextMenu", &wh::IMpUserInterface2::populateContextMenu),
          op("onContextMenu", &wh::IMpUserInterface2::onContextMenu),
          op("getToolTip", &wh::IMpUserInterface2::getToolTip),
          op("notifyPin", &wh::IMpUserInterface2::notifyPin)}},
        {"GuiPinOwner", {destructor(), op("pinTransmit", &GuiPinOwner::pinTransmit)}},
        {"MpGuiBase_base",
         {inherited(9), destructor(), op("setHost", &MpGuiBase_base::setHost),
          op("pinTransmit", &MpGuiBase_base::pinTransmit)}},
        {"MpGuiBase2", {inherited(11), destructor(), op("pinTransmit", &MpGuiBase2::pinTransmit)}},
        {"IMpGraphics",
         {unknown(), op("measure", &wh_gui_api::IMpGraphics::measure),
          op("arrange", &wh_gui_api::IMpGraphics::arrange),
          op("OnRender", &wh_gui_api::IMpGraphics::OnRender),
          op("onPointerDown", &wh_gui_api::IMpGraphics::onPointerDown),
          op("onPointerMove", &wh_gui_api::IMpGraphics::onPointerMove),
          op("onPointerUp", &wh_gui_api::IMpGraphics::onPointerUp)}},
        {"IMpGraphics2",
         {inherited(9), op("hitTest", &wh_gui_api::IMpGraphics2::hitTest),
          op("getToolTip", &wh_gui_api::IMpGraphics2::getToolTip)}},
        {"IMpGraphics3",
         {inherited(11), op("hitTest2", &wh_gui_api::IMpGraphics3::hitTest2),
          op("onMouseWheel", &wh_gui_api::IMpGraphics3::onMouseWheel),
          op("setHover", &wh_gui_api::IMpGraphics3::setHover)}},
        {"MpGuiGfxBase",
         {inherited(14), op("measure", &wh_gui::MpGuiGfxBase::measure),
          op("arrange", &wh_gui::MpGuiGfxBase::arrange),
          op("OnRender", &wh_gui::MpGuiGfxBase::OnRender),
          op("onPointerDown", &wh_gui::MpGuiGfxBase::onPointerDown),
          op("onPointerMove", &wh_gui::MpGuiGfxBase::onPointerMove),
          op("onPointerUp", &wh_gui::MpGuiGfxBase::onPointerUp),
          op("hitTest", &wh_gui::MpGuiGfxBase::hitTest),
          op("getToolTip (point)",
             static_cast<int32 (wh_gui::MpGuiGfxBase::*)(MP1_POINT, IString*)>(
                 &wh_gui::MpGuiGfxBase::getToolTip)),
          op("hitTest2", &wh_gui::MpGuiGfxBase::hitTest2),
          op("onMouseWheel", &wh_gui::MpGuiGfxBase::onMouseWheel),
          op("setHover", &wh_gui::MpGuiGfxBase::setHover)}},

        // Host services of GUI modules.
        {"IMpUserInterfaceHost",
         {unknown(), op("pinTransmit", &wh::IMpUserInterfaceHost::pinTransmit)}},
        {"IMpUserInterfaceHost2",
         {unknown(), op("pinTransmit", &wh::IMpUserInterfaceHost2::pinTransmit), dash(4),
          op("resolveResourcePath", &wh::IMpUserInterfaceHost2::resolveResourcePath),
          op("openResourceFile", &wh::IMpUserInterfaceHost2::openResourceFile),
          op("resolveFilePath", &wh::IMpUserInterfaceHost2::resolveFilePath)}},
        {"IMpGuiFaultReport", {unknown(), op("reportFault", &wh::IMpGuiFaultReport::reportFault)}},
        {"IMpGraphicsHost",
         {unknown(), dash(),
          op("queryDrawingFactory", &wh_gui::IMpGraphicsHost::queryDrawingFactory),
          op("requestRedraw", &wh_gui::IMpGraphicsHost::requestRedraw),
          op("requestRemeasure", &wh_gui::IMpGraphicsHost::requestRemeasure),
          op("capturePointer", &wh_gui::IMpGraphicsHost::capturePointer),
          op("queryPointerCapture", &wh_gui::IMpGraphicsHost::queryPointerCapture),
          op("releasePointer", &wh_gui::IMpGraphicsHost::releasePointer),
          op("openPlatformMenu", &wh_gui::IMpGraphicsHost::openPlatformMenu)}},
        {"IMpGraphicsHostBase",
         {unknown(), op("openFileDialog", &wh_gui::IMpGraphicsHostBase::openFileDialog)}},
        {"IMpPlatformMenu",
         {unknown(), op("addMenuItem", &wh_gui::IMpPlatformMenu::addMenuItem),
          op("the one taking an int32", &wh_gui::IMpPlatformMenu::setAlignment),
          op("showMenuAsync", &wh_gui::IMpPlatformMenu::showMenuAsync),
          op("readSelectedId", &wh_gui::IMpPlatformMenu::readSelectedId)}},
        {"IMpFileDialog",
         {unknown(), op("addDialogExtension", &wh_gui::IMpFileDialog::addDialogExtension),
          op("setDialogFileName", &wh_gui::IMpFileDialog::setDialogFileName),
          op("setDialogFolder", &wh_gui::IMpFileDialog::setDialogFolder),
          op("showDialogAsync", &wh_gui::IMpFileDialog::showDialogAsync),
          op("readSelectedPath", &wh_gui::IMpFileDialog::readSelectedPath)}},
        {"IMpContextItemSink",
         {unknown(), op("addContextItem", &wh::IMpContextItemSink::addContextItem)}},
        {"IProtectedFile2",
         {unknown(), op("readFileData", &wh::IProtectedFile2::readFileData), dash(),
          op("readFileSize", &wh::IProtectedFile2::readFileSize)}},
        {"ICompletionCallback", {unknown(), op("OnComplete", &ICompletionCallback::OnComplete)}},

        // Drawing services.
        {"IMpDeviceContext",
         {unknown(),
          op("getFactory", &IMpDeviceContext::getFactory),
          dash(),
          op("createSolidColorBrush", &IMpDeviceContext::createSolidColorBrush),
          op("createGradientStops", &IMpDeviceContext::createGradientStops),
          op("createLinearGradientBrush", &IMpDeviceContext::createLinearGradientBrush),
          dash(),
          op("drawLine", &IMpDeviceContext::drawLine),
          dash(),
          op("fillRectangle", &IMpDeviceContext::fillRectangle),
          dash(),
          op("fillRoundedRectangle", &IMpDeviceContext::fillRoundedRectangle),
          dash(),
          op("fillEllipse", &IMpDeviceContext::fillEllipse),
          op("drawGeometry", &IMpDeviceContext::drawGeometry),
          op("fillGeometry", &IMpDeviceContext::fillGeometry),
          op("drawBitmap", &IMpDeviceContext::drawBitmap),
          op("drawTextUtf8", &IMpDeviceContext::drawTextUtf8),
          op("setTransform", &IMpDeviceContext::setTransform),
          op("getTransform", &IMpDeviceContext::getTransform),
          op("pushClip", &IMpDeviceContext::pushClip),
          op("popClip", &IMpDeviceContext::popClip),
          dash(2),
          op("beginDraw", &IMpDeviceContext::beginDraw),
          op("endDraw", &IMpDeviceContext::endDraw),
          op("createOffscreenTarget", &IMpDeviceContext::createOffscreenTarget),
          op("getOffscreenBitmap", &IMpDeviceContext::getOffscreenBitmap)}},
        {"IMpFactory (drawing)",
         {unknown(), op("createPathGeometry", &IMpFactory::createPathGeometry),
          op("createTextFormat", &IMpFactory::createTextFormat), dash(),
          op("loadImage", &IMpFactory::loadImage),
          op("createStrokeStyle", &IMpFactory::createStrokeStyle)}},
        {"IMpFactory2 (drawing)",
         {inherited(8), op("getFontFamilyName", &IMpFactory2::getFontFamilyName)}},
        {"IMpTextFormat",
         {unknown(), op("setTextAlignment", &IMpTextFormat::setTextAlignment),
          op("setParagraphAlignment", &IMpTextFormat::setParagraphAlignment),
          op("setWordWrapping", &IMpTextFormat::setWordWrapping),
          op("getTextExtent", &IMpTextFormat::getTextExtent),
          op("getFontMetrics", &IMpTextFormat::getFontMetrics),
          op("setLineSpacing", &IMpTextFormat::setLineSpacing)}},
        {"IMpSolidColorBrush", {unknown(), dash(), op("setColor", &IMpSolidColorBrush::setColor)}},
        {"IMpPathGeometry",
         {unknown(), dash(), op("openGeometry", &IMpPathGeometry::openGeometry)}},
        {"IMpGeometrySink",
         {unknown(), op("beginFigure", &IMpGeometrySink::beginFigure), dash(2),
          op("endFigure", &IMpGeometrySink::endFigure),
          op("closeGeometry", &IMpGeometrySink::closeGeometry),
          op("addLine", &IMpGeometrySink::addLine)}},
        {"IMpBitmap",
         {unknown(), op("getFactory", &IMpBitmap::getFactory), dash(3),
          op("getPixelSize", &IMpBitmap::getPixelSize), op("lockPixels", &IMpBitmap::lockPixels)}},
        {"IMpBitmapPixels",
         {unknown(), op("getAddress", &IMpBitmapPixels::getAddress),
          op("getBytesPerRow", &IMpBitmapPixels::getBytesPerRow),
          op("getPixelFormat", &IMpBitmapPixels::getPixelFormat)}},
    };
}

// Found by argument-dependent lookup because it shares the anonymous namespace with Table.
// GoogleTest then prints just the table's name for a failing parameter instead of a dump of the
// struct's bytes.
void PrintTo(const Table& table, std::ostream* out) { *out << table.name; }

// Instantiated once per Table below, so each interface passes or fails on its own.
class SlotOrder : public ::testing::TestWithParam<Table> {};

TEST_P(SlotOrder, EveryOperationSitsInItsSlot) {
    // Running slot index; it starts at 0 because every table is checked from its first slot.
    std::ptrdiff_t position = 0;
    for (const Entry& e : GetParam().entries) {
        // Runs (-2) are skipped, but their width still counts below; the same applies to a -1,
        // which is compared and so fails.
        if (e.compiled != -2) {
            EXPECT_EQ(e.compiled, position) << e.name;
        }
        position += e.width;
    }
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so spaces and
// parentheses become underscores. For example, "IMpFactory (drawing)" becomes
// "IMpFactory__drawing_", which stays distinct from "IMpFactory".
INSTANTIATE_TEST_SUITE_P(Boundary, SlotOrder, ::testing::ValuesIn(Tables()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// "9A7904B7-7F7F-4D61-B558-C1A6695BB638": the 32-bit field, the two 16-bit fields, then
// the eight bytes in storage order.
wh::MpGuid ParseId(const char* text) {
    // The bytes go into `unsigned` because %x stores through `unsigned int*`; they are narrowed
    // only afterwards.
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    // The field widths split the hex digits without needing separators inside the last group.
    // sscanf returns how many fields it converted, and it stops at the first text that does not
    // match.
    const int n = std::sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0],
                              &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    // All eleven fields must convert; a short or malformed text converts fewer, and the id built
    // from it is then partly zero.
    EXPECT_EQ(n, 11) << text;
    // Example: "9A7904B7-7F7F-4D61-B558-C1A6695BB638" gives 0x9A7904B7, 0x7F7F and 0x4D61 for the
    // first three fields. data4 starts at zero and is filled in the loop below.
    wh::MpGuid id{d1, static_cast<std::uint16_t>(d2), static_cast<std::uint16_t>(d3), {}};
    // %2x reads at most two hex digits, so each value fits in a byte before the cast. For the
    // example, data4 becomes B5 58 C1 A6 69 5B B6 38 in storage order.
    for (int i = 0; i < 8; ++i) id.data4[i] = static_cast<std::uint8_t>(b[i]);
    return id;
}

// Each id constant is compared with text written here, so a changed byte in a header fails even
// though host and modules built from the same header still agree.
TEST(InterfaceIds, EveryIdHasItsValue) {
    struct Case {
        const char* name;
        // Bound by reference to the constant in its header, so the check compares the very object
        // the code uses.
        const wh::MpGuid& id;
        const char* text;
    };
    // One entry per id in use at the boundary, audio, GUI and drawing alike; the names are only
    // the labels printed on failure.
    const Case cases[] = {
        {"MP_IID_UNKNOWN", wh::MP_IID_UNKNOWN, "00000000-0000-C000-0000-000000000046"},
        {"MP_IID_FACTORY", wh::MP_IID_FACTORY, "9A7904B7-7F7F-4D61-B558-C1A6695BB638"},
        {"MP_IID_FACTORY2", wh::MP_IID_FACTORY2, "91C3D2EE-C701-4F35-91A6-094DC7E05976"},
        {"MP_IID_PLUGIN", wh::MP_IID_PLUGIN, "2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4"},
        {"MP_IID_PLUGIN2", wh::MP_IID_PLUGIN2, "1E07E3E8-8118-457F-A63C-D4F282A0F519"},
        {"MP_IID_LEGACY_INITIALIZATION", wh::MP_IID_LEGACY_INITIALIZATION,
         "0B471002-5627-4D46-984E-C0DC79D0AD35"},
        {"MP_IID_HOST", wh::MP_IID_HOST, "4F1B532F-3C46-4927-A498-614867425BE7"},
        {"MP_IID_PROCESSOR_HOST", wh::MP_IID_PROCESSOR_HOST,
         "87CCD426-71D7-414E-A9A6-5ADCA81C7420"},
        {"MP_IID_CLONE_ITERATOR", wh::MP_IID_CLONE_ITERATOR,
         "D880BA72-8C7E-4D9E-92BA-644231E373C1"},
        {"MP_IID_FAULT_REPORT", wh::MP_IID_FAULT_REPORT, "5C3E9A41-7D2B-4E86-9F13-B46A0CE25891"},
        {"MP_IID_GUI_PLUGIN", wh::MP_IID_GUI_PLUGIN, "CACB3203-4A57-4209-9E00-0C4B950457F6"},
        {"MP_IID_GUI_PLUGIN2", wh::MP_IID_GUI_PLUGIN2, "9CD06775-F5C2-4321-812D-0958153294B8"},
        {"MP_IID_GUI_PLUGIN2B", wh::MP_IID_GUI_PLUGIN2B, "21B0EC11-6B66-4B72-928E-77E93A31A628"},
        {"MP_IID_UI_HOST", wh::MP_IID_UI_HOST, "174F9DDC-1850-40DB-BAF0-E0B41D079645"},
        {"MP_IID_UI_HOST2", wh::MP_IID_UI_HOST2, "DE009D92-E281-4F92-9996-200F49690028"},
        {"MP_IID_GUI_FAULT_REPORT", wh::MP_IID_GUI_FAULT_REPORT,
         "4AC96849-A478-42F7-8A37-33979219CCF9"},
        {"MP_IID_CONTEXT_ITEMS_SINK", wh::MP_IID_CONTEXT_ITEMS_SINK,
         "BC152E7E-7FB8-4921-84EE-BED7CFD9A897"},
        {"MP_IID_RETURNSTRING", wh::MP_IID_RETURNSTRING, "AB8FFB21-44FF-42B7-8885-29431399E7E4"},
        {"WH_IID_GRAPHICS_HOST", wh_gui::WH_IID_GRAPHICS_HOST,
         "E394AF51-C4D0-4885-84F1-963CA8182964"},
        {"WH_IID_GRAPHICS_HOST_BASE", wh_gui::WH_IID_GRAPHICS_HOST_BASE,
         "E4717EA4-CA6D-4FAE-9D35-BA95EBAAEA2B"},
        {"WH_IID_COMPLETION_CALLBACK", wh_gui::WH_IID_COMPLETION_CALLBACK,
         "709582BA-AF65-43E6-A24C-AB05F8D6980B"},
        {"WH_IID_GRAPHICS_MPGUI", wh_gui_api::WH_IID_GRAPHICS_MPGUI,
         "4540C6EE-98AB-4C79-B857-66AE64249125"},
        {"WH_IID_GRAPHICS_MPGUI2", wh_gui_api::WH_IID_GRAPHICS_MPGUI2,
         "6AEF51B9-C92A-472B-A53E-4A476DF85C85"},
        {"WH_IID_GRAPHICS_MPGUI3", wh_gui_api::WH_IID_GRAPHICS_MPGUI3,
         "CE4448E5-5DBC-426A-A963-E8CE0E2C2533"},
        {"WH_IID_DEVICECONTEXT_MPGUI", WH_IID_DEVICECONTEXT_MPGUI,
         "A1D9751D-0C43-4F57-8958-E0BCE359B2FD"},
        {"WH_IID_FACTORY2_MPGUI", WH_IID_FACTORY2_MPGUI, "61568E7F-5256-49C6-95E6-10327EB33EC4"},
        {"WH_IID_TEXTFORMAT_MPGUI", WH_IID_TEXTFORMAT_MPGUI,
         "ED903255-3FE0-4CE4-8CD1-97D72D51B7CB"},
    };
    // Compared with == inside EXPECT_TRUE, so a failure reports the constant's name rather than
    // the two ids.
    for (const Case& c : cases) EXPECT_TRUE(c.id == ParseId(c.text)) << c.name;
}

} // namespace
