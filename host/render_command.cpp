// wh-host render: one drawn GUI module, its pins set, arranged at the given
// size and drawn into a PNG.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "cairo_drawing.h"
#include "commands.h"
#include "description.h"
#include "gui_host.h"
#include "gui_module.h"
#include "module_file.h"
#include "mp_limits.h"
#include "mp_sdk_gui_interfaces.h"
#include "png_file.h"
#include "mp_text_convert.h"

namespace wh_host {

namespace {

struct RenderOptions {
    std::string moduleFile, id, png;
    int width = 0, height = 0;
    std::vector<std::pair<std::string, std::string>> pins; // NAME or INDEX, VALUE
};

RenderOptions parseOptions(const CommandArgs& args) {
    RenderOptions o;
    std::vector<std::string> positional;
    bool sized = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw HostError(EXIT_USAGE, a + " needs a value");
            return args[++i];
        };
        if (a == "--size") {
            const std::string& v = value();
            const size_t x = v.find('x');
            char* end = nullptr;
            const long w = x == std::string::npos ? 0 : std::strtol(v.c_str(), &end, 10);
            const bool wOk = end == v.c_str() + x;
            const long h = x == std::string::npos ? 0 : std::strtol(v.c_str() + x + 1, &end, 10);
            const bool hOk = x != std::string::npos && x + 1 < v.size() && *end == '\0';
            if (!wOk || !hOk || !wh::bitmapSizeAllowed(w, h))
                throw HostError(EXIT_USAGE, "--size " + v + ": expected WIDTHxHEIGHT, 1 to " +
                                                std::to_string(wh::kMaxBitmapSide) +
                                                " pixels each, " +
                                                std::to_string(wh::kMaxBitmapPixels) + " in all");
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
            sized = true;
        } else if (a == "--png") {
            if (!o.png.empty()) throw HostError(EXIT_USAGE, "--png given twice");
            o.png = value();
            if (o.png.empty()) throw HostError(EXIT_USAGE, "--png needs a file name");
        } else if (a == "--pin") {
            const std::string& v = value();
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                throw HostError(EXIT_USAGE, "--pin " + v + ": expected NAME=VALUE");
            o.pins.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a.size() > 1 && a[0] == '-') {
            throw HostError(EXIT_USAGE, "unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        throw HostError(EXIT_USAGE, "expected a module file and a module id");
    if (!sized) throw HostError(EXIT_USAGE, "--size is required");
    if (o.png.empty()) throw HostError(EXIT_USAGE, "--png is required");
    o.moduleFile = positional[0];
    o.id = positional[1];
    return o;
}

const PinDescription* findPin(const ModuleDescription& m, const std::string& name) {
    if (const PinDescription* p = m.pinByName(name)) return p;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
        name.size() > 9)
        return nullptr;
    return m.pinById(static_cast<wh::int32>(std::stol(name)));
}

// The value of every input pin: its default, or what the command line gives.
std::vector<std::pair<const PinDescription*, std::string>> pinValues(const RenderOptions& o,
                                                                     const ModuleDescription& m) {
    std::vector<std::pair<const PinDescription*, std::string>> values;
    for (const PinDescription& p : m.pins)
        if (!p.output && p.isControl()) values.emplace_back(&p, p.defaultBytes);
    for (const auto& [target, text] : o.pins) {
        const PinDescription* pin = findPin(m, target);
        if (!pin)
            throw HostError(EXIT_USAGE, "--pin " + target + ": module " + m.id +
                                            " has no pin of that name or index");
        if (pin->output || !pin->isControl())
            throw HostError(EXIT_USAGE, "--pin " + target + ": pin " + pin->name +
                                            " is no input a value can be set on");
        const auto bytes = encodePinValue(pin->type, text);
        if (!bytes)
            throw HostError(EXIT_USAGE, "--pin " + target + ": \"" + text + "\" is no " +
                                            pinTypeName(pin->type) + " value for pin " + pin->name);
        for (auto& v : values)
            if (v.first == pin) v.second = *bytes;
    }
    return values;
}

} // namespace

void renderCommand(const CommandArgs& args, std::ostream&) {
    const RenderOptions o = parseOptions(args);
    ModuleFile file(o.moduleFile);
    const Description description = readDescription(descriptionPathFor(o.moduleFile));
    const ModuleDescription* m = description.find(o.id, wh::SUB_TYPE_GUI2);
    if (!m)
        throw HostError(EXIT_MODULE, o.moduleFile + ": its description has no drawn module " +
                                         o.id + " (sub-type 2)");
    const auto values = pinValues(o, *m);

    auto* factory = new CairoFactory;
    GuiHostOptions options;
    options.drawingFactory = factory;
    Ref<GuiHost> host = GuiHost::create(options);
    factory->release(); // the graphics host holds it

    // A module that answers an error where it was to do its work has failed.
    auto require = [&](wh::int32 answer, const std::string& operation) {
        if (answer != wh::MP_OK)
            throw HostError(EXIT_MODULE, o.moduleFile + ": module " + o.id + " failed in " +
                                             operation + " (it answered " + std::to_string(answer) +
                                             ")");
    };
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, o.width, o.height), &cairo_surface_destroy);
    {
        std::unique_ptr<GuiModule> module = GuiModule::create(
            file.factory(), wh::wideFromUtf8(o.id), wh::SUB_TYPE_GUI2, host->unknown());
        if (!module) throw HostError(EXIT_MODULE, o.moduleFile + ": cannot create module " + o.id);
        void* answer = nullptr;
        module->object()->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI, &answer);
        if (!answer)
            throw HostError(EXIT_MODULE, o.moduleFile + ": module " + o.id + " does not draw");
        const Ref<wh_gui_api::IMpGraphics> gfx =
            Ref<wh_gui_api::IMpGraphics>::adopt(static_cast<wh_gui_api::IMpGraphics*>(answer));

        require(module->initialize(), "initialize");
        for (const auto& [pin, bytes] : values)
            require(module->setPin(pin->id, bytes.data(), static_cast<wh::int32>(bytes.size())),
                    "setPin of " + pin->name);
        for (const auto& v : values)
            require(module->notifyPin(v.first->id), "notifyPin of " + v.first->name);

        const float w = static_cast<float>(o.width), h = static_cast<float>(o.height);
        MP1_SIZE desired{w, h};
        require(gfx->measure(MP1_SIZE{w, h}, &desired), "measure");
        require(gfx->arrange(MP1_RECT{0, 0, w, h}), "arrange");
        const Ref<CairoDeviceContext> context =
            Ref<CairoDeviceContext>::adopt(new CairoDeviceContext(factory, surface.get(), false));
        require(gfx->OnRender(context.get()), "OnRender");
    }
    if (!writePngAtomically(surface.get(), o.png))
        throw HostError(EXIT_FILE, "cannot write " + o.png);
}

} // namespace wh_host
