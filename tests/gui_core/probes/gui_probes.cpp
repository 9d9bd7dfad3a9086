// GUI probe modules: small modules of both GUI interfaces that expose the
// framework's behaviour through pins, so that tests drive them as a host does.
#include <new>
#include <stdexcept>
#include <string>

#include "TimerManager.h"
#include "gui_probe_pins.h"
#include "it_enum_list.h"
#include "mp_gui_services.h"
#include "mp_sdk_gui.h"
#include "mp_sdk_gui2.h"
#include "mp_sdk_gui_gfx.h"
#include "mp_text_convert.h"

using namespace gui_probe;

namespace {

// Pins of every type, registered with automatic and explicit ids; sources
// assign to the targets, so that a module's own assignment can be watched.
class PinsProbe : public WhGuiInvisibleBase {
public:
    PinsProbe() {
        initializePin(intTarget);                                              // 0
        initializePin(floatTarget);                                            // 1
        initializePin(pins::BoolTarget, boolTarget);                           // 10
        initializePin(textTarget);                                             // 11
        initializePin(blobTarget);                                             // 12
        // A second pin on id 10; lookups by that id reach boolTarget, so onShadowed's transmission
        // on pins::Shadowed shows up only if the duplicate is ever reached.
        initializePin(pins::BoolTarget, shadowedBool, &PinsProbe::onShadowed); // taken: never found
        initializePin(intSource, &PinsProbe::onIntSource);                     // 13
        initializePin(floatSource, &PinsProbe::onFloatSource);                 // 14
        initializePin(boolSource, &PinsProbe::onBoolSource);                   // 15
        initializePin(textSource, &PinsProbe::onTextSource);                   // 16
        initializePin(blobSource, &PinsProbe::onBlobSource);                   // 17
        initializePin(utf8Source, &PinsProbe::onUtf8Source);                   // 18
        initializePin(textToUtf8, &PinsProbe::onTextToUtf8);                   // 19
        initializePin(utf8Out);                                                // 20
        initializePin(pins::VoiceProbe, voiceProbe, &PinsProbe::onVoice);      // 30
        initializePin(lastVoice);                                              // 31
        initializePin(echo, &PinsProbe::onEcho);                               // 32
        initializePin(tryTransmit, &PinsProbe::onTryTransmit);                 // 33
        initializePin(transmitResult);                                         // 34
    }

    // The stored values of the targets, transmitted as they are.
    void onEcho() {
        // Each pin is sent with its raw stored bytes, without being set again, so the host sees
        // the module's current values, including the code kept by onTryTransmit.
        send(intTarget);
        send(floatTarget);
        send(boolTarget);
        send(textTarget);
        send(blobTarget);
        send(transmitResult);
    }

private:
    template <class Pin>
    void send(const Pin& pin) {
        // Uses the pin's own id, so each echoed value arrives on the same pin number the host
        // would set.
        pinTransmit(pin.getId(), pin.rawSize(), pin.rawData(), 0);
    }
    void onShadowed() { pinTransmit(pins::Shadowed, 0, nullptr, 0); }
    void onIntSource() { intTarget = intSource; }
    void onFloatSource() { floatTarget = floatSource; }
    void onBoolSource() { boolTarget = boolSource; }
    void onTextSource() { textTarget = textSource; }
    void onBlobSource() { blobTarget = blobSource; }
    void onUtf8Source() {
        const MpBlob& b = utf8Source.getValue();
        // A blob with no data gives an empty string, since constructing std::string from a null
        // pointer is undefined; otherwise exactly getSize() bytes are taken, so embedded zeros
        // survive.
        textTarget = std::string(b.getData() ? b.getData() : "", static_cast<size_t>(b.getSize()));
    }
    void onTextToUtf8() {
        // The text pin is read as a std::string and its bytes are copied into a fresh blob, which
        // is then stored on utf8Out.
        const std::string utf8 = textToUtf8;
        MpBlob b;
        b.setValueRaw(utf8.size(), utf8.data());
        utf8Out = b;
    }
    void onVoice(std::int32_t voice) { lastVoice = voice; }
    // Keeps the return code of a transmission on pins::Nowhere, so a test can compare it with and
    // without a host; onEcho sends it out later.
    void onTryTransmit() { transmitResult = pinTransmit(pins::Nowhere, 0, nullptr, 0); }

