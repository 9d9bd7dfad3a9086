#include "image_file.h"

#include <cairo.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mp_limits.h"

namespace wh_host {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, then the first chunk's length and type, width and height.
constexpr std::size_t kPngHeadBytes = 24;
// Enough for either header's sizes.
constexpr std::size_t kHeadBytes = 32;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

bool fitsCairo(std::int64_t w, std::int64_t h) {
    return w <= wh::kMaxBitmapSide && h <= wh::kMaxBitmapSide;
}

// Cairo reads the PNG from the file that was checked, not from its path again.
cairo_status_t readStream(void* closure, unsigned char* data, unsigned int length) {
    auto* in = static_cast<std::istream*>(closure);
    in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
    return in->gcount() == static_cast<std::streamsize>(length) ? CAIRO_STATUS_SUCCESS
                                                                : CAIRO_STATUS_READ_ERROR;
}

bool loadBmp(std::istream& in, LoadedImage& image) {
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // The largest picture accepted, with room for headers and a palette.
    if (length <= 0 || static_cast<std::uint64_t>(length) >
                           static_cast<std::uint64_t>(wh::kMaxBitmapPixels) * 4 + 4096)
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return false;

    BmpPixels& pixels = image.pixels;
    if (!decodeBmp(bytes.data(), bytes.size(), pixels)) return false;
    if (!fitsCairo(pixels.width, pixels.height)) return true;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    image.surface = surface;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return true;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                    pixels.argb.data() + static_cast<std::size_t>(y) * pixels.width,
                    static_cast<std::size_t>(pixels.width) * 4);
    cairo_surface_mark_dirty(surface);
    pixels = BmpPixels{};
    return true;
}

// libpng's failures end the decoding through the jump buffer that it keeps.
void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarned(png_structp, png_const_charp) {}
void pngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* in = static_cast<std::istream*>(png_get_io_ptr(png));
    in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
    if (in->gcount() != static_cast<std::streamsize>(length)) png_error(png, "cut short");
}

// A PNG whose side cairo cannot hold, decoded as cairo decodes the others:
// every format to 8-bit RGBA, then premultiplied.
bool decodeLongPng(std::istream& in, BmpPixels& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows; // made before the jump point: nothing is skipped
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out = BmpPixels{};
        return false;
    }
    png_set_read_fn(png, &in, pngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!wh::imageSizeAllowed(width, height)) png_error(png, "too large");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "odd layout");
    out.width = width;
    out.height = height;
    out.argb.resize(std::size_t{width} * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.argb.data() + std::size_t{y} * width);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Each pixel holds R, G, B, A bytes: the word that cairo holds instead.
    for (std::uint32_t& pixel : out.argb) {
        std::uint8_t c[4];
        std::memcpy(c, &pixel, 4);
        auto mul = [a = c[3]](std::uint32_t v) {
            const std::uint32_t t = v * a + 0x80;
            return (t + (t >> 8)) >> 8;
        };
        pixel = std::uint32_t{c[3]} << 24 | mul(c[0]) << 16 | mul(c[1]) << 8 | mul(c[2]);
    }
    return true;
}

bool loadPng(std::istream& in, std::uint32_t w, std::uint32_t h, LoadedImage& image) {
    if (!fitsCairo(w, h)) return decodeLongPng(in, image.pixels);
    image.surface = cairo_image_surface_create_from_png_stream(&readStream, &in);
    return true;
}

// Once for each file: a module may ask for a picture again and again.
void warnTooLarge(const char* path, std::int64_t w, std::int64_t h) {
    static std::mutex lock;
    static std::set<std::string> warned;
    const std::lock_guard<std::mutex> hold(lock);
    if (!warned.insert(path).second) return;
    std::fprintf(stderr,
                 "wh-host: skin image %s is %lld x %lld pixels, beyond the %lld pixels (%lld MiB "
                 "decoded) that an image may hold; it is not drawn\n",
                 path, static_cast<long long>(w), static_cast<long long>(h),
                 static_cast<long long>(wh::kMaxBitmapPixels),
                 static_cast<long long>(wh::kMaxBitmapPixels * 4 >> 20));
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

bool loadImageFile(const char* utf8Path, LoadedImage& image) {
    image = LoadedImage{};
    if (!utf8Path || !*utf8Path) return false;
    try {
        const std::string_view text(utf8Path);
        std::ifstream in(std::filesystem::path(std::u8string(text.begin(), text.end())),
                         std::ios::binary);
        if (!in) return false;
        std::uint8_t head[kHeadBytes] = {};
        in.read(reinterpret_cast<char*>(head), sizeof head);
        const auto got = static_cast<std::size_t>(in.gcount());
        in.clear();
        in.seekg(0);

        std::int64_t bmpW = 0, bmpH = 0;
        std::uint32_t w = 0, h = 0;
        bool loaded = false;
        if (bmpClaimedSize(head, got, bmpW, bmpH)) {
            const std::int64_t rows = bmpH < 0 ? -bmpH : bmpH;
            if (bmpW > 0 && rows > 0 && !wh::imageSizeAllowed(bmpW, rows)) {
                warnTooLarge(utf8Path, bmpW, rows);
                return false;
            }
            loaded = loadBmp(in, image);
        } else if (pngClaimedSize(head, got, w, h)) {
            if (w > 0 && h > 0 && !wh::imageSizeAllowed(w, h)) {
                warnTooLarge(utf8Path, w, h);
                return false;
            }
            loaded = wh::imageSizeAllowed(w, h) && loadPng(in, w, h, image);
        }
        if (loaded && image.surface &&
            cairo_surface_status(image.surface) == CAIRO_STATUS_SUCCESS &&
            cairo_image_surface_get_format(image.surface) != CAIRO_FORMAT_ARGB32) {
            // The one pixel layout that bitmaps hand out.
            cairo_surface_t* argb = argb32Copy(image.surface);
            cairo_surface_destroy(image.surface);
            image.surface = argb;
        }
        if (loaded && (image.surface ? cairo_surface_status(image.surface) == CAIRO_STATUS_SUCCESS
                                     : !image.pixels.argb.empty()))
            return true;
    } catch (...) {
    }
    if (image.surface) cairo_surface_destroy(image.surface);
    image = LoadedImage{};
    return false;
}

} // namespace wh_host
