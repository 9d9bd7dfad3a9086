/*
 * Implements the completion handler and the menu, dialog and graphics-host wrappers declared in
 * the header. Menu and dialog calls forward to the held native object, turning wide text into
 * UTF-8, and answer -1 when the wrapper is empty. Each ShowAsync goes through the shared show
 * helper, which installs a new MpCompletionHandler for the host to call back. GraphicsHost holds
 * one reference to the host's graphics interface and opens platform menus through it.
 */
#include "mp_gui_services.h"

#include "it_enum_list.h"
#include "mp_text_convert.h"

namespace wh_gui {

MpCompletionHandler* MpCompletionHandler::create(std::function<void(std::int32_t)> onComplete) {
    return new MpCompletionHandler(std::move(onComplete));
}

// A null out pointer answers -1 and an unknown iid answers -2 with *object cleared; a known iid
// hands out the handler with one added reference.
std::int32_t MpCompletionHandler::queryInterface(const wh::MpGuid& iid, void** object) {
    if (!object) return -1;
    *object = nullptr;
    if (iid == wh::MP_IID_UNKNOWN || iid == WH_IID_COMPLETION_CALLBACK) {
        *object = static_cast<ICompletionCallback*>(this);
        addRef();
        return 0;
    }
    return -2;
}

std::int32_t MpCompletionHandler::release() {
    // The count is kept in a local because after delete no member may be read.
    const std::int32_t count = --refCount_;
    if (count == 0) delete this;
    return count;
}

std::int32_t MpCompletionHandler::OnComplete(std::int32_t result) {
    if (!onComplete_) return 0;
    // The function may drop the wrapper that holds this handler and with it the
    // function itself: run a copy while holding a reference, which goes back
    // however the call ends.
    addRef();
    const std::int32_t answer = wh::guardedSlot([&] {
        const std::function<void(std::int32_t)> onComplete = onComplete_;
        onComplete(result);
        return 0;
    });
    release();
    return answer;
}

} // namespace wh_gui

namespace WhGui {

std::int32_t PopupMenu::AddItem(const std::wstring& text, std::int32_t id, std::int32_t flags) {
    if (!native_) return -1;
    // The temporary UTF-8 string lives until the end of the full expression, so c_str stays valid
    // for the whole call.
    return native_->addMenuItem(wh::utf8FromWide(text).c_str(), id, flags);
}

std::int32_t PopupMenu::SetAlignment(std::int32_t alignment) {
    return native_ ? native_->setAlignment(alignment) : -1;
}

std::int32_t PopupMenu::ShowAsync(std::function<void(std::int32_t)> onComplete) {
    return show(std::move(onComplete), &wh_gui::IMpPlatformMenu::showMenuAsync);
}

std::int32_t PopupMenu::GetSelectedId() { return native_ ? native_->readSelectedId() : -1; }

std::int32_t FileDialog::AddExtensionList(const std::wstring& list) {
    if (!native_) return -1;
    it_enum_list entries(list);
    // An empty list still offers one "*" entry; otherwise each entry becomes one extension and the
    // function answers 0 whatever addDialogExtension returns.
    if (entries.size() == 0) return native_->addDialogExtension("*", "");
    for (entries.First(); !entries.IsDone(); entries.Next())
        native_->addDialogExtension(wh::utf8FromWide(entries.CurrentItem().text).c_str(), "");
    return 0;
}

std::int32_t FileDialog::SetInitialFullPath(const std::string& path) {
    if (!native_) return -1;
    // Example: "C:\a\b.wav" becomes "C:/a/b.wav", giving the file name "b.wav" and the folder
    // "C:/a".
    std::string forward = path;
    for (char& c : forward)
        if (c == '\\') c = '/';
    const auto slash = forward.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? forward : forward.substr(slash + 1);
    native_->setDialogFileName(fileName.c_str());
    native_->setDialogFolder(StripFilename_implementation(forward).c_str());
    return 0;
}

std::int32_t FileDialog::ShowAsync(std::function<void(std::int32_t)> onComplete) {
    return show(std::move(onComplete), &wh_gui::IMpFileDialog::showDialogAsync);
}

std::string FileDialog::GetSelectedFilename() {
    wh_sdk::MpString path;
    if (native_) native_->readSelectedPath(&path);
    return path.str();
}

GraphicsHost::GraphicsHost(wh::IMpUnknown* host) {
    void* found = nullptr;
    // A successful query hands out a reference that host_ takes over; on failure host_ stays null.
    if (host && host->queryInterface(wh_gui::WH_IID_GRAPHICS_HOST, &found) == 0)
        host_ = static_cast<wh_gui::IMpGraphicsHost*>(found);
}

GraphicsHost::GraphicsHost(const GraphicsHost& other) : host_(other.host_) {
    if (host_) host_->addRef();
}

GraphicsHost& GraphicsHost::operator=(const GraphicsHost& other) {
    // Adding the reference before releasing the old one keeps self-assignment from freeing the
    // object.
    if (other.host_) other.host_->addRef();
    if (host_) host_->release();
    host_ = other.host_;
    return *this;
}

GraphicsHost::~GraphicsHost() {
    if (host_) host_->release();
}

PopupMenu GraphicsHost::createPlatformMenu(WhDrawing_API::MP1_POINT p) {
    PopupMenu menu;
    if (!host_) return menu;
    // Example: p = (10, 5) gives the rectangle (10, 5, 130, 25); if the host leaves the slot null,
    // the menu returned is empty.
    const WhDrawing_API::MP1_RECT rect{p.x, p.y, p.x + 120.0f, p.y + 20.0f};
    host_->openPlatformMenu(&rect, menu.put());
    return menu;
}

} // namespace WhGui
