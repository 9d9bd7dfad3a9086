// One frame of a skin image that holds a grid of equal frames, drawn at its
// pixel size divided by Scale. AnimationPosition (0 to 1) picks the frame and
// vertical drags change it, finer while the fine modifier is held. Pin values
// arrive from the host unchecked: counts, scales and ranges that cannot lay
// out or divide leave the layout and the position as they were.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "ControlSupport.h"
#include "image_cache.h"
#include "mp_sdk_gui_gfx.h"
#include "mp_string.h"

using namespace WhDrawing;

namespace {

constexpr std::int32_t kFineDragFlag = 0x20000;

class HiresImageGui : public wh_gui::MpGuiGfxBase, public ImageCacheClient {
public:
    HiresImageGui() {
        initializePin(imageFile_, &HiresImageGui::onSetFilename);
        initializePin(animationPosition_, &HiresImageGui::onSetAnimationPosition);
        initializePin(mouseDown_);
        initializePin(framesAcross_, &HiresImageGui::onSetSize);
        initializePin(framesDown_, &HiresImageGui::onSetSize);
        initializePin(scale_, &HiresImageGui::onSetSize);
        initializePin(dragRange_);
        initializePin(fineFactor_);
        initializePin(tooltip_);
        initializePin(contextItems_);
        initializePin(contextPick_);
        initializePin(frameCount_);
        initializePin(hover_);
    }

    std::int32_t populateContextMenu(float, float, wh::IMpUnknown* itemSink) override {
        tevra::offerContextItems(itemSink, contextItems_.getValue());
        return wh::MP_OK;
    }

    std::int32_t onContextMenu(std::int32_t selection) override {
        tevra::pickContextItem(contextPick_, selection);
        return wh::MP_OK;
    }

    std::int32_t measure(MP1_SIZE, MP1_SIZE* desired) override {
        if (!desired) return wh::MP_FAIL;
        desired->width = frameWidth_;
        desired->height = frameHeight_;
        return wh::MP_OK;
    }

    std::int32_t OnRender(WhDrawing_API::IMpDeviceContext* context) override {
        Graphics_base g(context);
        if (!g) return wh::MP_OK;
        g.PushAxisAlignedClip(getRect());
        std::int64_t column = 0, row = 0;
        bool framed = bool(bitmap_);
        if (framed && framesAcross_ > 0) {
            // A frame outside the grid (a position beyond 0 to 1, infinite or
            // not a number) shows nothing, so it is not drawn at all: its
            // offset could lie beyond what the host's coordinates hold.
            const double f = std::round(double(laidOutFrames_ - 1) * double(animationPosition_));
            framed = f >= 0 && f < double(laidOutFrames_);
            const std::int64_t frame = framed ? std::int64_t(f) : 0;
            column = frame % framesAcross_;
            row = frame / framesAcross_;
        }
        if (framed) {
            const Matrix3x2 original = g.GetTransform();
            g.SetTransform(translatedBefore(original, -float(column) * frameWidth_,
                                            -float(row) * frameHeight_));
            g.DrawBitmap(bitmap_, destRect_, sourceRect_, 1.0f,
                         WhDrawing_API::INTERPOLATION_LINEAR);
            g.SetTransform(original);
        }
        g.PopAxisAlignedClip();
        return wh::MP_OK;
    }

    std::int32_t onPointerDown(std::int32_t flags, MP1_POINT point) override {
        if (!(flags & wh_gui_api::GG_POINTER_FLAG_FIRSTBUTTON)) return -1;
        if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) host->capturePointer();
        mouseDown_ = true;
        anchorAt(point.y, range());
        return wh::MP_OK;
    }

    std::int32_t onPointerMove(std::int32_t flags, MP1_POINT point) override {
        fineDrag_ = (flags & kFineDragFlag) != 0;
        if (!mouseDown_) return wh::MP_OK;
        const float r = range();
        // A range of 0, NaN or infinity maps no travel to a position.
        if (!(std::isfinite(r) && r != 0.0f)) return wh::MP_OK;
        if (fineDrag_ != fineDragAnchored_) {
            fineDragAnchored_ = fineDrag_;
            anchorAt(point.y, r);
        }
        const float p = 1.0f - std::min(std::max((point.y - dragAnchorY_) / r, 0.0f), 1.0f);
        if (std::isnan(p)) return wh::MP_OK; // a NaN pointer position
        animationPosition_ = p;              // transmitted when it differs, NaN included
        return wh::MP_OK;
    }

