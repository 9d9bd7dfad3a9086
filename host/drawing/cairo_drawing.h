// The host's drawing services over Cairo, with Pango for text: the drawing
// factory, device contexts (on a window surface or offscreen), brushes, path
// geometries, stroke styles, text formats and bitmaps with lockable pixels.
// Colours arrive in linear light and are drawn as sRGB. All calls are [ui].
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "host_object.h"
#include "image_file.h"
#include "mp_drawing_api.h"

namespace wh_host {

using namespace WhDrawing_API;

// Linear light to the sRGB value 0..1 that Cairo draws.
double linearToSrgb(double linear);

class CairoFactory;

// A drawing object that a factory made: it holds the factory while it lives
// and answers getFactory with it.
template <class Interface>
class FactoryMade : public Counted<Interface> {
public:
    int32 getFactory(IMpFactory** factory) override;

protected:
    explicit FactoryMade(CairoFactory* factory);
    ~FactoryMade() override;
    CairoFactory* factory_;
};

// Something a brush slot can paint with.
class BrushSource {
public:
    virtual ~BrushSource() = default;
    // A pattern in the user space of the draw call; owned by the brush.
    virtual cairo_pattern_t* pattern() = 0;
    // What the brush paints, for recorded call lists.
    virtual std::string describe() const = 0;
};

class CairoSolidBrush final : public FactoryMade<IMpSolidColorBrush>, public BrushSource {
public:
    CairoSolidBrush(CairoFactory* factory, const MP1_COLOR& color);
    ~CairoSolidBrush() override;
    int32 setColor(const MP1_COLOR* color) override;
    cairo_pattern_t* pattern() override { return pattern_; }
    std::string describe() const override;
    const MP1_COLOR& color() const { return color_; }

private:
    MP1_COLOR color_;
    cairo_pattern_t* pattern_ = nullptr;
};

class CairoGradientStops final : public FactoryMade<IMpGradientStopCollection> {
public:
    CairoGradientStops(CairoFactory* factory, std::vector<MP1_GRADIENT_STOP> stops);
    ~CairoGradientStops() override;
    const std::vector<MP1_GRADIENT_STOP>& stops() const { return stops_; }

private:
    std::vector<MP1_GRADIENT_STOP> stops_;
};

class CairoLinearGradientBrush final : public FactoryMade<IMpLinearGradientBrush>,
                                       public BrushSource {
public:
    CairoLinearGradientBrush(CairoFactory* factory, const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES& g,
                             const MP1_BRUSH_PROPERTIES& b, const CairoGradientStops& stops);
    ~CairoLinearGradientBrush() override;
    cairo_pattern_t* pattern() override { return pattern_; }
    std::string describe() const override;

private:
    std::string description_;
    cairo_pattern_t* pattern_ = nullptr;
};

class CairoStrokeStyle final : public FactoryMade<IMpStrokeStyle> {
public:
    CairoStrokeStyle(CairoFactory* factory, const MP1_STROKE_STYLE_PROPERTIES& properties,
                     std::vector<float> dashes);
    ~CairoStrokeStyle() override;
    // Sets caps, join, miter limit and dashes for a stroke of this width.
    void apply(cairo_t* cr, double width) const;
    std::string describe() const;

private:
    MP1_STROKE_STYLE_PROPERTIES properties_;
    std::vector<float> dashes_;
};

// A path geometry: figures of straight lines.
class CairoPathGeometry final : public FactoryMade<IMpPathGeometry> {
public:
    struct Figure {
        std::vector<MP1_POINT> points; // the start point first
        bool filled = true;
        bool closed = false;
    };

    explicit CairoPathGeometry(CairoFactory* factory);
    ~CairoPathGeometry() override;
    int32 openGeometry(IMpGeometrySink** sink) override;

