// A drawn Tevra-Pack module from the built module file, driven as the host
// drives it: its own user-interface host with a Cairo drawing factory (and a
// skin folder when given), pins set and notified, arranged, pointer calls,
// and drawing either recorded call by call or rendered into a Cairo surface
// that pixel probes read. Tests and benchmarks share it.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cairo_drawing.h"
#include "gui_host.h"
#include "gui_module.h"
#include "mp_sdk_gui_gfx.h"
#include "recording_context.h"
#include "tevra_module.h"

namespace tevra_test {

using WhDrawing_API::MP1_POINT;

// One rendered picture; pixels as straight (not premultiplied) 8-bit sRGB.
class Picture {
public:
    struct Pixel {
        int r, g, b, a;
    };
    Picture(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
    // A picture over an opaque ground, so that what a drawing adds shows.
    Picture(int width, int height, Pixel ground) : Picture(width, height) {
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, ground.r / 255.0, ground.g / 255.0, ground.b / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    cairo_surface_t* surface() const { return surface_; }
    Pixel at(int x, int y) const {
        cairo_surface_flush(surface_);
        const unsigned char* p = cairo_image_surface_get_data(surface_) +
                                 y * cairo_image_surface_get_stride(surface_) + x * 4;
        const int a = p[3];
        auto straight = [a](int c) { return a ? (c * 255 + a / 2) / a : 0; };
        return {straight(p[2]), straight(p[1]), straight(p[0]), a};
    }

private:
    cairo_surface_t* surface_;
};

struct DrawnOptions {
    std::filesystem::path skinFolder;
    bool graphicsHost = true;
    bool drawingFactory = true; // handed out by the graphics host
};

class DrawnModule {
public:
    explicit DrawnModule(const std::wstring& id, const DrawnOptions& options = {})
        : factory_(new wh_host::CairoFactory) {
        wh_host::GuiHostOptions o;
        o.drawingFactory = options.drawingFactory ? factory_ : nullptr;
        o.skinFolder = options.skinFolder;
        o.graphicsHost = options.graphicsHost;
        host = wh_host::GuiHost::create(o);
        module = wh_host::GuiModule::create(pack().file.factory(), id, 2, host->unknown());
        if (!module) throw std::runtime_error("no module");
        void* answer = nullptr;
        module->object()->queryInterface(wh_gui_api::WH_IID_GRAPHICS_MPGUI3, &answer);
        gfx = static_cast<wh_gui_api::IMpGraphics3*>(answer);
    }
    ~DrawnModule() {
        if (gfx) gfx->release();
        module.reset();
        factory_->release();
    }
    DrawnModule(const DrawnModule&) = delete;
    DrawnModule& operator=(const DrawnModule&) = delete;

    void arrange(float width, float height) { gfx->arrange({0, 0, width, height}); }
    int32 down(float x, float y, int32 flags = wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON) {
        return gfx->onPointerDown(flags, MP1_POINT{x, y});
    }
    int32 move(float x, float y, int32 flags = wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON) {
        return gfx->onPointerMove(flags, MP1_POINT{x, y});
    }
    int32 up(float x, float y, int32 flags = wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON) {
        return gfx->onPointerUp(flags, MP1_POINT{x, y});
    }

    // The calls of one OnRender on a recording context over a surface of
    // the given size.
    wh_host::CallList calls(int width, int height) {
        auto list = std::make_shared<wh_host::CallList>();
        Picture picture(width, height);
        auto* cairo = new wh_host::CairoDeviceContext(factory_, picture.surface(), false);
        auto* recorder = new wh_host::RecordingDeviceContext(cairo, list);
        cairo->release();
        gfx->OnRender(recorder);
        recorder->release();
        return *list;
    }
    // One OnRender into the picture.
    void render(Picture& picture) {
        auto* cairo = new wh_host::CairoDeviceContext(factory_, picture.surface(), false);
        gfx->OnRender(cairo);
        cairo->release();
    }

    // The values the module transmitted on a pin, in order.
    std::vector<int32> ints(int32 pinId) const {
        std::vector<int32> v;
        for (const auto& t : host->transmissions)
            if (t.pinId == pinId) v.push_back(t.asInt());
        return v;
    }
    std::vector<float> floats(int32 pinId) const {
        std::vector<float> v;
        for (const auto& t : host->transmissions)
            if (t.pinId == pinId) v.push_back(t.asFloat());
        return v;
    }
    std::vector<bool> bools(int32 pinId) const {
        std::vector<bool> v;
        for (const auto& t : host->transmissions)
            if (t.pinId == pinId) v.push_back(t.asBool());
        return v;
    }
    // What the host holds for a pin: the last value transmitted or set.
    int32 lastInt(int32 pinId, int32 otherwise) const {
        const auto v = ints(pinId);
        return v.empty() ? otherwise : v.back();
    }

    wh_host::Ref<wh_host::GuiHost> host;
    std::unique_ptr<wh_host::GuiModule> module;
    wh_gui_api::IMpGraphics3* gfx = nullptr;

private:
    wh_host::CairoFactory* factory_;
};

// A colour as the recording context writes it: the linear-light value that
// Color::FromHexString makes of an opaque sRGB code triple.
inline std::string recordedColour(const std::wstring& hex) {
    const WhDrawing::Color c = WhDrawing::Color::FromHexString(hex);
    return wh_host::formatColor({c.r, c.g, c.b, c.a});
}

} // namespace tevra_test
