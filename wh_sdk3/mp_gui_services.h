// Platform menus, file dialogs and path helpers for GUI modules, and the
// returned string with them. [ui] throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mp_drawing_types.h"
#include "mp_sdk_gui2.h"
#include "mp_string.h"

namespace wh_gui {

// Completion of a menu or dialog. Always on the heap and counted: the host
// keeps its own reference while a completion is pending, so a wrapper that
// goes away first only detaches it, and a late completion then does nothing.
class MpCompletionHandler final : public ICompletionCallback {
public:
    static MpCompletionHandler* create(std::function<void(std::int32_t)> onComplete);

    std::int32_t queryInterface(const wh::MpGuid& iid, void** object) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    // Calls the stored function (none: nothing); answers 0, or -1 when the
    // function throws.
    std::int32_t OnComplete(std::int32_t result) override;

    // Forgets the function: every later completion is ignored.
    void detach() { onComplete_ = nullptr; }

private:
    explicit MpCompletionHandler(std::function<void(std::int32_t)> onComplete)
        : onComplete_(std::move(onComplete)) {}
    ~MpCompletionHandler() = default;

    std::int32_t refCount_ = 1;
    std::function<void(std::int32_t)> onComplete_;
};

} // namespace wh_gui

namespace WhGui {

namespace detail {

// A native menu or dialog with its completion handler. Moving hands both
// over; destruction releases the native object and detaches the handler.
template <class Native>
class AsyncPlatformObject {
public:
    AsyncPlatformObject() = default;
    AsyncPlatformObject(const AsyncPlatformObject&) = delete;
    AsyncPlatformObject& operator=(const AsyncPlatformObject&) = delete;
    AsyncPlatformObject(AsyncPlatformObject&& other) noexcept
        : native_(other.native_), handler_(other.handler_) {
        other.native_ = nullptr;
        other.handler_ = nullptr;
    }
    AsyncPlatformObject& operator=(AsyncPlatformObject&& other) noexcept {
        if (this != &other) {
            reset();
            native_ = other.native_;
            handler_ = other.handler_;
            other.native_ = nullptr;
            other.handler_ = nullptr;
        }
        return *this;
    }
    ~AsyncPlatformObject() { reset(); }

    bool isNull() const { return native_ == nullptr; }
    explicit operator bool() const { return native_ != nullptr; }
    Native* get() const { return native_; }
    // Drops what is held and gives the slot for an out-pointer of the host.
    Native** put() {
        reset();
        return &native_;
    }
    // Releases the native object; a completion still pending is ignored.
    void reset() {
        if (handler_) {
            handler_->detach();
            handler_->release();
            handler_ = nullptr;
        }
        if (native_) {
            Native* native = native_;
            native_ = nullptr;
            native->release();
        }
    }

protected:
    // The completion may run before show returns and may destroy this wrapper,
    // so nothing of it is touched after the call.
    template <class Show>
    std::int32_t show(std::function<void(std::int32_t)> onComplete, Show showOnNative) {
        if (!native_) return -1;
        if (handler_) {
            handler_->detach();
            handler_->release();
        }
        handler_ = wh_gui::MpCompletionHandler::create(std::move(onComplete));
        Native* native = native_;
        wh_gui::MpCompletionHandler* handler = handler_;
        native->addRef();
        handler->addRef();
        const std::int32_t result = (native->*showOnNative)(handler);
        handler->release();
        native->release();
        return result;
    }

    Native* native_ = nullptr;
    wh_gui::MpCompletionHandler* handler_ = nullptr;
};

} // namespace detail

// A platform popup menu. Operations on an empty wrapper answer -1.
class PopupMenu : public detail::AsyncPlatformObject<wh_gui::IMpPlatformMenu> {
public:
    PopupMenu() = default;
    // Takes over one reference of the native menu.
    explicit PopupMenu(wh_gui::IMpPlatformMenu* native) { native_ = native; }

    std::int32_t AddItem(const std::wstring& text, std::int32_t id, std::int32_t flags = 0);
    std::int32_t SetAlignment(std::int32_t alignment);
    // The host calls back when the menu closes; then read GetSelectedId.
    std::int32_t ShowAsync(std::function<void(std::int32_t)> onComplete);
    std::int32_t GetSelectedId();
};

// A platform file dialog. Operations on an empty wrapper answer -1.
class FileDialog : public detail::AsyncPlatformObject<wh_gui::IMpFileDialog> {
public:
    FileDialog() = default;
    explicit FileDialog(wh_gui::IMpFileDialog* native) { native_ = native; }

    // An enum-list text, one extension per entry; no entries offers "*".
    std::int32_t AddExtensionList(const std::wstring& list);
    // File name and folder from a full path; backslashes count as "/".
    std::int32_t SetInitialFullPath(const std::string& path);
    std::int32_t ShowAsync(std::function<void(std::int32_t)> onComplete);
    // The chosen path (UTF-8), valid when the completion gave 0.
    std::string GetSelectedFilename();
};

// The graphics host of a drawn module, held with one reference.
class GraphicsHost {
public:
    GraphicsHost() = default;
    // Asks the object for WH_IID_GRAPHICS_HOST.
    explicit GraphicsHost(wh::IMpUnknown* host);
    GraphicsHost(const GraphicsHost& other);
    GraphicsHost& operator=(const GraphicsHost& other);
    ~GraphicsHost();

    bool isNull() const { return host_ == nullptr; }
    wh_gui::IMpGraphicsHost* get() const { return host_; }

    // A menu for a 120 x 20 rectangle at p; empty when the host gives none.
    PopupMenu createPlatformMenu(WhDrawing_API::MP1_POINT p);

private:
    wh_gui::IMpGraphicsHost* host_ = nullptr;
};

} // namespace WhGui

// The text after the last "." of the path; empty when a "/" or "\" follows
// every "." or there is none.
template <class S>
S GetExtension(const S& path) {
    const auto dot = path.find_last_of('.');
    if (dot == S::npos) return S();
    const auto separator = path.find_last_of(S{'/', '\\'});
    if (separator != S::npos && separator > dot) return S();
    return path.substr(dot + 1);
}

// The text before the last "/" or "\"; the whole path when it has neither.
template <class S>
S StripFilename_implementation(const S& path) {
    const auto separator = path.find_last_of(S{'/', '\\'});
    return separator == S::npos ? path : path.substr(0, separator);
}