    // Adds the figures to the context's path; onlyFilled skips hollow ones.
    void appendPath(cairo_t* cr, bool onlyFilled) const;
    std::string describe() const;

private:
    friend class CairoGeometrySink;
    std::vector<Figure> figures_;
    bool opened_ = false;
};

class CairoGeometrySink final : public Counted<IMpGeometrySink> {
public:
    explicit CairoGeometrySink(CairoPathGeometry* geometry);
    ~CairoGeometrySink() override;
    int32 beginFigure(MP1_POINT startPoint, int32 figureBegin) override;
    int32 endFigure(int32 figureEnd) override;
    int32 closeGeometry() override;
    int32 addLine(MP1_POINT point) override;

private:
    CairoPathGeometry* geometry_; // one reference held
    CairoPathGeometry::Figure figure_;
    bool inFigure_ = false;
    bool closed_ = false;
};

class CairoTextFormat final : public Counted<IMpTextFormat> {
public:
    CairoTextFormat(std::string family, int32 weight, int32 style, int32 stretch, float size);
    ~CairoTextFormat() override;
    int32 setTextAlignment(int32 alignment) override;
    int32 setParagraphAlignment(int32 alignment) override;
    int32 setWordWrapping(int32 wrapping) override;
    int32 getTextExtent(const char* utf8, int32 byteCount, MP1_SIZE* size) override;
    int32 getFontMetrics(MP1_FONT_METRICS* metrics) override;
    int32 setLineSpacing(float spacing, float baseline) override;

    // A layout of the text for this context, laid out in a box of the given
    // width when the format wraps (width <= 0: unbounded).
    PangoLayout* makeLayout(cairo_t* cr, const char* utf8, int32 byteCount, double width) const;
    int32 textAlignment() const { return alignment_; }
    int32 paragraphAlignment() const { return paragraph_; }
    bool wraps() const { return wrapping_ != WORD_WRAPPING_NO_WRAP; }
    // Where the first line's baseline lies below the top of the text, when
    // the format fixes it (a positive line spacing and baseline); else 0.
    float baseline() const { return lineSpacing_ > 0 && baseline_ > 0 ? baseline_ : 0; }
    float size() const { return size_; }
    std::string describe() const;

protected:
    bool answers(const wh::MpGuid& iid) const override { return iid == WH_IID_TEXTFORMAT_MPGUI; }

private:
    std::string family_;
    int32 weight_, style_, stretch_;
    float size_;
    PangoFontDescription* font_ = nullptr;
    int32 alignment_ = TEXT_ALIGN_LEADING;
    int32 paragraph_ = PARAGRAPH_ALIGN_NEAR;
    int32 wrapping_ = WORD_WRAPPING_WRAP;
    float lineSpacing_ = LINE_SPACING_DEFAULT;
    float baseline_ = 0;
};

// The families that text formats find: those installed, and fixed-pitch
// families that modules ask for by name but that are not installed (drawn
// in Liberation Mono, as "Arial" is drawn in Liberation Sans). Sorted.
const std::vector<std::string>& fontFamilies();

class CairoBitmap final : public FactoryMade<IMpBitmap> {
public:
    // Takes over one reference to an ARGB32 image surface.
    CairoBitmap(CairoFactory* factory, cairo_surface_t* surface);
    // Takes over pixels with a side longer than one surface may have.
    CairoBitmap(CairoFactory* factory, BmpPixels pixels);
    ~CairoBitmap() override;
    int32 getPixelSize(MP1_SIZE_U* size) override;
    int32 lockPixels(IMpBitmapPixels** pixels, int32 mode) override;
    // The whole bitmap as one surface, or null when it is too long for one.
    cairo_surface_t* surface() const { return surface_; }
    int width() const;
    int height() const;
    std::uint8_t* data() const;
    int stride() const;
    // A new surface over the pixels from (x, y), w x h of them, all within the
    // bitmap; it reads the bitmap's own pixels and is destroyed before it.
    cairo_surface_t* part(int x, int y, int w, int h) const;

private:
    cairo_surface_t* surface_ = nullptr;
    BmpPixels pixels_;
};

class CairoBitmapPixels final : public Counted<IMpBitmapPixels> {
public:
    CairoBitmapPixels(CairoBitmap* bitmap, int32 mode);
    ~CairoBitmapPixels() override;
    std::uint8_t* getAddress() override;
    int32 getBytesPerRow() override;
    int32 getPixelFormat() override { return PIXEL_FORMAT_PREMULTIPLIED; }

private:
    CairoBitmap* bitmap_; // one reference held
    int32 mode_;
};

class CairoFactory final : public Counted<IMpFactory2> {
public:
    CairoFactory();
    ~CairoFactory() override;
    int32 createPathGeometry(IMpPathGeometry** geometry) override;
    int32 createTextFormat(const char* fontFamily, void* fontCollection, int32 fontWeight,
                           int32 fontStyle, int32 fontStretch, float fontSize, const char* locale,
                           IMpTextFormat** textFormat) override;
    int32 loadImage(const char* utf8Path, IMpBitmap** bitmap) override;
    int32 createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                            int32 dashCount, IMpStrokeStyle** strokeStyle) override;
    // The families of fontFamilies, in its order.
    int32 getFontFamilyName(int32 index, wh::IString* name) override;

protected:
    bool answers(const wh::MpGuid& iid) const override { return iid == WH_IID_FACTORY2_MPGUI; }
};

