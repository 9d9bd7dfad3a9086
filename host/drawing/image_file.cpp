#include "image_file.h"

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "bmp_image.h"
#include "mp_limits.h"

namespace wh_host {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, then the first chunk's length and type, width and height.
constexpr std::size_t kPngHeadBytes = 24;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// Cairo reads the PNG from the file that was checked, not from its path again.
cairo_status_t readStream(void* closure, unsigned char* data, unsigned int length) {
    auto* in = static_cast<std::istream*>(closure);
    in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
    return in->gcount() == static_cast<std::streamsize>(length) ? CAIRO_STATUS_SUCCESS
                                                                : CAIRO_STATUS_READ_ERROR;
}

cairo_surface_t* bmpSurface(std::istream& in) {
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // The largest picture accepted, with room for headers and a palette.
    if (length <= 0 || static_cast<std::uint64_t>(length) >
                           static_cast<std::uint64_t>(wh::kMaxBitmapPixels) * 4 + 4096)
        return nullptr;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return nullptr;

    BmpPixels pixels;
    if (!decodeBmp(bytes.data(), bytes.size(), pixels)) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                    pixels.argb.data() + static_cast<std::size_t>(y) * pixels.width,
                    static_cast<std::size_t>(pixels.width) * 4);
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

cairo_surface_t* argb32Copy(cairo_surface_t* source) {
    cairo_surface_flush(source);
    cairo_surface_t* copy =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(source),
                                   cairo_image_surface_get_height(source));
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return copy;
}

bool pngClaimedSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width,
                    std::uint32_t& height) {
    if (!bytes || size < kPngHeadBytes ||
        std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    width = bigEndian32(bytes + 16);
    height = bigEndian32(bytes + 20);
    return true;
}

cairo_surface_t* loadImageSurface(const char* utf8Path) {
    if (!utf8Path || !*utf8Path) return nullptr;
    try {
        const std::string_view text(utf8Path);
        std::ifstream in(std::filesystem::path(std::u8string(text.begin(), text.end())),
                         std::ios::binary);
        if (!in) return nullptr;
        std::uint8_t head[kPngHeadBytes] = {};
        in.read(reinterpret_cast<char*>(head), sizeof head);
        const auto got = static_cast<std::size_t>(in.gcount());
        in.clear();
        in.seekg(0);

        cairo_surface_t* surface = nullptr;
        std::uint32_t w = 0, h = 0;
        if (looksLikeBmp(head, got)) {
            surface = bmpSurface(in);
        } else if (pngClaimedSize(head, got, w, h) && wh::bitmapSizeAllowed(w, h)) {
            surface = cairo_image_surface_create_from_png_stream(&readStream, &in);
        }
        if (!surface) return nullptr;
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) return surface;
        // The one pixel layout that bitmaps hand out.
        cairo_surface_t* argb = argb32Copy(surface);
        cairo_surface_destroy(surface);
        return argb;
    } catch (...) {
        return nullptr;
    }
}

} // namespace wh_host
