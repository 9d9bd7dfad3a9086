/*
 * Wraps the host's drawing interfaces: each wrapper holds an interface pointer, object_, and when
 * it is null most calls do nothing and return an empty or zero result, so a failed creation passes
 * on as null objects. Colours given as sRGB bytes are turned into linear floats through lookup
 * tables built while the module file loads. Factory adds font choice: CreateTextFormat2 takes the
 * first available family of a stack, measures it once at size 32 to turn a wanted height into a
 * font size, and falls back to Arial. Graphics_base gets its device context by queryInterface and
 * creates brushes, gradients and offscreen targets from it.
 */
#include "mp_drawing.h"

#include <cmath>
#include <cwchar>

#include "mp_string.h"
#include "mp_text_convert.h"

using namespace WhDrawing_API;

namespace wh_sdk {

namespace {

double srgbToLinearValue(double c) {
    return c <= 0.0404482362771082 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The tables are built while the module file loads, before any module exists.
const gammaLookupTables& tablesAtLoad = gammaTables();

} // namespace

// Index 0 is set apart because its boundary would sit half a step below zero. srgbBoundary[j] is
// the linear value halfway between bytes j-1 and j.
gammaLookupTables::gammaLookupTables() {
    srgbToLinear[0] = gamma22ToLinear[0] = srgbBoundary[0] = 0.0f;
    for (int j = 1; j < 256; ++j) {
        srgbToLinear[j] = static_cast<float>(srgbToLinearValue(j * kByteToUnit));
        gamma22ToLinear[j] = static_cast<float>(std::pow(j * kByteToUnit, 2.2));
        srgbBoundary[j] = static_cast<float>(srgbToLinearValue((j - 0.5) * kByteToUnit));
    }
}

} // namespace wh_sdk

namespace WhDrawing {

namespace {

// A host that never ends its family list must not hang the module.
constexpr wh::int32 kMaxFontFamilies = 100000;

// Size 32 is measured; a ratio turns a wanted height into a font size.
constexpr float kMeasureSize = 32.0f;

// A metric that cannot divide (zero, negative, not finite) gives ratio 1:
// the height is then taken as the font size.
float ratioFor(float metric) {
    // Example: ascent plus descent of 40 at size 32 gives 0.8, so a wanted height of 20 becomes
    // size 16; a metric of 0 gives an infinite ratio and a NaN metric a NaN one, and both become
    // 1.
    const float ratio = kMeasureSize / metric;
    return std::isfinite(ratio) && metric > 0.0f ? ratio : 1.0f;
}

} // namespace

Color Color::FromArgb(std::uint32_t v) {
    // The word is read as AARRGGBB: red from bits 16 to 23, green from 8 to 15, blue from 0 to 7
    // through the sRGB table, and alpha from bits 24 to 31 scaled without a curve.
    const auto& t = wh_sdk::gammaTables().srgbToLinear;
    return Color(t[(v >> 16) & 0xFF], t[(v >> 8) & 0xFF], t[v & 0xFF],
                 static_cast<float>(v >> 24) * static_cast<float>(wh_sdk::kByteToUnit));
}

Color Color::FromHexString(const std::wstring& text) {
    // The wide unsigned conversion of the library: blanks, a sign and a 0x
    // prefix are taken, reading stops at the first non-digit, none gives 0.
    // Its long long form is 64 bits on every platform, so the low 32 bits agree.
    auto v = static_cast<std::uint32_t>(std::wcstoull(text.c_str(), nullptr, 16));
    // Text under 7 characters is taken as having no alpha and is made opaque, so "FF0000" gives
    // 0xFFFF0000, while "80FF0000" keeps its 0x80 alpha.
    if (text.size() < 7) v |= 0xFF000000u;
    return FromArgb(v);
}

void SolidColorBrush::SetColor(const Color& color) {
    if (!object_) return;
    // The Color is converted to MP1_COLOR before the call; a null brush ignores the colour.
    const MP1_COLOR c = color;
    object_->setColor(&c);
}

void GeometrySink::BeginFigure(Point start, FigureBegin kind) {
    if (object_) object_->beginFigure(start, static_cast<wh::int32>(kind));
}

void GeometrySink::AddLine(Point point) {
    if (object_) object_->addLine(point);
}

void GeometrySink::EndFigure(FigureEnd end) {
    if (object_) object_->endFigure(static_cast<wh::int32>(end));
}

void GeometrySink::Close() {
    if (object_) object_->closeGeometry();
}

GeometrySink PathGeometry::Open() {
    // The sink stays empty when there is no geometry or the host gives none, and its calls then do
    // nothing.
    GeometrySink sink;
    if (object_) object_->openGeometry(sink.put());
    return sink;
}

SizeU Bitmap::GetSize() const {
    // A null bitmap reports 0 by 0.
    SizeU size{0, 0};
    if (object_) object_->getPixelSize(&size);
    return size;
}

BitmapPixels Bitmap::lockPixels(std::int32_t mode) const {
    BitmapPixels pixels;
    if (object_) object_->lockPixels(pixels.put(), mode);
    return pixels;
}

IMpFactory* Bitmap::GetFactoryPointer() const {
    // The pointer returned carries no reference of its own, so the caller must not release it.
    if (!object_) return nullptr;
    IMpFactory* factory = nullptr;
    object_->getFactory(&factory);
    if (factory) factory->release(); // a key only; the bitmap keeps its factory
    return factory;
}

Size TextFormat_readonly::GetTextExtentU(const std::string& utf8) const {
    // The UTF-8 bytes are measured with their byte count; a null format gives 0 by 0.
    MP1_SIZE size{0, 0};
    if (object_) object_->getTextExtent(utf8.data(), static_cast<wh::int32>(utf8.size()), &size);
    return size;
}

FontMetrics TextFormat_readonly::GetFontMetrics() const {
    FontMetrics metrics{};
    if (object_) object_->getFontMetrics(&metrics);
    return metrics;
}

void TextFormat::SetTextAlignment(TextAlignment alignment) {
    if (object_) object_->setTextAlignment(static_cast<wh::int32>(alignment));
}

void TextFormat::SetParagraphAlignment(ParagraphAlignment alignment) {
    if (object_) object_->setParagraphAlignment(static_cast<wh::int32>(alignment));
}

void TextFormat::SetWordWrapping(WordWrapping wrapping) {
    if (object_) object_->setWordWrapping(static_cast<wh::int32>(wrapping));
}

void TextFormat::SetLineSpacing(float spacing, float baseline) {
    if (object_) object_->setLineSpacing(spacing, baseline);
}

Factory::FontStack::FontStack(const std::vector<std::string>& families) {
    // Holds the strings' c_str pointers, not copies, so the given strings must outlive the stack.
    names.reserve(families.size());
    for (const auto& f : families) names.push_back(f.c_str());
}

Factory::Factory(const Factory& other)
    : Holder(other), availability_(other.availability_), factory2_(other.factory2_) {
    if (factory2_) factory2_->addRef();
}

Factory::Factory(Factory&& other) noexcept
    : Holder(std::move(other)),
      availability_(std::move(other.availability_)),
      factory2_(std::exchange(other.factory2_, nullptr)) {}

// The other's factory2_ gains a reference before this one's is released, so assigning a Factory
// that shares the same factory2_ never drops it to zero.
Factory& Factory::operator=(const Factory& other) {
    if (this != &other) {
        Holder::operator=(other);
        availability_ = other.availability_;
        if (other.factory2_) other.factory2_->addRef();
        releaseFactory2();
        factory2_ = other.factory2_;
    }
    return *this;
}

Factory& Factory::operator=(Factory&& other) noexcept {
    if (this != &other) {
        Holder::operator=(std::move(other));
        availability_ = std::move(other.availability_);
        // The exchange leaves the source's factory2_ null, so its destructor releases nothing.
        releaseFactory2();
        factory2_ = std::exchange(other.factory2_, nullptr);
    }
    return *this;
}

Factory::~Factory() { releaseFactory2(); }

void Factory::releaseFactory2() {
    if (factory2_) std::exchange(factory2_, nullptr)->release();
}

PathGeometry Factory::CreatePathGeometry() const {
    PathGeometry geometry;
    if (object_) object_->createPathGeometry(geometry.put());
    return geometry;
}

TextFormat Factory::CreateTextFormat(const char* family, float size, FontWeight weight,
                                     FontStyle style, FontStretch stretch) const {
    TextFormat format;
    if (object_)
        object_->createTextFormat(family, nullptr, static_cast<wh::int32>(weight),
                                  static_cast<wh::int32>(style), static_cast<wh::int32>(stretch),
                                  size, nullptr, format.put());
    return format;
}

Bitmap Factory::LoadImageU(const std::string& utf8Path) const {
    Bitmap bitmap;
    if (object_) object_->loadImage(utf8Path.c_str(), bitmap.put());
    return bitmap;
}

StrokeStyle Factory::CreateStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES& properties) const {
    StrokeStyle style;
    if (object_) object_->createStrokeStyle(&properties, nullptr, 0, style.put());
    return style;
}

void Factory::enterFamilies(const FontStack& stack) {
    // With factory2_, the host's family list is entered once per Factory, stopping at the first
    // index the host refuses and skipping empty names; Arial is always added, so the fallback can
    // find it. Without it, the stack's first name is simply assumed available, and this runs again
    // on every call. Each entry holds the height and cap-height ratios, where 0 means not yet
    // measured.
    if (factory2_ || !object_) return;
    void* answer = nullptr;
    object_->queryInterface(WH_IID_FACTORY2_MPGUI, &answer);
    factory2_ = static_cast<IMpFactory2*>(answer);
    if (factory2_) {
        availability_.emplace("Arial", std::pair<float, float>(0.0f, 0.0f));
        for (wh::int32 index = 0; index < kMaxFontFamilies; ++index) {
            wh_sdk::MpString name;
            if (factory2_->getFontFamilyName(index, &name) != 0) break;
            if (!name.str().empty())
                availability_.emplace(name.str(), std::pair<float, float>(0, 0));
        }
    } else if (!stack.names.empty() && stack.names.front()) {
        availability_.emplace(stack.names.front(), std::pair<float, float>(0.0f, 0.0f));
    }
}

TextFormat Factory::CreateTextFormat2(float height, const FontStack& stack, FontWeight weight,
                                      FontStyle style, FontStretch stretch,
                                      bool heightIsCapHeight) {
    // Families are tried in stack order, skipping null and unknown names. The first family that
    // gets measured is returned, even if the final format comes out null. A failed metrics call
    // counts as zero metrics, which gives ratio 1.
    if (!object_) return TextFormat();
    enterFamilies(stack);

    for (const char* name : stack.names) {
        if (!name) continue;
        auto found = availability_.find(name);
        if (found == availability_.end()) continue;
        auto& ratios = found->second;
        if (ratios.first == 0.0f) {
            TextFormat measuring = CreateTextFormat(name, kMeasureSize, weight, style, stretch);
            // A family the host cannot make a format for is passed over;
            // it stays unmeasured, so a later call tries it again.
            if (measuring.isNull()) continue;
            FontMetrics m{};
            if (measuring.get()->getFontMetrics(&m) != 0) m = FontMetrics{};
            ratios.first = ratioFor(m.ascent + m.descent);
            ratios.second = ratioFor(m.capHeight);
        }
        // Example: a cap height of 10 at size 32 gives a ratio of 3.2, so a wanted cap height of 5
        // asks for size 16.
        const float size = height * (heightIsCapHeight ? ratios.second : ratios.first);
        TextFormat result = CreateTextFormat(name, size, weight, style, stretch);
        if (result) result.SetLineSpacing(LINE_SPACING_DEFAULT, 0.0f);
        return result;
    }

    static const char* const arial = "Arial";
    // The recursion ends: its stack is Arial alone, so a second failure returns an empty format
    // instead of recursing again.
    if (stack.names.size() == 1 && stack.names.front() && std::string(stack.names.front()) == arial)
        return TextFormat(); // Arial itself could not be made
    return CreateTextFormat2(height, FontStack{arial}, weight, style, stretch, heightIsCapHeight);
}

Graphics_base::Graphics_base(wh::IMpUnknown* context) {
    // object_ stays null when the context is null or lacks the interface, and every drawing call
    // then does nothing.
    if (!context) return;
    void* answer = nullptr;
    context->queryInterface(WH_IID_DEVICECONTEXT_MPGUI, &answer);
    object_ = static_cast<IMpDeviceContext*>(answer);
}

Factory Graphics_base::GetFactory() const {
    Factory factory;
    if (object_) object_->getFactory(factory.put());
    return factory;
}

SolidColorBrush Graphics_base::CreateSolidColorBrush(const Color& color) const {
    SolidColorBrush brush;
    const MP1_COLOR c = color;
    if (object_) object_->createSolidColorBrush(&c, brush.put());
    return brush;
}

GradientStopCollection Graphics_base::CreateGradientStopCollection(
    const std::vector<MP1_GRADIENT_STOP>& stops) const {
    GradientStopCollection collection;
    if (object_)
        object_->createGradientStops(stops.data(), static_cast<std::uint32_t>(stops.size()),
                                     collection.put());
    return collection;
}

LinearGradientBrush Graphics_base::CreateLinearGradientBrush(const Color& first,
                                                             const Color& second, Point start,
                                                             Point end) const {
    LinearGradientBrush brush;
    // Two stops, first at 0 and second at 1, with brush opacity 1 and a default-constructed
    // transform.
    if (!object_) return brush;
    const std::vector<MP1_GRADIENT_STOP> stops{{0.0f, first}, {1.0f, second}};
    GradientStopCollection collection = CreateGradientStopCollection(stops);
    const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES gradient{start, end};
    const MP1_BRUSH_PROPERTIES properties{1.0f, Matrix3x2()};
    object_->createLinearGradientBrush(&gradient, &properties, collection.get(), brush.put());
    return brush; // the stop collection is released on the way out
}

void Graphics_base::DrawLine(Point from, Point to, const Brush& brush, float strokeWidth,
                             const StrokeStyle& strokeStyle) const {
    if (object_) object_->drawLine(from, to, brush.get(), strokeWidth, strokeStyle.get());
}

void Graphics_base::FillRectangle(const Rect& rect, const Brush& brush) const {
    const MP1_RECT r = rect;
    if (object_) object_->fillRectangle(&r, brush.get());
}

void Graphics_base::FillRoundedRectangle(const Rect& rect, float radiusX, float radiusY,
                                         const Brush& brush) const {
    const MP1_ROUNDED_RECT r{rect, radiusX, radiusY};
    if (object_) object_->fillRoundedRectangle(&r, brush.get());
}

void Graphics_base::FillEllipse(Point centre, float radiusX, float radiusY,
                                const Brush& brush) const {
    const MP1_ELLIPSE e{centre, radiusX, radiusY};
    if (object_) object_->fillEllipse(&e, brush.get());
}

void Graphics_base::DrawGeometry(const PathGeometry& geometry, const Brush& brush,
                                 float strokeWidth, const StrokeStyle& strokeStyle) const {
    if (object_) object_->drawGeometry(geometry.get(), brush.get(), strokeWidth, strokeStyle.get());
}

void Graphics_base::FillGeometry(const PathGeometry& geometry, const Brush& brush) const {
    if (object_) object_->fillGeometry(geometry.get(), brush.get(), nullptr);
}

void Graphics_base::DrawBitmap(const Bitmap& bitmap, const Rect& destination, const Rect& source,
                               float opacity, std::int32_t interpolation) const {
    const MP1_RECT d = destination, s = source;
    if (object_) object_->drawBitmap(bitmap.get(), &d, opacity, interpolation, &s);
}

void Graphics_base::DrawTextU(const std::string& utf8, const TextFormat_readonly& format,
                              const Rect& rect, const Brush& brush, std::int32_t options) const {
    const MP1_RECT r = rect;
    if (object_)
        object_->drawTextUtf8(utf8.data(), static_cast<wh::int32>(utf8.size()), format.get(), &r,
                              brush.get(), options);
}

void Graphics_base::DrawTextW(const std::wstring& text, const TextFormat_readonly& format,
                              const Rect& rect, const Brush& brush, std::int32_t options) const {
    // Converts the wide text to UTF-8 and draws it through DrawTextU.
    DrawTextU(wh::utf8FromWide(text), format, rect, brush, options);
}

void Graphics_base::SetTransform(const Matrix3x2& transform) const {
    if (object_) object_->setTransform(&transform);
}

Matrix3x2 Graphics_base::GetTransform() const {
    Matrix3x2 m;
    if (object_) object_->getTransform(&m);
    return m;
}

void Graphics_base::PushAxisAlignedClip(const Rect& rect) const {
    const MP1_RECT r = rect;
    if (object_) object_->pushClip(&r);
}

void Graphics_base::PopAxisAlignedClip() const {
    if (object_) object_->popClip();
}

BitmapRenderTarget Graphics_base::CreateCompatibleRenderTarget(Size size) const {
    // Wraps whatever pointer the host wrote; a null context or a refused request gives a target
    // whose calls do nothing.
    IMpBitmapRenderTarget* target = nullptr;
    const MP1_SIZE s = size;
    if (object_) object_->createOffscreenTarget(&s, &target);
    return BitmapRenderTarget(target);
}

void BitmapRenderTarget::BeginDraw() const {
    if (object_) object_->beginDraw();
}

void BitmapRenderTarget::EndDraw() const {
    if (object_) object_->endDraw();
}

Bitmap BitmapRenderTarget::GetBitmap() const {
    // A null target gives an empty bitmap.
    Bitmap bitmap;
    if (object_) object_->getOffscreenBitmap(bitmap.put());
    return bitmap;
}

} // namespace WhDrawing
