// The host's interfaces that GUI modules call: user-interface hosts, the
// fault report, the graphics host, platform menus, file dialogs, the
// context-item sink and protected files. Texts are UTF-8. [ui] the host's user-interface thread.
#pragma once

#include "mp_sdk_common.h"

namespace WhDrawing_API {
struct MP1_RECT;
class IMpFactory;
} // namespace WhDrawing_API

namespace wh {

inline constexpr MpGuid MP_IID_UI_HOST = {
    0x174F9DDC, 0x1850, 0x40DB, {0xBA, 0xF0, 0xE0, 0xB4, 0x1D, 0x07, 0x96, 0x45}};
// MP_IID_UI_HOST: the host of the first GUI interface. [ui]
class IMpUserInterfaceHost : public IMpUnknown {
public:
    virtual int32 pinTransmit(int32 pinId, int32 size, const void* data, int32 voice) = 0;

protected:
    ~IMpUserInterfaceHost() = default;
};

inline constexpr MpGuid MP_IID_UI_HOST2 = {
    0xDE009D92, 0xE281, 0x4F92, {0x99, 0x96, 0x20, 0x0F, 0x49, 0x69, 0x00, 0x28}};
// MP_IID_UI_HOST2 [ui]
class IMpUserInterfaceHost2 : public IMpUnknown {
public:
    virtual int32 pinTransmit(int32 pinId, int32 size, const void* data, int32 voice) = 0;
    virtual int32 unusedSlot4() { return MP_FAIL; }
    virtual int32 unusedSlot5() { return MP_FAIL; }
    virtual int32 unusedSlot6() { return MP_FAIL; }
    virtual int32 unusedSlot7() { return MP_FAIL; }
    // type is "Image" or "ImageMeta"; 0 when the resource exists.
    virtual int32 resolveResourcePath(const char* name, const char* type, IString* path) = 0;
    // Answers an object that answers IProtectedFile2.
    virtual int32 openResourceFile(const char* path, IMpUnknown** file) = 0;
    virtual int32 resolveFilePath(const char* name, const char* extension, IString* path) = 0;

protected:
    ~IMpUserInterfaceHost2() = default;
};

inline constexpr MpGuid MP_IID_GUI_FAULT_REPORT = {
    0x4AC96849, 0xA478, 0x42F7, {0x8A, 0x37, 0x33, 0x97, 0x92, 0x19, 0xCC, 0xF9}};
// MP_IID_GUI_FAULT_REPORT: asked of the user-interface host by a module that
// could not do what the user asked (a file it could not save), so that the
// user learns of it. A host that does not answer it leaves the module to go
// on as it can.
class IMpGuiFaultReport : public IMpUnknown {
public:
    // One fault, as a line of UTF-8 text without the module's name. [ui]
    virtual int32 reportFault(const char* utf8Text) = 0;

protected:
    ~IMpGuiFaultReport() = default;
};

inline constexpr MpGuid MP_IID_CONTEXT_ITEMS_SINK = {
    0xBC152E7E, 0x7FB8, 0x4921, {0x84, 0xEE, 0xBE, 0xD7, 0xCF, 0xD9, 0xA8, 0x97}};
// MP_IID_CONTEXT_ITEMS_SINK [ui]
class IMpContextItemSink : public IMpUnknown {
public:
    virtual int32 addContextItem(const char* text, int32 id, int32 flags) = 0;

protected:
    ~IMpContextItemSink() = default;
};

// A file the host opened for the module. [ui]
class IProtectedFile2 : public IMpUnknown {
public:
    virtual int32 readFileData(char* buffer, int64 size, int32 zero) = 0;
    virtual int32 unusedSlot4() { return MP_FAIL; }
    virtual int32 readFileSize(int64* size) = 0;

protected:
    ~IProtectedFile2() = default;
};

} // namespace wh

namespace wh_gui {

using wh::int32;

inline constexpr wh::MpGuid WH_IID_COMPLETION_CALLBACK = {
    0x709582BA, 0xAF65, 0x43E6, {0xA2, 0x4C, 0xAB, 0x05, 0xF8, 0xD6, 0x98, 0x0B}};
// WH_IID_COMPLETION_CALLBACK: implemented by the module side; a menu or
// dialog reports back through it (0: chosen). [ui]
class ICompletionCallback : public wh::IMpUnknown {
public:
    virtual int32 OnComplete(int32 result) = 0;

protected:
    ~ICompletionCallback() = default;
};

// [ui]
class IMpPlatformMenu : public wh::IMpUnknown {
public:
    virtual int32 addMenuItem(const char* text, int32 id, int32 flags) = 0;
    virtual int32 setAlignment(int32 alignment) = 0; // given 0 after opening
    virtual int32 showMenuAsync(ICompletionCallback* callback) = 0;
    virtual int32 readSelectedId() = 0;

protected:
    ~IMpPlatformMenu() = default;
};

// [ui]
class IMpFileDialog : public wh::IMpUnknown {
public:
    virtual int32 addDialogExtension(const char* extension, const char* description) = 0;
    virtual int32 setDialogFileName(const char* name) = 0;
    virtual int32 setDialogFolder(const char* folder) = 0;
    virtual int32 showDialogAsync(ICompletionCallback* callback) = 0;
    virtual int32 readSelectedPath(wh::IString* path) = 0;

protected:
    ~IMpFileDialog() = default;
};

inline constexpr wh::MpGuid WH_IID_GRAPHICS_HOST = {
    0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};
// WH_IID_GRAPHICS_HOST [ui]
class IMpGraphicsHost : public wh::IMpUnknown {
public:
    virtual int32 unusedSlot3() { return wh::MP_FAIL; }
    virtual int32 queryDrawingFactory(WhDrawing_API::IMpFactory** factory) = 0;
    virtual int32 requestRedraw(const WhDrawing_API::MP1_RECT* rect) = 0; // null: all
    virtual int32 requestRemeasure() = 0;
    virtual int32 capturePointer() = 0;
    virtual int32 queryPointerCapture(int32* captured) = 0; // non-zero: captured
    virtual int32 releasePointer() = 0;
    virtual int32 openPlatformMenu(const WhDrawing_API::MP1_RECT* rect, IMpPlatformMenu** menu) = 0;

protected:
    ~IMpGraphicsHost() = default;
};

inline constexpr wh::MpGuid WH_IID_GRAPHICS_HOST_BASE = {
    0xE4717EA4, 0xCA6D, 0x4FAE, {0x9D, 0x35, 0xBA, 0x95, 0xEB, 0xAA, 0xEA, 0x2B}};
// WH_IID_GRAPHICS_HOST_BASE [ui]
class IMpGraphicsHostBase : public wh::IMpUnknown {
public:
    // dialogType 0 open, 1 save.
    virtual int32 openFileDialog(int32 dialogType, IMpFileDialog** dialog) = 0;

protected:
    ~IMpGraphicsHostBase() = default;
};

} // namespace wh_gui