    MpGuiPin<int> intTarget;
    MpGuiPin<float> floatTarget;
    MpGuiPin<bool> boolTarget;
    StringGuiPin textTarget;
    MpGuiPin<MpBlob> blobTarget;
    MpGuiPin<bool> shadowedBool;
    MpGuiPin<int> intSource;
    MpGuiPin<float> floatSource;
    MpGuiPin<bool> boolSource;
    StringGuiPin textSource;
    MpGuiPin<MpBlob> blobSource;
    MpGuiPin<MpBlob> utf8Source;
    StringGuiPin textToUtf8;
    MpGuiPin<MpBlob> utf8Out;
    MpGuiPin<int> voiceProbe;
    MpGuiPin<int> lastVoice;
    MpGuiPin<bool> echo;
    MpGuiPin<bool> tryTransmit;
    MpGuiPin<int> transmitResult;
};

// Stores host values with setPin2: a changed value runs its handler at once,
// which reports the pin id on pins::Changed.
class ChangeProbe : public WhGuiInvisibleBase {
public:
    ChangeProbe() {
        initializePin(intPin, &ChangeProbe::onInt);     // 0
        initializePin(floatPin, &ChangeProbe::onFloat); // 1
        initializePin(boolPin, &ChangeProbe::onBool);   // 2
        initializePin(textPin, &ChangeProbe::onText);   // 3
        initializePin(blobPin, &ChangeProbe::onBlob);   // 4
    }
    std::int32_t setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size,
                        const void* data) override {
        // Every host value goes through setPin2, which in this class runs the pin's handler right
        // away when the value changes, so each handler reports its own pin id.
        return setPin2(pinId, voice, size, data);
    }

private:
    // Sends the id as its four raw bytes on pins::Changed.
    void report(std::int32_t id) { pinTransmit(pins::Changed, sizeof id, &id, 0); }
    void onInt() { report(0); }
    void onFloat() { report(1); }
    void onBool() { report(2); }
    void onText() { report(3); }
    void onBlob() { report(4); }

    MpGuiPin<int> intPin;
    MpGuiPin<float> floatPin;
    MpGuiPin<bool> boolPin;
    StringGuiPin textPin;
    MpGuiPin<MpBlob> blobPin;
};

// A module of the first GUI interface: explicit ids, a source copied to a target.
class FirstInterfaceProbe : public MpGuiBase {
public:
    FirstInterfaceProbe() {
        initializePin(0, target);
        initializePin(1, source, &FirstInterfaceProbe::onSource);
        initializePin(2, voiceProbe, &FirstInterfaceProbe::onVoice);
    }

private:
    void onSource() { target = source; }
    // Reports the voice by transmitting it directly on pin 3, which has no pin object of its own.
    void onVoice(std::int32_t voice) { pinTransmit(3, sizeof voice, &voice, 0); }

    StringGuiPin target;
    StringGuiPin source;
    MpGuiPin<int> voiceProbe;
};

// A timer client driven through pins; each tick is reported with its count.
class TimerProbe : public WhGuiInvisibleBase, public TimerClient {
public:
    TimerProbe() {
        initializePin(startMs, &TimerProbe::onStart);             // 0
        initializePin(startDefault, &TimerProbe::onStartDefault); // 1
        initializePin(stop, &TimerProbe::onStop);                 // 2
        initializePin(defaultMs, &TimerProbe::onDefault);         // 3
        initializePin(ticksUntilFalse);                           // 4
        initializePin(stopInTick);                                // 5
        initializePin(pins::Tick, tick_);                         // transmitted by hand
    }

    bool OnTimer() override {
        // Reporting may destroy this object (the host releases it): read first.
        const std::int32_t count = ++ticks_;
        // A ticksUntilFalse of 0 keeps the timer running indefinitely; with 2, ticks 1 and 2 give
        // true and then false, so this client receives exactly two ticks.
        const bool keep = ticksUntilFalse == 0 || count < ticksUntilFalse;
        // Stopping comes before the transmission, because the transmission may destroy this
        // object.
        if (stopInTick) StopTimer();
        pinTransmit(pins::Tick, sizeof count, &count, 0);
        return keep;
    }

private:
    // A host's first notification of the default 0 starts nothing.
    void onStart() {
        // Only positive intervals start the timer, so resetting the pin to 0 or a negative value
        // does nothing.
        if (startMs > 0) StartTimer(startMs);
    }
    void onStartDefault() {
        // Starts with the timer's current default interval, which onDefault changes for later
        // starts.
        if (startDefault) StartTimer();
    }
    void onStop() {
        if (stop) StopTimer();
    }
    // Changes only the default interval; timers that are already running keep their interval.
    void onDefault() { SetTimerIntervalMs(defaultMs); }

