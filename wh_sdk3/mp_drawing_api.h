// The host's drawing services as the module side calls them: the device
// context, the drawing factory, text formats, brushes, path geometries,
// stroke styles, bitmaps with their locked pixels, and offscreen targets.
//
// Every interface is a table of virtual operations whose order is fixed: the
// host and the module side call by position. A slot that the module side never
// calls is kept as unusedSlotN so that the later slots keep their places.
// Objects handed out through an out pointer carry one reference.
// Colours are linear light (not sRGB), alpha 0..1. All calls are [ui].
#pragma once

#include <cstdint>

#include "mp_drawing_types.h"
#include "mp_sdk_common.h"

namespace WhDrawing_API {

using wh::int32;

struct MP1_SIZE_U {
    std::uint32_t width;
    std::uint32_t height;
};

struct MP1_ROUNDED_RECT {
    MP1_RECT rect;
    float radiusX;
    float radiusY;
};

struct MP1_ELLIPSE {
    MP1_POINT point; // the centre
    float radiusX;
    float radiusY;
};

struct MP1_COLOR {
    float r;
    float g;
    float b;
    float a;
};

struct MP1_GRADIENT_STOP {
    float position;
    MP1_COLOR color;
};

// Row-vector affine transform: x' = x * _11 + y * _21 + _31, y' = x * _12 + y * _22 + _32.
struct MP1_MATRIX_3X2 {
    float _11, _12;
    float _21, _22;
    float _31, _32;
};

struct MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES {
    MP1_POINT startPoint;
    MP1_POINT endPoint;
};

struct MP1_BRUSH_PROPERTIES {
    float opacity;
    MP1_MATRIX_3X2 transform;
};

// Line ends and joins of a stroke style.
enum MP1_CAP_STYLE : int32 { CAP_FLAT = 0, CAP_SQUARE = 1, CAP_ROUND = 2, CAP_TRIANGLE = 3 };
enum MP1_LINE_JOIN : int32 {
    JOIN_MITER = 0,
    JOIN_BEVEL = 1,
    JOIN_ROUND = 2,
    JOIN_MITER_OR_BEVEL = 3
};
enum MP1_DASH_STYLE : int32 {
    DASH_SOLID = 0,
    DASH_DASH = 1,
    DASH_DOT = 2,
    DASH_DASH_DOT = 3,
    DASH_DASH_DOT_DOT = 4,
    DASH_CUSTOM = 5
};

// Eight 32-bit fields; dash lengths and the offset are in stroke widths.
struct MP1_STROKE_STYLE_PROPERTIES {
    int32 startCap;
    int32 endCap;
    int32 dashCap;
    int32 lineJoin;
    float miterLimit;
    int32 dashStyle;
    float dashOffset;
    int32 transformType; // 0: the stroke width follows the transform
};

// Per-pixel sizes of a text format's font, in device-independent pixels.
struct MP1_FONT_METRICS {
    float ascent;
    float descent;
    float lineGap;
    float capHeight;
    float xHeight;
    float underlinePosition;
    float underlineThickness;
    float strikethroughPosition;
    float strikethroughThickness;
};

// Begin-figure kinds and end-figure kinds of a geometry sink.
enum MP1_FIGURE_BEGIN : int32 { FIGURE_BEGIN_FILLED = 0, FIGURE_BEGIN_HOLLOW = 1 };
enum MP1_FIGURE_END : int32 { FIGURE_END_OPEN = 0, FIGURE_END_CLOSED = 1 };

// Text alignment, paragraph alignment and word wrapping of a text format.
enum MP1_TEXT_ALIGNMENT : int32 {
    TEXT_ALIGN_LEADING = 0,
    TEXT_ALIGN_TRAILING = 1,
    TEXT_ALIGN_CENTER = 2
};
enum MP1_PARAGRAPH_ALIGNMENT : int32 {
    PARAGRAPH_ALIGN_NEAR = 0,
    PARAGRAPH_ALIGN_FAR = 1,
    PARAGRAPH_ALIGN_CENTER = 2
};
enum MP1_WORD_WRAPPING : int32 { WORD_WRAPPING_WRAP = 0, WORD_WRAPPING_NO_WRAP = 1 };

// drawTextUtf8 options: bit 1 clips the text to its rectangle.
inline constexpr int32 DRAW_TEXT_OPTIONS_CLIP = 0x2;

// Bitmap interpolation of drawBitmap.
enum MP1_BITMAP_INTERPOLATION : int32 { INTERPOLATION_NEAREST = 0, INTERPOLATION_LINEAR = 1 };

// Lock modes of a bitmap's pixels (bit 0 read, bit 1 write).
enum MP1_LOCK_MODE : int32 { LOCK_READ = 1, LOCK_WRITE = 2, LOCK_READ_WRITE = 3 };

// Pixel formats of locked pixels: 32 bits a pixel, three colour bytes (blue,
// green, red) then alpha, colour premultiplied by alpha. Format 0 premultiplies
// the sRGB codes themselves; format 4 premultiplies in linear light.
enum MP1_PIXEL_FORMAT : int32 {
    PIXEL_FORMAT_PREMULTIPLIED = 0,
    PIXEL_FORMAT_PREMULTIPLIED_LINEAR = 4
};

// Negative line spacing asks for the font's own spacing.
inline constexpr float LINE_SPACING_DEFAULT = -512.0f;

class IMpFactory;

// First slot of every drawing resource but text formats.
class IMpResource : public wh::IMpUnknown {
public:
    virtual int32 getFactory(IMpFactory** factory) = 0;

protected:
    ~IMpResource() = default;
};

class IMpBrush : public IMpResource {
protected:
    ~IMpBrush() = default;
};

class IMpSolidColorBrush : public IMpBrush {
public:
    virtual int32 setColor(const MP1_COLOR* color) = 0;

protected:
    ~IMpSolidColorBrush() = default;
};

class IMpGradientStopCollection : public IMpResource {
protected:
    ~IMpGradientStopCollection() = default;
};

class IMpLinearGradientBrush : public IMpBrush {
protected:
    ~IMpLinearGradientBrush() = default;
};

class IMpStrokeStyle : public IMpResource {
protected:
    ~IMpStrokeStyle() = default;
};

// Receives the figures of a path geometry.
class IMpGeometrySink : public wh::IMpUnknown {
public:
    virtual int32 beginFigure(MP1_POINT startPoint, int32 figureBegin) = 0;
    virtual int32 unusedSlot4() { return wh::MP_FAIL; }
    virtual int32 unusedSlot5() { return wh::MP_FAIL; }
    virtual int32 endFigure(int32 figureEnd) = 0;
    virtual int32 closeGeometry() = 0;
    virtual int32 addLine(MP1_POINT point) = 0;

protected:
    ~IMpGeometrySink() = default;
};

// The dash before openGeometry is the resource's getFactory.
class IMpPathGeometry : public IMpResource {
public:
    virtual int32 openGeometry(IMpGeometrySink** sink) = 0;

protected:
    ~IMpPathGeometry() = default;
};

inline constexpr wh::MpGuid WH_IID_TEXTFORMAT_MPGUI = {
    0xED903255, 0x3FE0, 0x4CE4, {0x8C, 0xD1, 0x97, 0xD7, 0x2D, 0x51, 0xB7, 0xCB}};
// WH_IID_TEXTFORMAT_MPGUI
class IMpTextFormat : public wh::IMpUnknown {
public:
    virtual int32 setTextAlignment(int32 alignment) = 0;
    virtual int32 setParagraphAlignment(int32 alignment) = 0;
    virtual int32 setWordWrapping(int32 wrapping) = 0;
    virtual int32 getTextExtent(const char* utf8, int32 byteCount, MP1_SIZE* size) = 0;
    virtual int32 getFontMetrics(MP1_FONT_METRICS* metrics) = 0;
    virtual int32 setLineSpacing(float spacing, float baseline) = 0;

protected:
    ~IMpTextFormat() = default;
};

// A bitmap's pixels, locked while this object lives; writes change the bitmap.
class IMpBitmapPixels : public wh::IMpUnknown {
public:
    virtual std::uint8_t* getAddress() = 0;
    virtual int32 getBytesPerRow() = 0;
    virtual int32 getPixelFormat() = 0;

protected:
    ~IMpBitmapPixels() = default;
};

class IMpBitmap : public IMpResource {
public:
    virtual int32 unusedSlot4() { return wh::MP_FAIL; }
    virtual int32 unusedSlot5() { return wh::MP_FAIL; }
    virtual int32 unusedSlot6() { return wh::MP_FAIL; }
    virtual int32 getPixelSize(MP1_SIZE_U* size) = 0;
    virtual int32 lockPixels(IMpBitmapPixels** pixels, int32 mode) = 0;

protected:
    ~IMpBitmap() = default;
};

// The drawing factory; answers WH_IID_FACTORY2_MPGUI for IMpFactory2.
class IMpFactory : public wh::IMpUnknown {
public:
    virtual int32 createPathGeometry(IMpPathGeometry** geometry) = 0;
    // collection and locale are always null.
    virtual int32 createTextFormat(const char* fontFamily, void* fontCollection, int32 fontWeight,
                                   int32 fontStyle, int32 fontStretch, float fontSize,
                                   const char* locale, IMpTextFormat** textFormat) = 0;
    virtual int32 unusedSlot5() { return wh::MP_FAIL; }
    virtual int32 loadImage(const char* utf8Path, IMpBitmap** bitmap) = 0;
    // dashes is null and dashCount 0 unless the dash style is custom.
    virtual int32 createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties,
                                    const float* dashes, int32 dashCount,
                                    IMpStrokeStyle** strokeStyle) = 0;

protected:
    ~IMpFactory() = default;
};

