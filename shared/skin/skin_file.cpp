#include "skin_file.h"

#include <new>

#include "font_metadata.h"
#include "image_metadata.h"
#include "mp_sdk_gui_host.h"

namespace wh_skin {

bool readSkinFile(wh::IProtectedFile2* file, std::string& text) noexcept {
    text.clear();
    if (!file) return false;
    try {
        wh::int64 size = -1;
        if (file->readFileSize(&size) != wh::MP_OK || size < 0 || size > kMaxSkinTextBytes)
            return false;
        if (size == 0) return true;
        text.resize(static_cast<std::size_t>(size));
        if (file->readFileData(text.data(), size, 0) != wh::MP_OK) {
            text.clear();
            return false;
        }
        return true;
    } catch (...) {
        // Out of memory, or a host that throws through the boundary.
        text.clear();
        return false;
    }
}

} // namespace wh_skin

// Both readers run inside the host's calls: memory exhaustion while parsing
// leaves the defaults instead of escaping.
void ImageMetadata::Serialise(wh::IProtectedFile2* file) {
    try {
        std::string text;
        wh_skin::readSkinFile(file, text);
        SerialiseText(text);
    } catch (const std::bad_alloc&) {
        *this = ImageMetadata{};
    }
}

void SkinMetadata::Serialise(wh::IProtectedFile2* file) {
    try {
        std::string text;
        wh_skin::readSkinFile(file, text);
        SerialiseText(text);
    } catch (const std::bad_alloc&) {
        SerialiseText({});
    }
}