    MpGuiPin<int> startMs;
    MpGuiPin<bool> startDefault;
    MpGuiPin<bool> stop;
    MpGuiPin<int> defaultMs;
    MpGuiPin<int> ticksUntilFalse;
    MpGuiPin<bool> stopInTick;
    MpGuiPin<int> tick_; // registered so that a host may set it; OnTimer reports directly
    std::int32_t ticks_ = 0;
};

// Platform menus, file dialogs, context items, tooltips and resources.
class ServicesProbe : public WhGuiInvisibleBase {
public:
    ServicesProbe() {
        initializePin(menuItems);                                // 0
        initializePin(menuX);                                    // 1
        initializePin(menuY);                                    // 2
        initializePin(openMenu, &ServicesProbe::onOpenMenu);     // 3
        initializePin(dropMenu, &ServicesProbe::onDropMenu);     // 4
        initializePin(menuResult);                               // 5
        initializePin(menuSelected);                             // 6
        initializePin(extensions);                               // 7
        initializePin(initialPath);                              // 8
        initializePin(openDialog, &ServicesProbe::onOpenDialog); // 9
        initializePin(dropDialog, &ServicesProbe::onDropDialog); // 10
        initializePin(dialogResult);                             // 11
        initializePin(dialogPath);                               // 12
        initializePin(contextItems);                             // 13
        initializePin(tooltip);                                  // 14
        initializePin(resourceName);                             // 15
        initializePin(resourceType);                             // 16
        initializePin(resolve, &ServicesProbe::onResolve);       // 17
        initializePin(resolveResult);                            // 18
        initializePin(resolvedPath);                             // 19
        initializePin(resourceBytes);                            // 20
        initializePin(fileName, &ServicesProbe::onFileName);     // 21
        initializePin(showResult);                               // 22
    }

    std::int32_t populateContextMenu(float, float, wh::IMpUnknown* itemSink) override {
        void* found = nullptr;
        // A missing sink, or one that does not offer the context-items interface, gives -1 and
        // adds nothing.
        if (!itemSink || itemSink->queryInterface(wh::MP_IID_CONTEXT_ITEMS_SINK, &found) != 0)
            return -1;
        auto* sink = static_cast<wh::IMpContextItemSink*>(found);
        // Parses the contextItems text into items; each item's text is converted to UTF-8 and
        // added with its value.
        it_enum_list items(contextItems.getValue());
        for (items.First(); !items.IsDone(); items.Next())
            sink->addContextItem(wh::utf8FromWide(items.CurrentItem().text).c_str(),
                                 items.CurrentItem().value, 0);
        // Releases the reference that queryInterface returned.
        sink->release();
        return 0;
    }

