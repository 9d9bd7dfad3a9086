/*
 * Wraps a device context and a factory. Each call is passed to the wrapped object unchanged, and
 * one text line describing it, with any non-zero result, is appended to a call list shared by
 * every wrapper made from the same one. Arguments that are host objects are described through
 * their live registries, so a stale or foreign pointer prints as unknown. Factories and offscreen
 * targets obtained through a wrapper are wrapped in turn. Each gets its own prefix, so lines from
 * nested targets can be told apart.
 */
#include "recording_context.h"

#include <cstdio>

namespace wh_host {

namespace {

// Quotes and backslashes get a backslash, and bytes below 0x20 become \xNN, so "a<newline>b"
// prints as "a\x0ab". Bytes from 0x80 up, as in UTF-8, are copied unchanged.
std::string quoted(const char* text, int32 byteCount) {
    if (!text) return "null";
    std::string out = "\"";
    for (int32 i = 0; i < byteCount; ++i) {
        const char c = text[i];
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string quoted(const char* text) {
    return text ? quoted(text, static_cast<int32>(std::char_traits<char>::length(text))) : "null";
}

std::string rectText(const MP1_RECT* r) { return r ? formatRect(*r) : "null"; }

} // namespace

std::string describeBrush(IMpBrush* brush) {
    if (!brush) return "null";
    // Only pointers known to LiveBrushes are dereferenced. Any other non-null pointer gives
    // "unknown".
    const BrushSource* b = LiveBrushes::find(brush);
    return b ? b->describe() : "unknown";
}

std::string describeTextFormat(IMpTextFormat* format) {
    if (!format) return "null";
    const CairoTextFormat* f = LiveTextFormats::find(format);
    return f ? f->describe() : "unknown";
}

std::string describeGeometry(IMpPathGeometry* geometry) {
    if (!geometry) return "null";
    const CairoPathGeometry* g = LiveGeometries::find(geometry);
    return g ? g->describe() : "unknown";
}

std::string describeBitmap(IMpBitmap* bitmap) {
    if (!bitmap) return "null";
    // A bitmap is described by its size alone.
    CairoBitmap* b = LiveBitmaps::find(bitmap);
    if (!b) return "unknown";
    return "bitmap(" + std::to_string(b->width()) + "x" + std::to_string(b->height()) + ")";
}

std::string describeStrokeStyle(IMpStrokeStyle* style) {
    if (!style) return "null";
    const CairoStrokeStyle* s = LiveStrokeStyles::find(style);
    return s ? s->describe() : "unknown";
}

RecordingDeviceContext::RecordingDeviceContext(IMpDeviceContext* inner,
                                               std::shared_ptr<CallList> calls, std::string prefix)
    : inner_(inner), calls_(std::move(calls)), prefix_(std::move(prefix)) {
    // One reference to the wrapped context is held for the wrapper's life and released in the
    // destructor.
    inner_->addRef();
}

RecordingDeviceContext::~RecordingDeviceContext() { inner_->release(); }

int32 RecordingDeviceContext::note(const std::string& line, int32 result) {
    // A zero result adds nothing. For example, with prefix "offscreen1: " and result 3, popClip is
    // logged as "offscreen1: popClip() -> 3". The result is returned so callers pass it on
    // unchanged.
    calls_->push_back(prefix_ + line + (result == 0 ? "" : " -> " + std::to_string(result)));
    return result;
}

int32 RecordingDeviceContext::getFactory(IMpFactory** factory) {
    if (!factory) return note("getFactory(null)", wh::MP_FAIL);
    IMpFactory* inner = nullptr;
    // *factory is cleared after this call, so it is null whenever the inner context gives no
    // factory.
    const int32 r = inner_->getFactory(&inner);
    *factory = nullptr;
    if (inner) {
        *factory = new RecordingFactory(inner, calls_, prefix_);
        inner->release();
    }
    return note("getFactory()", r);
}

int32 RecordingDeviceContext::createSolidColorBrush(const MP1_COLOR* color,
                                                    IMpSolidColorBrush** brush) {
    return note("createSolidColorBrush(" + (color ? formatColor(*color) : "null") + ")",
                inner_->createSolidColorBrush(color, brush));
}

int32 RecordingDeviceContext::createGradientStops(const MP1_GRADIENT_STOP* stops,
                                                  std::uint32_t count,
                                                  IMpGradientStopCollection** collection) {
    std::string line = "createGradientStops(";
    // At most 64 stops are written into the line. The full count is still passed to the wrapped
    // context.
    for (std::uint32_t i = 0; stops && i < count && i < 64; ++i)
        line += (i ? " " : "") + formatFloat(stops[i].position) + ":" + formatColor(stops[i].color);
    line += ")";
    return note(line, inner_->createGradientStops(stops, count, collection));
}

int32 RecordingDeviceContext::createLinearGradientBrush(
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* gradient, const MP1_BRUSH_PROPERTIES* brush,
    IMpGradientStopCollection* stops, IMpLinearGradientBrush** out) {
    // The inner call runs first so the brush it makes can be described. A null out pointer or no
    // brush gives "none".
    const int32 r = inner_->createLinearGradientBrush(gradient, brush, stops, out);
    std::string line = "createLinearGradientBrush(";
    line += out && *out ? describeBrush(*out) : "none";
    return note(line + ")", r);
}

int32 RecordingDeviceContext::drawLine(MP1_POINT from, MP1_POINT to, IMpBrush* brush,
                                       float strokeWidth, IMpStrokeStyle* strokeStyle) {
    return note("drawLine(" + formatPoint(from) + "," + formatPoint(to) + "," +
                    describeBrush(brush) + "," + formatFloat(strokeWidth) + "," +
                    describeStrokeStyle(strokeStyle) + ")",
                inner_->drawLine(from, to, brush, strokeWidth, strokeStyle));
}

int32 RecordingDeviceContext::fillRectangle(const MP1_RECT* rect, IMpBrush* brush) {
    return note("fillRectangle(" + rectText(rect) + "," + describeBrush(brush) + ")",
                inner_->fillRectangle(rect, brush));
}

int32 RecordingDeviceContext::fillRoundedRectangle(const MP1_ROUNDED_RECT* rect, IMpBrush* brush) {
    const std::string r = rect ? formatRect(rect->rect) + "," + formatFloat(rect->radiusX) + "," +
                                     formatFloat(rect->radiusY)
                               : "null";
    return note("fillRoundedRectangle(" + r + "," + describeBrush(brush) + ")",
                inner_->fillRoundedRectangle(rect, brush));
}

int32 RecordingDeviceContext::fillEllipse(const MP1_ELLIPSE* e, IMpBrush* brush) {
    const std::string r =
        e ? formatPoint(e->point) + "," + formatFloat(e->radiusX) + "," + formatFloat(e->radiusY)
          : "null";
    return note("fillEllipse(" + r + "," + describeBrush(brush) + ")",
                inner_->fillEllipse(e, brush));
}

int32 RecordingDeviceContext::drawGeometry(IMpPathGeometry* geometry, IMpBrush* brush,
                                           float strokeWidth, IMpStrokeStyle* strokeStyle) {
    return note("drawGeometry(" + describeGeometry(geometry) + "," + describeBrush(brush) + "," +
                    formatFloat(strokeWidth) + "," + describeStrokeStyle(strokeStyle) + ")",
                inner_->drawGeometry(geometry, brush, strokeWidth, strokeStyle));
}

int32 RecordingDeviceContext::fillGeometry(IMpPathGeometry* geometry, IMpBrush* brush,
                                           IMpBrush* opacityBrush) {
    return note("fillGeometry(" + describeGeometry(geometry) + "," + describeBrush(brush) + "," +
                    describeBrush(opacityBrush) + ")",
                inner_->fillGeometry(geometry, brush, opacityBrush));
}

int32 RecordingDeviceContext::drawBitmap(IMpBitmap* bitmap, const MP1_RECT* destination,
                                         float opacity, int32 interpolation,
                                         const MP1_RECT* source) {
    return note("drawBitmap(" + describeBitmap(bitmap) + "," + rectText(destination) + "," +
                    formatFloat(opacity) + "," + std::to_string(interpolation) + "," +
                    rectText(source) + ")",
                inner_->drawBitmap(bitmap, destination, opacity, interpolation, source));
}

int32 RecordingDeviceContext::drawTextUtf8(const char* utf8, int32 byteCount,
                                           IMpTextFormat* textFormat, const MP1_RECT* layoutRect,
                                           IMpBrush* brush, int32 options) {
    // A negative count is logged as "invalid" instead of being read as a length.
    const std::string text = byteCount >= 0 ? quoted(utf8, byteCount) : "invalid";
    return note("drawTextUtf8(" + text + "," + describeTextFormat(textFormat) + "," +
                    rectText(layoutRect) + "," + describeBrush(brush) + "," +
                    std::to_string(options) + ")",
                inner_->drawTextUtf8(utf8, byteCount, textFormat, layoutRect, brush, options));
}

int32 RecordingDeviceContext::setTransform(const MP1_MATRIX_3X2* m) {
    const std::string t = m ? "(" + formatFloat(m->_11) + "," + formatFloat(m->_12) + "," +
                                  formatFloat(m->_21) + "," + formatFloat(m->_22) + "," +
                                  formatFloat(m->_31) + "," + formatFloat(m->_32) + ")"
                            : "null";
    return note("setTransform" + t, inner_->setTransform(m));
}

int32 RecordingDeviceContext::getTransform(MP1_MATRIX_3X2* transform) {
    return note("getTransform()", inner_->getTransform(transform));
}

int32 RecordingDeviceContext::pushClip(const MP1_RECT* rect) {
    return note("pushClip(" + rectText(rect) + ")", inner_->pushClip(rect));
}

int32 RecordingDeviceContext::popClip() { return note("popClip()", inner_->popClip()); }

int32 RecordingDeviceContext::beginDraw() { return note("beginDraw()", inner_->beginDraw()); }

int32 RecordingDeviceContext::endDraw() { return note("endDraw()", inner_->endDraw()); }

int32 RecordingDeviceContext::createOffscreenTarget(const MP1_SIZE* size,
                                                    IMpBitmapRenderTarget** target) {
    const std::string s =
        size ? "(" + formatFloat(size->width) + "," + formatFloat(size->height) + ")" : "(null)";
    IMpBitmapRenderTarget* inner = nullptr;
    const int32 r = inner_->createOffscreenTarget(size, &inner);
    // The counter advances on every call, failed ones included. Nested targets stack prefixes, for
    // example "offscreen1: offscreen2: ".
    const std::string name = prefix_ + "offscreen" + std::to_string(++offscreenCount_) + ": ";
    if (target) *target = nullptr;
    if (inner) {
        // The target handed out records into the same list. The inner reference is released
        // because the wrapper holds its own. If target is null, the inner target is made and then
        // released.
        if (target) *target = new RecordingDeviceContext(inner, calls_, name);
        inner->release();
    }
    return note("createOffscreenTarget" + s, r);
}

int32 RecordingDeviceContext::getOffscreenBitmap(IMpBitmap** bitmap) {
    return note("getOffscreenBitmap()", inner_->getOffscreenBitmap(bitmap));
}

RecordingFactory::RecordingFactory(IMpFactory* inner, std::shared_ptr<CallList> calls,
                                   std::string prefix)
    : inner_(inner), calls_(std::move(calls)), prefix_(std::move(prefix)) {
    inner_->addRef();
    void* second = nullptr;
    // second starts as null, and inner2_ stays null when the factory does not answer the second
    // interface. getFontFamilyName relies on this.
    inner_->queryInterface(WH_IID_FACTORY2_MPGUI, &second);
    inner2_ = static_cast<IMpFactory2*>(second);
}

RecordingFactory::~RecordingFactory() {
    // Releases the reference obtained by queryInterface in the constructor.
    if (inner2_) inner2_->release();
    inner_->release();
}

int32 RecordingFactory::note(const std::string& line, int32 result) {
    calls_->push_back(prefix_ + line + (result == 0 ? "" : " -> " + std::to_string(result)));
    return result;
}

int32 RecordingFactory::createPathGeometry(IMpPathGeometry** geometry) {
    return note("createPathGeometry()", inner_->createPathGeometry(geometry));
}

int32 RecordingFactory::createTextFormat(const char* fontFamily, void* fontCollection,
                                         int32 fontWeight, int32 fontStyle, int32 fontStretch,
                                         float fontSize, const char* locale,
                                         IMpTextFormat** textFormat) {
    return note("createTextFormat(" + quoted(fontFamily) + "," + std::to_string(fontWeight) + "," +
                    std::to_string(fontStyle) + "," + std::to_string(fontStretch) + "," +
                    formatFloat(fontSize) + ")",
                inner_->createTextFormat(fontFamily, fontCollection, fontWeight, fontStyle,
                                         fontStretch, fontSize, locale, textFormat));
}

int32 RecordingFactory::loadImage(const char* utf8Path, IMpBitmap** bitmap) {
    return note("loadImage(" + quoted(utf8Path) + ")", inner_->loadImage(utf8Path, bitmap));
}

int32 RecordingFactory::createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties,
                                          const float* dashes, int32 dashCount,
                                          IMpStrokeStyle** strokeStyle) {
    // As with gradient brushes, the created style is described only after it exists. Failure or a
    // null out pointer gives "none".
    const int32 r = inner_->createStrokeStyle(properties, dashes, dashCount, strokeStyle);
    return note("createStrokeStyle(" +
                    (strokeStyle && *strokeStyle ? describeStrokeStyle(*strokeStyle) : "none") +
                    ")",
                r);
}

// Family enumeration is passed on unrecorded: its length is the machine's.
int32 RecordingFactory::getFontFamilyName(int32 index, wh::IString* name) {
    // A factory without the second interface gives MP_NOSUPPORT here.
    return inner2_ ? inner2_->getFontFamilyName(index, name) : wh::MP_NOSUPPORT;
}

} // namespace wh_host
