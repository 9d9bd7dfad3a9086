// The interfaces that GUI modules answer: the first and second GUI interfaces
// and the graphics interfaces of a drawn module, each with its id. The host
// calls them by position: never reorder, insert or remove an operation.
// [ui] the host's user-interface thread, throughout.
#pragma once

#include "mp_drawing_types.h"
#include "mp_sdk_common.h"

namespace WhDrawing_API {
class IMpDeviceContext;
} // namespace WhDrawing_API

namespace wh {

inline constexpr MpGuid MP_IID_GUI_PLUGIN = {
    0xCACB3203, 0x4A57, 0x4209, {0x9E, 0x00, 0x0C, 0x4B, 0x95, 0x04, 0x57, 0xF6}};

// The first GUI interface.
class IMpUserInterface : public IMpUnknown {
public:
    virtual int32 initialize() = 0;
    virtual int32 setPin(int32 pinId, int32 voice, int32 size, void* data) = 0;
    virtual int32 notifyPin(int32 pinId, int32 voice) = 0;
    virtual int32 receiveMessageFromAudio(int32 id, int32 size, void* data) = 0;
    virtual int32 onCreateContextMenu() = 0;
    virtual int32 onContextMenu(int32 selection) = 0;

protected:
    ~IMpUserInterface() = default;
};

inline constexpr MpGuid MP_IID_GUI_PLUGIN2 = {
    0x9CD06775, 0xF5C2, 0x4321, {0x81, 0x2D, 0x09, 0x58, 0x15, 0x32, 0x94, 0xB8}};
inline constexpr MpGuid MP_IID_GUI_PLUGIN2B = {
    0x21B0EC11, 0x6B66, 0x4B72, {0x92, 0x8E, 0x77, 0xE9, 0x3A, 0x31, 0xA6, 0x28}};

// The second GUI interface.
class IMpUserInterface2 : public IMpUnknown {
public:
    virtual int32 setHost(IMpUnknown* host) = 0;
    virtual int32 initialize() = 0;
    virtual int32 setPin(int32 pinId, int32 voice, int32 size, const void* data) = 0;
    virtual int32 receiveMessageFromAudio(int32 id, int32 size, const void* data) = 0;
    virtual int32 populateContextMenu(float x, float y, IMpUnknown* itemSink) = 0;
    virtual int32 onContextMenu(int32 selection) = 0;
    virtual int32 getToolTip(float x, float y, IMpUnknown* returnString) = 0;
    virtual int32 notifyPin(int32 pinId, int32 voice) = 0;

protected:
    ~IMpUserInterface2() = default;
};

// Same table as IMpUserInterface2, answered under its own id.
class IMpUserInterface2B : public IMpUserInterface2 {
protected:
    ~IMpUserInterface2B() = default;
};

} // namespace wh

namespace wh_gui_api {

using wh::int32;
using WhDrawing_API::MP1_POINT;
using WhDrawing_API::MP1_RECT;
using WhDrawing_API::MP1_SIZE;

// Each graphics interface extends the one before it; one part of a drawn
// module answers all three ids.
inline constexpr wh::MpGuid WH_IID_GRAPHICS_MPGUI = {
    0x4540C6EE, 0x98AB, 0x4C79, {0xB8, 0x57, 0x66, 0xAE, 0x64, 0x24, 0x91, 0x25}};
inline constexpr wh::MpGuid WH_IID_GRAPHICS_MPGUI2 = {
    0x6AEF51B9, 0xC92A, 0x472B, {0xA5, 0x3E, 0x4A, 0x47, 0x6D, 0xF8, 0x5C, 0x85}};
inline constexpr wh::MpGuid WH_IID_GRAPHICS_MPGUI3 = {
    0xCE4448E5, 0x5DBC, 0x426A, {0xA9, 0x63, 0xE8, 0xCE, 0x0E, 0x2C, 0x25, 0x33}};

// WH_IID_GRAPHICS_MPGUI
class IMpGraphics : public wh::IMpUnknown {
public:
    virtual int32 measure(MP1_SIZE availableSize, MP1_SIZE* desiredSize) = 0;
    virtual int32 arrange(MP1_RECT finalRect) = 0;
    virtual int32 OnRender(WhDrawing_API::IMpDeviceContext* context) = 0;
    virtual int32 onPointerDown(int32 flags, MP1_POINT point) = 0;
    virtual int32 onPointerMove(int32 flags, MP1_POINT point) = 0;
    virtual int32 onPointerUp(int32 flags, MP1_POINT point) = 0;

protected:
    ~IMpGraphics() = default;
};

// WH_IID_GRAPHICS_MPGUI2
class IMpGraphics2 : public IMpGraphics {
public:
    virtual int32 hitTest(MP1_POINT point) = 0;
    virtual int32 getToolTip(MP1_POINT point, wh::IString* text) = 0;

protected:
    ~IMpGraphics2() = default;
};

// WH_IID_GRAPHICS_MPGUI3
class IMpGraphics3 : public IMpGraphics2 {
public:
    virtual int32 hitTest2(int32 flags, MP1_POINT point) = 0;
    virtual int32 onMouseWheel(int32 flags, int32 delta, MP1_POINT point) = 0;
    virtual int32 setHover(bool isMouseOverMe) = 0;

protected:
    ~IMpGraphics3() = default;
};

// Pointer flags: the primary (left) button.
inline constexpr int32 GG_POINTER_FLAG_FIRSTBUTTON = 0x10;

} // namespace wh_gui_api
