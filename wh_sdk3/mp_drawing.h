// Thin wrappers over the host's drawing services for drawn modules, the font
// cache and the image cache: colours with their hex-text reader and the sRGB
// lookup tables, reference-holding wrappers of every drawing object, gradient
// brushes, text drawing from wide text, and text formats with a fallback list
// of font families. Everything runs on the user-interface thread [ui].
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mp_drawing_api.h"

namespace wh_sdk {

// 1/255 rounded to float32, used as a double.
inline constexpr double kByteToUnit = 0.003921568859368563;

// Tables of 256 entries, entry 0 is 0 in each.
struct gammaLookupTables {
    float srgbToLinear[256];    // sRGB code to linear light
    float gamma22ToLinear[256]; // code ^ 2.2 (image mask step)
    float srgbBoundary[256];    // linear light halfway between codes j-1 and j
    gammaLookupTables();
};

// One instance of T for the whole module file, built when the file loads.
template <class T>
struct static_holder {
    static const T& get() {
        static const T instance;
        return instance;
    }
};

inline const gammaLookupTables& gammaTables() { return static_holder<gammaLookupTables>::get(); }

} // namespace wh_sdk

namespace WhDrawing {

template <class T>
struct PointBase {
    T x = 0;
    T y = 0;
    PointBase() = default;
    PointBase(T px, T py) : x(px), y(py) {}
    PointBase(const WhDrawing_API::MP1_POINT& p) : x(p.x), y(p.y) {}
    operator WhDrawing_API::MP1_POINT() const { return {float(x), float(y)}; }
};

template <class T>
struct SizeBase {
    T width = 0;
    T height = 0;
    SizeBase() = default;
    SizeBase(T w, T h) : width(w), height(h) {}
    SizeBase(const WhDrawing_API::MP1_SIZE& s) : width(s.width), height(s.height) {}
    operator WhDrawing_API::MP1_SIZE() const { return {float(width), float(height)}; }
};

template <class T>
struct RectBase {
    T left = 0;
    T top = 0;
    T right = 0;
    T bottom = 0;
    RectBase() = default;
    RectBase(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
    RectBase(const WhDrawing_API::MP1_RECT& r)
        : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    operator WhDrawing_API::MP1_RECT() const {
        return {float(left), float(top), float(right), float(bottom)};
    }
    T getWidth() const { return right - left; }
    T getHeight() const { return bottom - top; }
};

using Point = PointBase<float>;
using Size = SizeBase<float>;
using Rect = RectBase<float>;
using SizeU = WhDrawing_API::MP1_SIZE_U;
using FontMetrics = WhDrawing_API::MP1_FONT_METRICS;

struct Matrix3x2 : WhDrawing_API::MP1_MATRIX_3X2 {
    Matrix3x2() : WhDrawing_API::MP1_MATRIX_3X2{1, 0, 0, 1, 0, 0} {}
    Matrix3x2(const WhDrawing_API::MP1_MATRIX_3X2& m) : WhDrawing_API::MP1_MATRIX_3X2(m) {}
    static Matrix3x2 Translation(float x, float y) {
        Matrix3x2 m;
        m._31 = x;
        m._32 = y;
        return m;
    }
};

// Linear-light colour; r, g, b are not sRGB. a is 0..1.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;

    Color() = default;
    Color(float pr, float pg, float pb, float pa = 1.0f) : r(pr), g(pg), b(pb), a(pa) {}
    // From 0xAARRGGBB, each colour byte an sRGB code.
    static Color FromArgb(std::uint32_t argb);
    // Hex text RRGGBB or AARRGGBB; fewer than 7 characters read as opaque.
    static Color FromHexString(const std::wstring& text);

