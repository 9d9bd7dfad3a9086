// The user-interface host that GUI modules of both interfaces receive: pin
// transmission, skin resources, files of the user, the protected file, file
// dialogs and menus (scripted), the fault report and the graphics host of
// drawn modules, so that the one object answers every host interface. [ui]
// throughout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fault_reports.h"
#include "graphics_host.h"
#include "host_ref.h"
#include "mp_sdk_gui_host.h"
#include "platform_script.h"

namespace wh_host {

// One pinTransmit from a module.
struct Transmission {
    std::int32_t pinId;
    std::int32_t voice;
    std::vector<std::uint8_t> bytes;

    std::int32_t asInt() const;  // 0 unless 4 bytes
    float asFloat() const;       // 0 unless 4 bytes
    bool asBool() const;         // first byte != 0
    std::wstring asText() const; // whole wide characters
    std::string asUtf8() const;
};

// The name joined below the folder, or nothing when it is empty, absolute (a
// leading separator or a drive) or climbs above the folder with "..".
// Separators are "/" and "\".
std::optional<std::filesystem::path> resolveBelow(const std::filesystem::path& folder,
                                                  std::string_view name);

struct GuiHostOptions {
    bool firstInterface = true;  // answers MP_IID_UI_HOST
    bool secondInterface = true; // answers MP_IID_UI_HOST2
    bool fileDialogs = true;     // answers WH_IID_GRAPHICS_HOST_BASE
    bool graphicsHost = true;    // answers WH_IID_GRAPHICS_HOST
    bool faultReport = true;     // answers MP_IID_GUI_FAULT_REPORT
    // What the graphics host hands out (it holds a reference); null: none.
    WhDrawing_API::IMpFactory* drawingFactory = nullptr;
    std::filesystem::path skinFolder;  // resources; empty: none resolve
    std::filesystem::path filesFolder; // where bare file names resolve; empty: none
};

class GuiHost final : public Counted<wh::IMpUserInterfaceHost, wh::IMpUserInterfaceHost2,
                                     wh_gui::IMpGraphicsHostBase, wh::IMpGuiFaultReport> {
public:
    static Ref<GuiHost> create(GuiHostOptions options = {});
    // The object as the module side receives it.
    wh::IMpUnknown* unknown() { return static_cast<wh::IMpUserInterfaceHost2*>(this); }

    std::int32_t queryInterface(const wh::MpGuid& iid, void** object) override;
    // Records the value; answers 0, or -1 for a negative size or missing data.
    std::int32_t pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                             std::int32_t voice) override;
    // 0 and the path when the resource is a regular file below the skin folder.
    // "ImageMeta" names without an extension are ".txt" files ("global").
    std::int32_t resolveResourcePath(const char* name, const char* type,
                                     wh::IString* path) override;
    std::int32_t openResourceFile(const char* path, wh::IMpUnknown** file) override;
    // The path below the files folder (the file need not exist yet).
    std::int32_t resolveFilePath(const char* name, const char* extension,
                                 wh::IString* path) override;
    // The one file dialog provider, also for a module that asks its graphics host.
    std::int32_t openFileDialog(std::int32_t dialogType, wh_gui::IMpFileDialog** dialog) override;
    // Kept for whoever drives the module; allocates nothing and throws nothing.
    std::int32_t reportFault(const char* utf8Text) noexcept override {
        return faults_.add(utf8Text) ? 0 : -1;
    }

    PlatformScript& platform() { return platform_; }
    // Null when the options ask for no graphics host. Each query for
    // WH_IID_GRAPHICS_HOST opens a seat on it for one module object.
    GraphicsHost* graphics() { return graphics_ ? &*graphics_ : nullptr; }
    const GuiHostOptions& options() const { return options_; }
    const FaultReports& faults() const { return faults_; }

    std::vector<Transmission> transmissions;
    // Runs after each transmission is recorded.
    std::function<void(const Transmission&)> onTransmit;

private:
    explicit GuiHost(GuiHostOptions options);
    ~GuiHost() override = default;

    GuiHostOptions options_;
    PlatformScript platform_;
    std::optional<GraphicsHost> graphics_; // its seats hold this host
    FaultReports faults_;
};

// A context item is given as a menu item is: text, id, flags.
using ContextItem = MenuItem;

// Collects the items a module offers for its context menu.
class ContextItemSink final : public Counted<wh::IMpContextItemSink> {
public:
    static Ref<ContextItemSink> create() {
        return Ref<ContextItemSink>::adopt(new ContextItemSink());
    }
    std::int32_t addContextItem(const char* text, std::int32_t id, std::int32_t flags) override;

    std::vector<ContextItem> items;

private:
    ContextItemSink() = default;
    bool answers(const wh::MpGuid& iid) const override {
        return iid == wh::MP_IID_CONTEXT_ITEMS_SINK;
    }
};

// A read-only file: its bytes are read whole when it is opened.
class ProtectedFile final : public Counted<wh::IProtectedFile2> {
public:
    // Nothing for a path that is not a readable regular file.
    static Ref<ProtectedFile> open(const std::filesystem::path& path);
    // Reads the next size bytes; 0 when they were all there, else -1 (what
    // there was is copied).
    std::int32_t readFileData(char* buffer, wh::int64 size, std::int32_t zero) override;
    std::int32_t readFileSize(wh::int64* size) override;

private:
    explicit ProtectedFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
    std::size_t position_ = 0;
};

} // namespace wh_host
