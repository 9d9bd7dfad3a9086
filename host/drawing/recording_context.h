// A device context that writes one line of text per drawing call into a call
// list, then passes the call on to a real device context (so the drawing also
// happens). Brushes, text formats, geometries and bitmaps are written as what
// they are at the time of the call, so a list can be compared exactly.
// Offscreen targets it creates record into the same list with a prefix; the
// factory it hands out records format, geometry, image and stroke creation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cairo_drawing.h"

namespace wh_host {

using CallList = std::vector<std::string>;

class RecordingFactory;

class RecordingDeviceContext final : public Counted<IMpBitmapRenderTarget> {
public:
    // Holds a reference to inner; lines go to calls, each after prefix.
    RecordingDeviceContext(IMpDeviceContext* inner, std::shared_ptr<CallList> calls,
                           std::string prefix = "");
    ~RecordingDeviceContext() override;

    const CallList& calls() const { return *calls_; }

    int32 getFactory(IMpFactory** factory) override;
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

protected:
    bool answers(const wh::MpGuid& iid) const override { return iid == WH_IID_DEVICECONTEXT_MPGUI; }

private:
    int32 note(const std::string& line, int32 result);

    IMpDeviceContext* inner_;
    std::shared_ptr<CallList> calls_;
    std::string prefix_;
    int offscreenCount_ = 0;
};

class RecordingFactory final : public Counted<IMpFactory2> {
public:
    RecordingFactory(IMpFactory* inner, std::shared_ptr<CallList> calls, std::string prefix);
    ~RecordingFactory() override;

    int32 createPathGeometry(IMpPathGeometry** geometry) override;
    int32 createTextFormat(const char* fontFamily, void* fontCollection, int32 fontWeight,
                           int32 fontStyle, int32 fontStretch, float fontSize, const char* locale,
                           IMpTextFormat** textFormat) override;
    int32 loadImage(const char* utf8Path, IMpBitmap** bitmap) override;
    int32 createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                            int32 dashCount, IMpStrokeStyle** strokeStyle) override;
    int32 getFontFamilyName(int32 index, wh::IString* name) override;

protected:
    bool answers(const wh::MpGuid& iid) const override { return iid == WH_IID_FACTORY2_MPGUI; }

private:
    int32 note(const std::string& line, int32 result);

    IMpFactory* inner_;
    IMpFactory2* inner2_ = nullptr;
    std::shared_ptr<CallList> calls_;
    std::string prefix_;
};

// The text of a brush, text format, geometry, bitmap or stroke style as a
// call line shows it ("null" for none, "unknown" for a pointer the host did
// not make).
std::string describeBrush(IMpBrush* brush);
std::string describeTextFormat(IMpTextFormat* format);
std::string describeGeometry(IMpPathGeometry* geometry);
std::string describeBitmap(IMpBitmap* bitmap);
std::string describeStrokeStyle(IMpStrokeStyle* style);

} // namespace wh_host