    std::int32_t onPointerUp(std::int32_t, MP1_POINT) override {
        mouseDown_ = false;
        if (wh_gui::IMpGraphicsHost* host = getGraphicsHost()) host->releasePointer();
        return wh::MP_OK;
    }

    using MpGuiBase2::getToolTip;
    std::int32_t getToolTip(MP1_POINT, wh::IString* text) override {
        tevra::answerToolTip(tooltip_.getValue(), text);
        return wh::MP_OK;
    }

    std::int32_t setHover(bool hover) override {
        hover_ = hover;
        return wh::MP_OK;
    }

private:
    void onSetFilename() {
        const std::string name = imageFile_.getUtf8();
        bitmap_ = GetImage(name.c_str());
        if (bitmap_) {
            const SizeU size = bitmap_.GetSize();
            sourceRect_ = Rect(0, 0, float(size.width), float(size.height));
        } else if (!name.empty()) {
            reportFault(("cannot read image \"" + name + "\": " + whyNoImage(name)).c_str());
        }
        onSetSize();
    }

    std::string whyNoImage(const std::string& name) const {
        wh_sdk::MpString found;
        wh::IMpUserInterfaceHost2* host = getHost();
        if (!host || host->resolveResourcePath(name.c_str(), "Image", &found) != wh::MP_OK)
            return "the skin has no image of that name";
        return "the host cannot load " + found.str() + " as an image";
    }

    void onSetAnimationPosition() { invalidateRect(); }

    void onSetSize() {
        // A scale that is 0, negative or NaN gives no image size.
        if (!bitmap_ || !(scale_ > 0.0f)) return;
        destRect_ = Rect(0, 0, sourceRect_.getWidth() / scale_, sourceRect_.getHeight() / scale_);
        // Without a whole grid of frames the layout stays as it was.
        if (framesAcross_ <= 0 || framesDown_ <= 0) return;
        laidOutFrames_ = tevra::clampedInt(std::int64_t(framesAcross_) * framesDown_, 0,
                                           std::numeric_limits<std::int32_t>::max());
        frameCount_ = laidOutFrames_;
        frameWidth_ = destRect_.getWidth() / float(framesAcross_);
        frameHeight_ = destRect_.getHeight() / float(framesDown_);
        invalidateMeasure();
        invalidateRect();
    }

    float range() const {
        return fineDrag_ ? float(dragRange_) * float(fineFactor_) : float(dragRange_);
    }

    // The anchor that puts the current position under y. A position that is
    // not finite anchors as 0, so that a drag can bring it back.
    void anchorAt(float y, float r) {
        const float position = std::isfinite(animationPosition_) ? float(animationPosition_) : 0.0f;
        dragAnchorY_ = y - (1.0f - position) * r;
    }

    // The transform that first moves by (x, y), then applies m.
    static Matrix3x2 translatedBefore(const Matrix3x2& m, float x, float y) {
        Matrix3x2 t = m;
        t._31 = x * m._11 + y * m._21 + m._31;
        t._32 = x * m._12 + y * m._22 + m._32;
        return t;
    }

    StringGuiPin imageFile_;
    MpGuiPin<float> animationPosition_;
    MpGuiPin<bool> mouseDown_;
    MpGuiPin<std::int32_t> framesAcross_;
    MpGuiPin<std::int32_t> framesDown_;
    MpGuiPin<float> scale_;
    MpGuiPin<float> dragRange_;
    MpGuiPin<float> fineFactor_;
    MpGuiPin<std::wstring> tooltip_;
    MpGuiPin<std::wstring> contextItems_;
    MpGuiPin<std::int32_t> contextPick_;
    MpGuiPin<std::int32_t> frameCount_;
    MpGuiPin<bool> hover_;

    Bitmap bitmap_;
    Rect sourceRect_{0, 0, 0, 0}; // image pixels
    Rect destRect_{0, 0, 0, 0};   // layout units
    float frameWidth_ = 0;        // layout units
    float frameHeight_ = 0;
    // The frames of the last layout: the frame choice counts these, not
    // what the host may have written to FrameCount since.
    std::int32_t laidOutFrames_ = 0;
    float dragAnchorY_ = 0;
    bool fineDrag_ = false;
    bool fineDragAnchored_ = false;
};

const bool registered = wh::Register<HiresImageGui>::withId(L"Tevra-Hi-Res Image");

} // namespace