    operator WhDrawing_API::MP1_COLOR() const { return {r, g, b, a}; }
};

enum class FontWeight : std::int32_t { Light = 300, Normal = 400, Bold = 700 };
enum class FontStyle : std::int32_t { Normal = 0, Oblique = 1, Italic = 2 };
enum class FontStretch : std::int32_t { Normal = 5 };

enum class TextAlignment : std::int32_t { Leading = 0, Trailing = 1, Center = 2 };
enum class ParagraphAlignment : std::int32_t { Near = 0, Far = 1, Center = 2 };
enum class WordWrapping : std::int32_t { Wrap = 0, NoWrap = 1 };
enum class FigureBegin : std::int32_t { Filled = 0, Hollow = 1 };
enum class FigureEnd : std::int32_t { Open = 0, Closed = 1 };

// Holds one reference to a host object, or none (an empty wrapper stands for
// no object). Copying adds a reference; destruction releases it.
template <class I>
class Holder {
public:
    Holder() = default;
    // Takes over a reference that the caller holds.
    explicit Holder(I* object) : object_(object) {}
    Holder(const Holder& other) : object_(other.object_) {
        if (object_) object_->addRef();
    }
    Holder(Holder&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Holder& operator=(const Holder& other) {
        if (other.object_) other.object_->addRef();
        reset();
        object_ = other.object_;
        return *this;
    }
    Holder& operator=(Holder&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~Holder() { reset(); }

    I* get() const { return object_; }
    bool isNull() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_) std::exchange(object_, nullptr)->release();
    }
    // Empties the wrapper and hands out its slot for an out pointer.
    I** put() {
        reset();
        return &object_;
    }

protected:
    I* object_ = nullptr;
};

// Holds a new reference to an object that the caller keeps.
template <class W, class I>
W holdShared(I* object) {
    if (object) object->addRef();
    return W(object);
}

class Factory;

class Brush : public Holder<WhDrawing_API::IMpBrush> {
public:
    using Holder::Holder;
};

class SolidColorBrush : public Holder<WhDrawing_API::IMpSolidColorBrush> {
public:
    using Holder::Holder;
    void SetColor(const Color& color);
    operator Brush() const {
        return holdShared<Brush>(static_cast<WhDrawing_API::IMpBrush*>(object_));
    }
};

class LinearGradientBrush : public Holder<WhDrawing_API::IMpLinearGradientBrush> {
public:
    using Holder::Holder;
    operator Brush() const {
        return holdShared<Brush>(static_cast<WhDrawing_API::IMpBrush*>(object_));
    }
};

class GradientStopCollection : public Holder<WhDrawing_API::IMpGradientStopCollection> {
public:
    using Holder::Holder;
};

class StrokeStyle : public Holder<WhDrawing_API::IMpStrokeStyle> {
public:
    using Holder::Holder;
};

class GeometrySink : public Holder<WhDrawing_API::IMpGeometrySink> {
public:
    using Holder::Holder;
    void BeginFigure(Point start, FigureBegin kind = FigureBegin::Filled);
    void AddLine(Point point);
    void EndFigure(FigureEnd end = FigureEnd::Closed);
    void Close();
};

class PathGeometry : public Holder<WhDrawing_API::IMpPathGeometry> {
public:
    using Holder::Holder;
    GeometrySink Open();
};

class BitmapPixels : public Holder<WhDrawing_API::IMpBitmapPixels> {
public:
    using Holder::Holder;
    std::uint8_t* getAddress() const { return object_ ? object_->getAddress() : nullptr; }
    std::int32_t getBytesPerRow() const { return object_ ? object_->getBytesPerRow() : 0; }
    std::int32_t getPixelFormat() const { return object_ ? object_->getPixelFormat() : 0; }
};

class Bitmap : public Holder<WhDrawing_API::IMpBitmap> {
public:
    using Holder::Holder;
    SizeU GetSize() const;
    // mode: WhDrawing_API::LOCK_READ or LOCK_READ_WRITE.
    BitmapPixels lockPixels(std::int32_t mode = WhDrawing_API::LOCK_READ) const;
    // The raw factory pointer (not held), as the image cache keys its entries.
    WhDrawing_API::IMpFactory* GetFactoryPointer() const;
};

class TextFormat_readonly : public Holder<WhDrawing_API::IMpTextFormat> {
public:
    using Holder::Holder;
    Size GetTextExtentU(const std::string& utf8) const;
    FontMetrics GetFontMetrics() const;
};

class TextFormat : public TextFormat_readonly {
public:
    using TextFormat_readonly::TextFormat_readonly;
    void SetTextAlignment(TextAlignment alignment);
    void SetParagraphAlignment(ParagraphAlignment alignment);
    void SetWordWrapping(WordWrapping wrapping);
    void SetLineSpacing(float spacing, float baseline);
};

// The drawing factory with its map of available font families.
class Factory : public Holder<WhDrawing_API::IMpFactory> {
public:
    // Ordered family names; points into the caller's strings, which must
    // outlive the stack.
    struct FontStack {
        std::vector<const char*> names;
        FontStack() = default;
        FontStack(const std::vector<std::string>& families);
        FontStack(std::initializer_list<const char*> families) : names(families) {}
    };