    std::int32_t getToolTip(float, float, wh::IMpUnknown* returnString) override {
        void* found = nullptr;
        // Fails with -1, just as populateContextMenu does, when no string object with the
        // return-string interface is given.
        if (!returnString || returnString->queryInterface(wh::MP_IID_RETURNSTRING, &found) != 0)
            return -1;
        auto* text = static_cast<wh::IString*>(found);
        const std::string utf8 = tooltip;
        // Writes the tooltip text as UTF-8 bytes with an explicit length, with no terminator.
        text->setData(utf8.data(), static_cast<std::int32_t>(utf8.size()));
        text->release();
        return 0;
    }

private:
    void onOpenMenu() {
        // Only a true value opens a menu, so setting the pin back to false does nothing.
        if (!openMenu) return;
        WhGui::GraphicsHost graphics(getHost());
        // The menu appears at (menuX, menuY) as currently stored, so both must be set before
        // openMenu.
        menu = graphics.createPlatformMenu({menuX, menuY});
        menu.SetAlignment(0);
        it_enum_list items(menuItems.getValue());
        for (items.First(); !items.IsDone(); items.Next())
            menu.AddItem(items.CurrentItem().text, items.CurrentItem().value, 0);
        // showResult holds what ShowAsync returns right away; the final result arrives later
        // through the callback.
        showResult = menu.ShowAsync([this](std::int32_t result) {
            // The selected id is read before the menu is replaced, because replacing it discards
            // the menu whose selection is being read.
            const std::int32_t selected = menu.GetSelectedId();
            menu = WhGui::PopupMenu(); // dropped on completion, as the modules do
            menuSelected = selected;
            menuResult = result;
        });
    }
    void onDropMenu() {
        // Replacing the menu with an empty one discards it before it completes, so tests can watch
        // what happens to a pending callback.
        if (dropMenu) menu = WhGui::PopupMenu();
    }
    void onOpenDialog() {
        // The pin value is passed on as the dialog argument of openFileDialog; negative values
        // open nothing.
        if (openDialog < 0) return;
        void* found = nullptr;
        // Without a host that offers the graphics-host base interface, no dialog is created and no
        // result is sent.
        if (!getHost() || getHost()->queryInterface(wh_gui::WH_IID_GRAPHICS_HOST_BASE, &found) != 0)
            return;
        auto* base = static_cast<wh_gui::IMpGraphicsHostBase*>(found);
        // The host fills the dialog wrapper through its out-pointer; the base reference is
        // released right after.
        base->openFileDialog(openDialog, dialog.put());
        base->release();
        dialog.AddExtensionList(extensions);
        dialog.SetInitialFullPath(initialPath);
        showResult = dialog.ShowAsync([this](std::int32_t result) {
            // The chosen path is stored only on result 0 and is read before reset, because the
            // reset dialog can no longer report it; dialogResult comes last, so a path is in place
            // once a test sees it.
            if (result == 0) dialogPath = dialog.GetSelectedFilename();
            dialog.reset();
            dialogResult = result;
        });
    }
    void onDropDialog() {
        if (dropDialog) dialog.reset();
    }
    void onResolve() {
        // Does nothing unless resolve is true and a host is present.
        if (!resolve || !getHost()) return;
        wh_sdk::MpString path;
        const std::string name = resourceName;
        const std::string type = resourceType;
        // resolvedPath is stored whatever the outcome, but the file is read only when resolving
        // returned 0 and the host opened a file.
        resolveResult = getHost()->resolveResourcePath(name.c_str(), type.c_str(), &path);
        resolvedPath = path.str();
        wh::IMpUnknown* file = nullptr;
        if (resolveResult == 0 && getHost()->openResourceFile(path.getData(), &file) == 0 && file) {
            auto* protectedFile = static_cast<wh::IProtectedFile2*>(file);
            wh::int64 size = 0;
            protectedFile->readFileSize(&size);
            // The buffer holds exactly the size the file reported, and the bytes read into it are
            // stored as the resourceBytes blob.
            std::string bytes(static_cast<size_t>(size), '\0');
            protectedFile->readFileData(bytes.data(), size, 0);
            protectedFile->release();
            MpBlob b;
            b.setValueRaw(bytes.size(), bytes.data());
            resourceBytes = b;
        }
    }
    void onFileName() {
        if (!getHost()) return;
        wh_sdk::MpString path;
        const std::string name = fileName;
        // Resolves the name as a "txt" file and writes resolvedPath, the same pin onResolve uses,
        // only when the host returns 0.
        if (getHost()->resolveFilePath(name.c_str(), "txt", &path) == 0) resolvedPath = path.str();
    }

    StringGuiPin menuItems;
    MpGuiPin<float> menuX;
    MpGuiPin<float> menuY;
    MpGuiPin<bool> openMenu;
    MpGuiPin<bool> dropMenu;
    MpGuiPin<int> menuResult;
    MpGuiPin<int> menuSelected;
    StringGuiPin extensions;
    StringGuiPin initialPath;
    MpGuiPin<int> openDialog;
    MpGuiPin<bool> dropDialog;
    MpGuiPin<int> dialogResult;
    StringGuiPin dialogPath;
    StringGuiPin contextItems;
    StringGuiPin tooltip;
    StringGuiPin resourceName;
    StringGuiPin resourceType;
    MpGuiPin<bool> resolve;
    MpGuiPin<int> resolveResult;
    StringGuiPin resolvedPath;
    MpGuiPin<MpBlob> resourceBytes;
    StringGuiPin fileName;
    MpGuiPin<int> showResult;

    WhGui::PopupMenu menu;
    WhGui::FileDialog dialog;
};

// Throws what the Kind pin names, from anywhere in module code.
[[noreturn]] void fail(std::int32_t kind) {
    // Kind 0 throws std::bad_alloc, kind 1 throws std::runtime_error, and any other value throws
    // the bare int, which is not a std::exception.
    if (kind == pins::BadAlloc) throw std::bad_alloc();
    if (kind == pins::RuntimeError) throw std::runtime_error("probe failure");
    throw kind;
}

// A pin whose host value cannot be stored.
class ThrowingValuePin : public MpGuiPin<int> {
public:
    explicit ThrowingValuePin(const MpGuiPin<int>& kind) : kind_(kind) {}
    // Every value the host tries to store throws whatever the kind pin currently holds.
    bool set(std::int32_t, std::int32_t, const void*) override { fail(kind_); }

private:
    // A reference to the probe's kind pin, read each time a value arrives.
    const MpGuiPin<int>& kind_;
};

