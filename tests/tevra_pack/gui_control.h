// A drawn Tevra-Pack control from the built module file, driven as the host
// drives it: created by id under sub-type 2, given a user-interface host
// whose graphics host hands out a recording factory over Cairo, its
// described inputs set to their defaults, then arranged. It draws onto a
// recording device context (exact call lists) or a Cairo surface (pixel
// probes); menus are answered through the host's platform script. Used by
// the tests and the redraw benchmark, so it throws instead of asserting.
#pragma once

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cairo_drawing.h"
#include "description.h"
#include "gui_host.h"
#include "gui_module.h"
#include "mp_sdk_gui_gfx.h"
#include "recording_context.h"
#include "tevra_module.h"

namespace tevra_test {

struct Rgb {
    int r, g, b;
    bool near(const Rgb& o, int tolerance) const {
        return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance &&
               std::abs(b - o.b) <= tolerance;
    }
};

// What a Cairo pass left on a surface of the object's size, or what a PNG
// file holds (an unreadable file gives a picture of no pixels).
class Pixels {
public:
    Pixels(int w, int h) : s_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
    explicit Pixels(const std::string& png)
        : s_(cairo_image_surface_create_from_png(png.c_str())) {}
    ~Pixels() { cairo_surface_destroy(s_); }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    cairo_surface_t* surface() const { return s_; }
    int width() const { return cairo_image_surface_get_width(s_); }
    int height() const { return cairo_image_surface_get_height(s_); }
    Rgb at(int x, int y) const {
        cairo_surface_flush(s_);
        const unsigned char* p =
            cairo_image_surface_get_data(s_) + y * cairo_image_surface_get_stride(s_) + x * 4;
        return {p[2], p[1], p[0]};
    }

private:
    cairo_surface_t* s_;
};

struct ControlOptions {
    std::filesystem::path skin;
    bool graphicsHost = true;
};

class Control {
public:
    explicit Control(const std::wstring& id, ControlOptions options = {})
        : description_(*pack().description.find(wh::utf8FromWide(id), 2)) {
        cairo_ = new wh_host::CairoFactory;
        factory_ = new wh_host::RecordingFactory(cairo_, calls_, "");
        wh_host::GuiHostOptions o;
        o.drawingFactory = factory_;
        o.graphicsHost = options.graphicsHost;
        o.skinFolder = options.skin;
        host = wh_host::GuiHost::create(o);
        module = wh_host::GuiModule::create(pack().file.factory(), id, 2, host->unknown());
        if (!module) throw std::runtime_error("no module " + wh::utf8FromWide(id));
        void* answer = nullptr;
        module->object()->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI3, &answer);
        gfx = static_cast<wh_gui_api::IMpGraphics3*>(answer);
        for (const wh_host::PinDescription& p : description_.pins)
            if (!p.output)
                module->setPin(p.id, p.defaultBytes.data(),
                               static_cast<int32>(p.defaultBytes.size()));
        for (const wh_host::PinDescription& p : description_.pins)
            if (!p.output) module->notifyPin(p.id);
        module->initialize();
    }
    ~Control() {
        if (gfx) gfx->release();
        module.reset();
        factory_->release();
        cairo_->release();
    }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int32 pin(const std::string& name) const {
        const wh_host::PinDescription* p = description_.pinByName(name);
        if (!p) throw std::runtime_error("no pin " + name);
        return p->id;
    }
    // A value written as the command line writes it, typed by the description.
    void set(const std::string& name, const std::string& value) {
        const wh_host::PinDescription* p = description_.pinByName(name);
        const auto bytes = p ? wh_host::encodePinValue(p->type, value) : std::nullopt;
        if (!bytes) throw std::runtime_error("no value " + name + "=" + value);
        module->setPin(p->id, bytes->data(), static_cast<int32>(bytes->size()));
        module->notifyPin(p->id);
    }
    void arrange(float w, float h) {
        w_ = w;
        h_ = h;
        gfx->arrange({0, 0, w, h});
    }

    // The calls of one drawing pass, factory calls included.
    wh_host::CallList record() {
        calls_->clear();
        Pixels pixels{int(w_), int(h_)};
        auto* cairo = new wh_host::CairoDeviceContext(cairo_, pixels.surface(), false);
        auto* recorder = new wh_host::RecordingDeviceContext(cairo, calls_);
        cairo->release();
        const int32 drew = gfx->OnRender(recorder);
        recorder->release();
        if (drew != 0) throw std::runtime_error("OnRender answered " + std::to_string(drew));
        wh_host::CallList calls = *calls_;
        calls_->clear();
        return calls;
    }
    std::unique_ptr<Pixels> render() {
        auto pixels = std::make_unique<Pixels>(int(w_), int(h_));
        render(*pixels);
        return pixels;
    }
    // One drawing pass onto the surface as it is.
    void render(Pixels& pixels) {
        auto* cairo = new wh_host::CairoDeviceContext(cairo_, pixels.surface(), false);
        const int32 drew = gfx->OnRender(cairo);
        cairo->release();
        calls_->clear();
        if (drew != 0) throw std::runtime_error("OnRender answered " + std::to_string(drew));
    }

    int32 down(float x, float y, int32 flags = 0x10) { return gfx->onPointerDown(flags, {x, y}); }
    int32 move(float x, float y, int32 flags = 0x10) { return gfx->onPointerMove(flags, {x, y}); }
    int32 up(float x, float y, int32 flags = 0x10) { return gfx->onPointerUp(flags, {x, y}); }
    int32 wheel(int32 delta, int32 flags = 0) { return gfx->onMouseWheel(flags, delta, {5, 5}); }

    // The values the module transmitted on a pin since the last clear.
    std::vector<int32> sentInts(const std::string& name) const {
        std::vector<int32> v;
        for (const wh_host::Transmission& t : host->transmissions)
            if (t.pinId == pin(name)) v.push_back(t.asInt());
        return v;
    }
    std::vector<bool> sentBools(const std::string& name) const {
        std::vector<bool> v;
        for (const wh_host::Transmission& t : host->transmissions)
            if (t.pinId == pin(name)) v.push_back(t.asBool());
        return v;
    }
    void clearSent() { host->transmissions.clear(); }

    wh_host::Ref<wh_host::GuiHost> host;
    std::unique_ptr<wh_host::GuiModule> module;
    wh_gui_api::IMpGraphics3* gfx = nullptr;

private:
    const wh_host::ModuleDescription& description_;
    std::shared_ptr<wh_host::CallList> calls_ = std::make_shared<wh_host::CallList>();
    wh_host::CairoFactory* cairo_ = nullptr;
    wh_host::RecordingFactory* factory_ = nullptr;
    float w_ = 0, h_ = 0;
};

// A colour as the recording context writes it, from sRGB codes (written out
// here as the reference, not taken from the framework).
inline std::string colour(int r, int g, int b, int a = 255) {
    auto linear = [](int code) {
        const double c = code * 0.003921568859368563;
        return static_cast<float>(c <= 0.0404482362771082 ? c / 12.92
                                                          : std::pow((c + 0.055) / 1.055, 2.4));
    };
    return wh_host::formatColor(WhDrawing_API::MP1_COLOR{linear(r), linear(g), linear(b),
                                                         float(a) * 0.003921568859368563f});
}

} // namespace tevra_test