    using Holder::Holder;
    Factory(const Factory& other);
    Factory(Factory&& other) noexcept;
    Factory& operator=(const Factory& other);
    Factory& operator=(Factory&& other) noexcept;
    ~Factory();

    PathGeometry CreatePathGeometry() const;
    TextFormat CreateTextFormat(const char* family, float size,
                                FontWeight weight = FontWeight::Normal,
                                FontStyle style = FontStyle::Normal,
                                FontStretch stretch = FontStretch::Normal) const;
    // A format whose font is the first family of the stack that the host has,
    // sized so that height is its body height (ascent + descent) or, with
    // heightIsCapHeight, its cap height. Empty when the host gives no format.
    TextFormat CreateTextFormat2(float height, const FontStack& stack,
                                 FontWeight weight = FontWeight::Normal,
                                 FontStyle style = FontStyle::Normal,
                                 FontStretch stretch = FontStretch::Normal,
                                 bool heightIsCapHeight = false);
    Bitmap LoadImageU(const std::string& utf8Path) const;
    StrokeStyle CreateStrokeStyle(
        const WhDrawing_API::MP1_STROKE_STYLE_PROPERTIES& properties) const;

    // Body ratio and cap ratio of each family known to be available; 0 until
    // the family has been measured.
    using Availability = std::unordered_map<std::string, std::pair<float, float>>;
    const Availability& availability() const { return availability_; }

private:
    void enterFamilies(const FontStack& stack);
    void releaseFactory2();

    Availability availability_;
    WhDrawing_API::IMpFactory2* factory2_ = nullptr;
};

// Drawing on the device context that OnRender receives.
class Graphics_base : public Holder<WhDrawing_API::IMpDeviceContext> {
public:
    Graphics_base() = default;
    // Asks the context for WH_IID_DEVICECONTEXT_MPGUI and holds the answer.
    explicit Graphics_base(wh::IMpUnknown* context);

    Factory GetFactory() const;
    SolidColorBrush CreateSolidColorBrush(const Color& color) const;
    GradientStopCollection CreateGradientStopCollection(
        const std::vector<WhDrawing_API::MP1_GRADIENT_STOP>& stops) const;
    // A brush from first at start to second at end.
    LinearGradientBrush CreateLinearGradientBrush(const Color& first, const Color& second,
                                                  Point start, Point end) const;

    void DrawLine(Point from, Point to, const Brush& brush, float strokeWidth = 1.0f,
                  const StrokeStyle& strokeStyle = StrokeStyle()) const;
    void FillRectangle(const Rect& rect, const Brush& brush) const;
    void FillRoundedRectangle(const Rect& rect, float radiusX, float radiusY,
                              const Brush& brush) const;
    void FillEllipse(Point centre, float radiusX, float radiusY, const Brush& brush) const;
    void DrawGeometry(const PathGeometry& geometry, const Brush& brush, float strokeWidth = 1.0f,
                      const StrokeStyle& strokeStyle = StrokeStyle()) const;
    void FillGeometry(const PathGeometry& geometry, const Brush& brush) const;
    void DrawBitmap(const Bitmap& bitmap, const Rect& destination, const Rect& source,
                    float opacity = 1.0f,
                    std::int32_t interpolation = WhDrawing_API::INTERPOLATION_LINEAR) const;
    void DrawTextU(const std::string& utf8, const TextFormat_readonly& format, const Rect& rect,
                   const Brush& brush, std::int32_t options = 0) const;
    void DrawTextW(const std::wstring& text, const TextFormat_readonly& format, const Rect& rect,
                   const Brush& brush, std::int32_t options = 0) const;

    void SetTransform(const Matrix3x2& transform) const;
    Matrix3x2 GetTransform() const;
    void PushAxisAlignedClip(const Rect& rect) const;
    void PopAxisAlignedClip() const;

    class BitmapRenderTarget CreateCompatibleRenderTarget(Size size) const;
};

// An offscreen render target: draw between BeginDraw and EndDraw, then take
// its bitmap.
class BitmapRenderTarget : public Graphics_base {
public:
    BitmapRenderTarget() = default;
    explicit BitmapRenderTarget(WhDrawing_API::IMpBitmapRenderTarget* target) { object_ = target; }
    void BeginDraw() const;
    void EndDraw() const;
    Bitmap GetBitmap() const;
};

} // namespace WhDrawing