// The pins of every throwing probe, registered by its constructor.
struct ThrowingPins {
    MpGuiPin<int> kind;
    MpGuiPin<bool> handler;
    // Members are built in declaration order, so kind already exists when value binds its
    // reference to it; value must stay after kind.
    ThrowingValuePin value{kind};
};

// Every operation of the second GUI interface that a module overrides throws.
template <class Base>
class ThrowingGui : public Base {
public:
    ThrowingGui() {
        // this-> is needed because Base is a dependent base, which name lookup inside a template
        // does not search.
        this->initializePin(pins::Kind, p.kind);
        this->initializePin(pins::ThrowingHandler, p.handler, &ThrowingGui::onHandler);
        this->initializePin(pins::ThrowingValue, p.value);
    }
    using Base::getToolTip;
    std::int32_t setHost(wh::IMpUnknown*) override { fail(p.kind); }
    std::int32_t initialize() override { fail(p.kind); }
    std::int32_t receiveMessageFromAudio(std::int32_t, std::int32_t, const void*) override {
        fail(p.kind);
    }
    std::int32_t populateContextMenu(float, float, wh::IMpUnknown*) override { fail(p.kind); }
    std::int32_t onContextMenu(std::int32_t) override { fail(p.kind); }
    std::int32_t getToolTip(float, float, wh::IMpUnknown*) override { fail(p.kind); }

protected:
    void onHandler() { fail(p.kind); }
    ThrowingPins p;
};

class ThrowingDrawn : public ThrowingGui<wh_gui::MpGuiGfxBase> {
public:
    using ThrowingGui<wh_gui::MpGuiGfxBase>::getToolTip;
    std::int32_t measure(MP1_SIZE, MP1_SIZE*) override { fail(p.kind); }
    std::int32_t arrange(MP1_RECT) override { fail(p.kind); }
    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext*) override { fail(p.kind); }
    std::int32_t onPointerDown(std::int32_t, MP1_POINT) override { fail(p.kind); }
    std::int32_t onPointerMove(std::int32_t, MP1_POINT) override { fail(p.kind); }
    std::int32_t onPointerUp(std::int32_t, MP1_POINT) override { fail(p.kind); }
    std::int32_t hitTest(MP1_POINT) override { fail(p.kind); }
    std::int32_t getToolTip(MP1_POINT, wh::IString*) override { fail(p.kind); }
    std::int32_t hitTest2(std::int32_t, MP1_POINT) override { fail(p.kind); }
    std::int32_t onMouseWheel(std::int32_t, std::int32_t, MP1_POINT) override { fail(p.kind); }
    std::int32_t setHover(bool) override { fail(p.kind); }
};

// Every operation of the first GUI interface that a module overrides throws.
class ThrowingFirst : public MpGuiBase {
public:
    ThrowingFirst() {
        initializePin(pins::Kind, p.kind);
        initializePin(pins::ThrowingHandler, p.handler, &ThrowingFirst::onHandler);
        initializePin(pins::ThrowingValue, p.value);
    }
    // The first-interface counterpart of ThrowingGui; it shares the same three pins, so one test
    // works against either interface.
    std::int32_t initialize() override { fail(p.kind); }
    std::int32_t receiveMessageFromAudio(std::int32_t, std::int32_t, void*) override {
        fail(p.kind);
    }
    std::int32_t onCreateContextMenu() override { fail(p.kind); }
    std::int32_t onContextMenu(std::int32_t) override { fail(p.kind); }

private:
    void onHandler() { fail(p.kind); }
    ThrowingPins p;
};

// Runs during static initialization when the module file loads; the && chain stops at the first
// registration that returns false. ids::Throwing is registered for both
// ThrowingGui<WhGuiInvisibleBase> and ThrowingFirst.
const bool registered = wh::Register<PinsProbe>::withId(ids::Pins) &&
                        wh::Register<ChangeProbe>::withId(ids::Change) &&
                        wh::Register<FirstInterfaceProbe>::withId(ids::First) &&
                        wh::Register<TimerProbe>::withId(ids::Timer) &&
                        wh::Register<ServicesProbe>::withId(ids::Services) &&
                        wh::Register<ThrowingGui<WhGuiInvisibleBase>>::withId(ids::Throwing) &&
                        wh::Register<ThrowingDrawn>::withId(ids::ThrowingDrawn) &&
                        wh::Register<ThrowingFirst>::withId(ids::Throwing);

} // namespace