template <class Interface>
FactoryMade<Interface>::FactoryMade(CairoFactory* factory) : factory_(factory) {
    factory_->addRef();
}

template <class Interface>
FactoryMade<Interface>::~FactoryMade() {
    factory_->release();
}

template <class Interface>
int32 FactoryMade<Interface>::getFactory(IMpFactory** factory) {
    if (!factory) return wh::MP_FAIL;
    factory_->addRef();
    *factory = factory_;
    return wh::MP_OK;
}

// A device context over an ARGB32 image surface: the window the host shows
// (or the PNG that wh-host render writes), or an offscreen render target.
class CairoDeviceContext final : public FactoryMade<IMpBitmapRenderTarget> {
public:
    // Takes a reference to the surface; offscreen targets answer beginDraw,
    // endDraw and getOffscreenBitmap.
    CairoDeviceContext(CairoFactory* factory, cairo_surface_t* surface, bool offscreen);
    ~CairoDeviceContext() override;

    int32 createSolidColorBrush(const MP1_COLOR* color, IMpSolidColorBrush** brush) override;
    int32 createGradientStops(const MP1_GRADIENT_STOP* stops, std::uint32_t count,
                              IMpGradientStopCollection** collection) override;
    int32 createLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradient,
                                    const MP1_BRUSH_PROPERTIES* brush,
                                    IMpGradientStopCollection* stops,
                                    IMpLinearGradientBrush** out) override;
    int32 drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush, float strokeWidth,
                   IMpStrokeStyle* strokeStyle) override;
    int32 fillRectangle(const MP1_RECT* rect, IMpBrush* brush) override;
    int32 fillRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush) override;
    int32 fillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush) override;
    int32 drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float strokeWidth,
                       IMpStrokeStyle* strokeStyle) override;
    int32 fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush, IMpBrush* opacityBrush) override;
    int32 drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                     int32 interpolation, const MP1_RECT* source) override;
    int32 drawTextUtf8(const char* utf8, int32 byteCount, IMpTextFormat* textFormat,
                       const MP1_RECT* layoutRect, IMpBrush* brush, int32 options) override;
    int32 setTransform(const MP1_MATRIX_3X2* transform) override;
    int32 getTransform(MP1_MATRIX_3X2* transform) override;
    int32 pushClip(const MP1_RECT* rect) override;
    int32 popClip() override;
    int32 beginDraw() override;
    int32 endDraw() override;
    int32 createOffscreenTarget(const MP1_SIZE* size, IMpBitmapRenderTarget** target) override;
    int32 getOffscreenBitmap(IMpBitmap** bitmap) override;

    cairo_surface_t* surface() const { return surface_; }
    int clipDepth() const { return clipDepth_; }

protected:
    bool answers(const wh::MpGuid& iid) const override { return iid == WH_IID_DEVICECONTEXT_MPGUI; }

private:
    void applyTransform();
    bool setSource(IMpBrush* brush);
    bool strokeCurrentPath(IMpBrush* brush, float width, IMpStrokeStyle* style);
    void popAllClips();

    cairo_surface_t* surface_;
    cairo_t* cr_;
    bool offscreen_;
    MP1_MATRIX_3X2 transform_{1, 0, 0, 1, 0, 0};
    int clipDepth_ = 0;
};

// Live-object lookups for pointers that come back from modules.
using LiveBrushes = LiveSet<IMpBrush, BrushSource>;
using LiveStops = LiveSet<IMpGradientStopCollection, CairoGradientStops>;
using LiveStrokeStyles = LiveSet<IMpStrokeStyle, CairoStrokeStyle>;
using LiveGeometries = LiveSet<IMpPathGeometry, CairoPathGeometry>;
using LiveTextFormats = LiveSet<IMpTextFormat, CairoTextFormat>;
using LiveBitmaps = LiveSet<IMpBitmap, CairoBitmap>;

// Text for recorded call lists: floats with 9 significant digits.
std::string formatFloat(float value);
std::string formatColor(const MP1_COLOR& color);
std::string formatRect(const MP1_RECT& rect);
std::string formatPoint(const MP1_POINT& point);

} // namespace wh_host