inline constexpr wh::MpGuid WH_IID_FACTORY2_MPGUI = {
    0x61568E7F, 0x5256, 0x49C6, {0x95, 0xE6, 0x10, 0x32, 0x7E, 0xB3, 0x3E, 0xC4}};
// WH_IID_FACTORY2_MPGUI
class IMpFactory2 : public IMpFactory {
public:
    // 0 and the name for index 0, 1, ...; non-zero past the last family.
    virtual int32 getFontFamilyName(int32 index, wh::IString* name) = 0;

protected:
    ~IMpFactory2() = default;
};

class IMpBitmapRenderTarget;

inline constexpr wh::MpGuid WH_IID_DEVICECONTEXT_MPGUI = {
    0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};
// WH_IID_DEVICECONTEXT_MPGUI. An offscreen render target answers it all; only
// it takes beginDraw, endDraw and getOffscreenBitmap.
class IMpDeviceContext : public wh::IMpUnknown {
public:
    virtual int32 getFactory(IMpFactory** factory) = 0;
    virtual int32 unusedSlot4() { return wh::MP_FAIL; }
    virtual int32 createSolidColorBrush(const MP1_COLOR* color, IMpSolidColorBrush** brush) = 0;
    virtual int32 createGradientStops(const MP1_GRADIENT_STOP* stops, std::uint32_t count,
                                      IMpGradientStopCollection** collection) = 0;
    virtual int32 createLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradient,
                                            const MP1_BRUSH_PROPERTIES* brush,
                                            IMpGradientStopCollection* stops,
                                            IMpLinearGradientBrush** out) = 0;
    virtual int32 unusedSlot8() { return wh::MP_FAIL; }
    virtual int32 drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush, float strokeWidth,
                           IMpStrokeStyle* strokeStyle) = 0;
    virtual int32 unusedSlot10() { return wh::MP_FAIL; }
    virtual int32 fillRectangle(const MP1_RECT* rect, IMpBrush* brush) = 0;
    virtual int32 unusedSlot12() { return wh::MP_FAIL; }
    virtual int32 fillRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush) = 0;
    virtual int32 unusedSlot14() { return wh::MP_FAIL; }
    virtual int32 fillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush) = 0;
    virtual int32 drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float strokeWidth,
                               IMpStrokeStyle* strokeStyle) = 0;
    virtual int32 fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush,
                               IMpBrush* opacityBrush) = 0;
    virtual int32 drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination, float opacity,
                             int32 interpolation, const MP1_RECT* source) = 0;
    virtual int32 drawTextUtf8(const char* utf8, int32 byteCount, IMpTextFormat* textFormat,
                               const MP1_RECT* layoutRect, IMpBrush* brush, int32 options) = 0;
    virtual int32 setTransform(const MP1_MATRIX_3X2* transform) = 0;
    virtual int32 getTransform(MP1_MATRIX_3X2* transform) = 0;
    virtual int32 pushClip(const MP1_RECT* rect) = 0;
    virtual int32 popClip() = 0;
    virtual int32 unusedSlot24() { return wh::MP_FAIL; }
    virtual int32 unusedSlot25() { return wh::MP_FAIL; }
    virtual int32 beginDraw() = 0;
    virtual int32 endDraw() = 0;
    virtual int32 createOffscreenTarget(const MP1_SIZE* size, IMpBitmapRenderTarget** target) = 0;
    virtual int32 getOffscreenBitmap(IMpBitmap** bitmap) = 0;

protected:
    ~IMpDeviceContext() = default;
};

class IMpBitmapRenderTarget : public IMpDeviceContext {
protected:
    ~IMpBitmapRenderTarget() = default;
};

} // namespace WhDrawing_API
