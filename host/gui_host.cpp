/*
 * Implements the host object that GUI modules query for host interfaces, plus the transmission
 * record, the context-item collector and the in-memory protected file it hands out. queryInterface
 * picks one of the host's interfaces according to the option flags, or opens a seat on the
 * graphics host. pinTransmit records each value and then calls onTransmit. Resource and file names
 * go through resolveBelow, which joins them below the skin or files folder only when they stay
 * inside it. Resource files open as ProtectedFile objects that hold their whole contents and are
 * read front to back.
 */
#include "gui_host.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "mp_limits.h"
#include "mp_text_convert.h"

namespace wh_host {

namespace {

template <class T>
T fromBytes(const std::vector<std::uint8_t>& bytes) {
    T v{};
    // Any size other than exactly sizeof(T) leaves the zero value; for example, 2 bytes asked for
    // as an int32 give 0. memcpy avoids alignment and aliasing issues with the byte buffer.
    if (bytes.size() == sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

bool isRegularFile(const std::filesystem::path& p) {
    // The error_code overload turns a missing path or permission error into false instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

std::int32_t setString(wh::IString* out, const std::string& text) {
    return out->setData(text.data(), static_cast<std::int32_t>(text.size()));
}

} // namespace

// ---- transmissions

std::int32_t Transmission::asInt() const { return fromBytes<std::int32_t>(bytes); }
float Transmission::asFloat() const { return fromBytes<float>(bytes); }
bool Transmission::asBool() const { return !bytes.empty() && bytes[0] != 0; }

std::wstring Transmission::asText() const {
    // Only whole characters are kept: 5 bytes with a 2-byte wchar_t give 2 characters, and the
    // last byte is dropped.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

std::string Transmission::asUtf8() const { return wh::utf8FromWide(asText()); }

// ---- resource names

std::optional<std::filesystem::path> resolveBelow(const std::filesystem::path& folder,
                                                  std::string_view name) {
    if (folder.empty() || name.empty()) return std::nullopt;
    if (name.front() == '/' || name.front() == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt; // a drive
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    // Using <= also processes the part after the last separator. Setting begin to end + 1 ends the
    // loop once end reaches the size. Trace "a/../b": "a" is pushed, ".." pops it, "b" is pushed,
    // giving folder/b.
    while (begin <= name.size()) {
        std::size_t end = name.find_first_of("/\\", begin);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(begin, end - begin);
        if (part == "..") {
            if (parts.empty()) return std::nullopt; // above the folder
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    // Names such as "." or "a/.." would name the folder itself, so they resolve to nothing.
    if (parts.empty()) return std::nullopt;
    std::filesystem::path path = folder;
    for (const std::string_view part : parts)
        path /= std::filesystem::path(std::u8string(part.begin(), part.end()));
    return path;
}

// ---- the user-interface host

Ref<GuiHost> GuiHost::create(GuiHostOptions options) {
    return Ref<GuiHost>::adopt(new GuiHost(std::move(options)));
}

GuiHost::GuiHost(GuiHostOptions options) : options_(std::move(options)) {
    if (!options_.graphicsHost) return;
    // The graphics host receives this host's unknown(). The menu lambda captures this, which is
    // fine because graphics_ is a member and ends with the host.
    graphics_.emplace(options_.drawingFactory, unknown());
    graphics_->setMenuProvider(
        [this](const WhDrawing_API::MP1_RECT* rect, wh_gui::IMpPlatformMenu** menu) {
            return platform_.openMenu(rect, menu);
        });
}

std::int32_t GuiHost::queryInterface(const wh::MpGuid& iid, void** object) {
    if (!object) return -1;
    *object = nullptr;
    // The second interface is tested first, so MP_IID_UNKNOWN yields IMpUserInterfaceHost2 when it
    // is enabled and falls back to the first interface otherwise.
    if (options_.secondInterface && (iid == wh::MP_IID_UI_HOST2 || iid == wh::MP_IID_UNKNOWN)) {
        *object = static_cast<wh::IMpUserInterfaceHost2*>(this);
    } else if (options_.firstInterface &&
               (iid == wh::MP_IID_UI_HOST || iid == wh::MP_IID_UNKNOWN)) {
        *object = static_cast<wh::IMpUserInterfaceHost*>(this);
    } else if (options_.fileDialogs && iid == wh_gui::WH_IID_GRAPHICS_HOST_BASE) {
        *object = static_cast<wh_gui::IMpGraphicsHostBase*>(this);
    } else if (options_.faultReport && iid == wh::MP_IID_GUI_FAULT_REPORT) {
        *object = static_cast<wh::IMpGuiFaultReport*>(this);
    } else if (graphics_ && iid == wh_gui::WH_IID_GRAPHICS_HOST) {
        // openSeat's result is returned directly, skipping the addRef below.
        return graphics_->openSeat(object);
    } else {
        return -2;
    }
    // The caller receives one reference of its own.
    addRef();
    return 0;
}

std::int32_t GuiHost::pinTransmit(std::int32_t pinId, std::int32_t size, const void* data,
                                  std::int32_t voice) {
    // Size 0 with null data is accepted and records an empty value.
    if (size < 0 || (size > 0 && !data)) return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    transmissions.push_back({pinId, voice, std::vector<std::uint8_t>(bytes, bytes + size)});
    if (onTransmit) onTransmit(transmissions.back());
    return 0;
}

std::int32_t GuiHost::resolveResourcePath(const char* name, const char* type, wh::IString* path) {
    if (!name || !type || !path) return -1;
    std::string file = name;
    if (std::strcmp(type, "ImageMeta") == 0) {
        const auto dot = file.find_last_of('.');
        const auto separator = file.find_last_of("/\\");
        // ".txt" is appended when the last name part has no dot: "knob" and "my.dir/knob" gain it,
        // but "knob.png" does not.
        if (dot == std::string::npos || (separator != std::string::npos && separator > dot))
            file += ".txt";
    }
    const auto resolved = resolveBelow(options_.skinFolder, file);
    // Unlike resolveFilePath, the resource must already exist as a regular file.
    if (!resolved || !isRegularFile(*resolved)) return -1;
    const std::u8string text = resolved->u8string();
    return setString(path, std::string(text.begin(), text.end()));
}

std::int32_t GuiHost::openResourceFile(const char* path, wh::IMpUnknown** file) {
    if (!file) return -1;
    *file = nullptr;
    if (!path) return -1;
    const std::string_view text(path);
    Ref<ProtectedFile> opened =
        ProtectedFile::open(std::filesystem::path(std::u8string(text.begin(), text.end())));
    if (!opened) return -1;
    // The local Ref releases its own reference when it goes out of scope, so this addRef leaves
    // the caller holding one.
    opened->addRef();
    *file = static_cast<wh::IProtectedFile2*>(opened.get());
    return 0;
}

// The extension argument is ignored.
std::int32_t GuiHost::resolveFilePath(const char* name, const char*, wh::IString* path) {
    if (!name || !path) return -1;
    const auto resolved = resolveBelow(options_.filesFolder, name);
    if (!resolved) return -1;
    const std::u8string text = resolved->u8string();
    return setString(path, std::string(text.begin(), text.end()));
}

std::int32_t GuiHost::openFileDialog(std::int32_t dialogType, wh_gui::IMpFileDialog** dialog) {
    if (!dialog) return -1;
    *dialog = nullptr;
    // Only dialog types 0 and 1 are accepted.
    if (dialogType != 0 && dialogType != 1) return -1;
    return platform_.openDialog(dialogType, dialog);
}

// ---- context items, protected file

std::int32_t ContextItemSink::addContextItem(const char* text, std::int32_t id,
                                             std::int32_t flags) {
    if (!text) return -1;
    // Items are kept in arrival order; duplicate ids are not checked.
    items.push_back({text, id, flags});
    return 0;
}

Ref<ProtectedFile> ProtectedFile::open(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Skin texts are the only resource files; the modules refuse larger ones too.
    if (ec || size > static_cast<std::uintmax_t>(wh::kMaxSkinTextBytes)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // gcount shrinks the buffer if the file got shorter between the size query and the read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return Ref<ProtectedFile>::adopt(new ProtectedFile(std::move(bytes)));
}

std::int32_t ProtectedFile::readFileData(char* buffer, wh::int64 size, std::int32_t) {
    if (!buffer || size < 0) return -1;
    // position_ never exceeds the size, because each read advances it by at most what is left.
    const std::size_t left = bytes_.size() - position_;
    const std::size_t n =
        static_cast<std::uint64_t>(size) < left ? static_cast<std::size_t>(size) : left;
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    // With 10 bytes, position 6 and a request for 8, 4 bytes are copied, position becomes 10, and
    // -1 is returned.
    return n == static_cast<std::uint64_t>(size) ? 0 : -1;
}

std::int32_t ProtectedFile::readFileSize(wh::int64* size) {
    if (!size) return -1;
    *size = static_cast<wh::int64>(bytes_.size());
    return 0;
}

} // namespace wh_host
