/*
 * Reads skin pictures. The first bytes choose BMP or PNG, and the size claimed by the header is
 * checked against the pixel cap before any pixel memory is taken. The picture is then decoded
 * straight into its final store: an ARGB32 cairo surface when both sides fit, or else the
 * BmpPixels of the LoadedImage. Each failing path of loadImageFile leaves the LoadedImage empty
 * with no surface reference, and reports why through warnOnce, once per path.
 */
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

// Reads a big-endian word, as PNG stores it. For example, bytes 00 00 01 2C give 300.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// This checks each side only. The total pixel count is checked separately, through
// wh::imageSizeAllowed.
bool fitsCairo(std::int64_t w, std::int64_t h) {
    return w <= wh::kMaxBitmapSide && h <= wh::kMaxBitmapSide;
}

// False with the reason in `why`.
bool loadBmp(std::istream& in, LoadedImage& image, std::string& why) {
    in.seekg(0, std::ios::end);
    // If tellg fails it gives -1, so that case is refused by the length check below along with
    // empty files.
    const std::streamoff length = in.tellg();
    // The largest picture accepted, with room for headers and a palette.
    if (length <= 0 || static_cast<std::uint64_t>(length) >
                           static_cast<std::uint64_t>(wh::kMaxBitmapPixels) * 4 + 4096) {
        why = "is a BMP file longer than a picture within the cap can be";
        return false;
    }
    // The whole file is held in memory because decodeBmp works on a byte buffer.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        why = "cannot be read";
        return false;
    }

    BmpPixels& pixels = image.pixels;
    if (!decodeBmp(bytes.data(), bytes.size(), pixels)) {
        why = "is a BMP file that is damaged, cut short or of a kind not read";
        return false;
    }
    // A side beyond kMaxBitmapSide still counts as success. The pixels stay in image.pixels and
    // image.surface stays null.
    if (!fitsCairo(pixels.width, pixels.height)) return true;
    // The surface takes the decoded pixels over as they are (its rows are
    // 4 bytes a pixel, as theirs), so that they are never held twice.
    const int width = static_cast<int>(pixels.width), height = static_cast<int>(pixels.height);
    // The surface is built over the decoded words in place, so cairo's row stride must equal
    // exactly 4 bytes per pixel.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != width * 4) {
        why = "cannot be decoded (a row layout that cairo does not take)";
        return false;
    }
    // The vector goes on the heap so that its lifetime can be tied to the surface instead of to
    // this function.
    auto* owned = new std::vector<std::uint32_t>(std::move(pixels.argb));
    // This resets the moved-from pixels so the image does not also claim pixels the surface now
    // owns.
    pixels = BmpPixels{};
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(owned->data()),
                                            CAIRO_FORMAT_ARGB32, width, height, width * 4);
    // Only the address of this key matters. It identifies the attached vector among the surface's
    // user data.
    static cairo_user_data_key_t ownedPixels;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &ownedPixels, owned, [](void* data) {
            delete static_cast<std::vector<std::uint32_t>*>(data);
        }) != CAIRO_STATUS_SUCCESS) {
        // The vector was never attached here (an error surface, or set_user_data failed), so it is
        // deleted by hand after the surface.
        cairo_surface_destroy(surface);
        delete owned;
        why = "cannot be decoded (no memory for its pixels)";
        return false;
    }
    image.surface = surface;
    return true;
}

// libpng's failures end the decoding through the jump buffer that it keeps;
// the message stays for the warning.
struct PngFailure {
    // snprintf cuts a longer message to 119 characters plus the terminator.
    char text[120] = "";
};
void pngFailed(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    if (failure && message) std::snprintf(failure->text, sizeof failure->text, "%s", message);
    // This never returns. It jumps back to the setjmp in decodePng, because libpng must not
    // continue after an error.
    png_longjmp(png, 1);
}
void pngWarned(png_structp, png_const_charp) {}
// Data is pulled from the stream. A short read ends the decoding through png_error and so through
// pngFailed.
void pngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* in = static_cast<std::istream*>(png_get_io_ptr(png));
    in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
    if (in->gcount() != static_cast<std::streamsize>(length))
        png_error(png, "the file is cut short");
}

// Rows of R, G, B, A bytes to the words that cairo holds, premultiplied.
void premultiplyRows(unsigned char* base, std::size_t stride, std::uint32_t width,
                     std::uint32_t height) {
    for (std::uint32_t y = 0; y < height; ++y) {
        unsigned char* row = base + std::size_t{y} * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            unsigned char* c = row + std::size_t{x} * 4;
            // This computes v*a/255, rounded. For example, v=255 and a=128 give t=32768, then
            // (32768+128)>>8 = 128.
            auto mul = [a = c[3]](std::uint32_t v) {
                const std::uint32_t t = v * a + 0x80;
                return (t + (t >> 8)) >> 8;
            };
            const std::uint32_t pixel =
                std::uint32_t{c[3]} << 24 | mul(c[0]) << 16 | mul(c[1]) << 8 | mul(c[2]);
            // The word is stored in native byte order, which is how cairo reads ARGB32 pixels.
            std::memcpy(c, &pixel, 4);
        }
    }
}

// Any PNG, every format to 8-bit RGBA, decoded row by row straight into the
// memory that keeps it (an ARGB32 surface, or the pixels of a picture that
// is longer than a surface may be), so that decoding takes the image and a
// few rows of libpng's, never a second copy. False with the reason in `why`.
bool decodePng(std::istream& in, LoadedImage& image, std::string& why) {
    PngFailure failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, pngFailed, pngWarned);
    if (!png) {
        why = "no memory to decode it";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns non-zero when a libpng failure jumps back. That path, like a missing info
    // struct, frees everything, including a surface already made, and empties the image.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (image.surface) cairo_surface_destroy(image.surface);
        image = LoadedImage{};
        // When no message was recorded (a null info struct), lack of memory is assumed.
        why = failure.text[0] ? failure.text : "no memory to decode it";
        return false;
    }
    // libpng's own limit (a million pixels a side) is not ours: any shape
    // within the pixel cap is drawn.
    png_set_user_limits(png, static_cast<png_uint_32>(wh::kMaxBitmapPixels),
                        static_cast<png_uint_32>(wh::kMaxBitmapPixels));
    png_set_read_fn(png, &in, pngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The header libpng parsed is checked again, before the surface or vector is allocated.
    if (!wh::imageSizeAllowed(width, height)) png_error(png, "too large");
    // Together with the next three calls, this turns every PNG format into 8-bit R, G, B, A:
    // palettes and low-depth grey are expanded, 16-bit samples cut to 8, grey copied to RGB, and
    // an opaque alpha added where there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // This is 7 for an Adam7 interlaced file and 1 otherwise. Each pass rewrites the same rows.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Rows are written straight into memory laid out at 4 bytes per pixel, so any other row size
    // is refused.
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "odd layout");
    unsigned char* base = nullptr;
    std::size_t stride = std::size_t{width} * 4;
    if (fitsCairo(width, height)) {
        image.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                   static_cast<int>(height));
        if (cairo_surface_status(image.surface) != CAIRO_STATUS_SUCCESS)
            png_error(png, "no memory for its pixels");
        // A flush is required before the surface's memory is written directly, and mark_dirty
        // follows the writes.
        cairo_surface_flush(image.surface);
        base = cairo_image_surface_get_data(image.surface);
        // cairo's stride may be wider than width*4, so rows are placed with the stride and not the
        // width.
        stride = static_cast<std::size_t>(cairo_image_surface_get_stride(image.surface));
    } else {
        bool allocated = true;
        try {
            // An exception must not unwind through libpng's jump frames, so a failed allocation
            // becomes png_error.
            image.pixels.argb.resize(std::size_t{width} * height);
        } catch (...) {
            allocated = false;
        }
        if (!allocated) png_error(png, "no memory for its pixels");
        image.pixels.width = width;
        image.pixels.height = height;
        base = reinterpret_cast<unsigned char*>(image.pixels.argb.data());
    }
    // An interlaced picture comes in passes over the same rows.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, base + std::size_t{y} * stride, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Premultiplication runs once, after every pass, because interlaced passes overwrite rows.
    premultiplyRows(base, stride, width, height);
    if (image.surface) cairo_surface_mark_dirty(image.surface);
    return true;
}

// Once for each file: a module may ask for a picture again and again.
void warnOnce(const char* path, const std::string& what) {
    static std::mutex lock;
    static std::set<std::string> warned;
    const std::lock_guard<std::mutex> hold(lock);
    // insert reports false for a path already warned about, so a repeated request stays silent.
    if (!warned.insert(path).second) return;
    std::fprintf(stderr, "wh-host: skin image %s %s; it is not drawn\n", path, what.c_str());
}

void warnTooLarge(const char* path, std::int64_t w, std::int64_t h) {
    warnOnce(path, "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, beyond the " +
                       std::to_string(wh::kMaxBitmapPixels) + " pixels (" +
                       std::to_string(wh::kMaxBitmapPixels * 4 >> 20) +
                       " MiB decoded) that an image may hold");
}

} // namespace

cairo_surface_t* argb32Copy(cairo_surface_t* source) {
    // Pending drawing on the source is flushed so the copy sees it.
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
    // SOURCE replaces the destination pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return copy;
}

bool pngClaimedSize(const std::uint8_t* bytes, std::size_t size, std::uint32_t& width,
                    std::uint32_t& height) {
    // Bytes 8 to 11 hold the first chunk's length and 12 to 15 its type, which must be IHDR. Width
    // and height follow at 16 and 20, so 24 bytes are needed.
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
    // A null or empty path fails without a warning.
    if (!utf8Path || !*utf8Path) return false;
    try {
        const std::string_view text(utf8Path);
        // Building a u8string makes the filesystem read the bytes as UTF-8 on every platform.
        std::ifstream in(std::filesystem::path(std::u8string(text.begin(), text.end())),
                         std::ios::binary);
        if (!in) return false;
        std::uint8_t head[kHeadBytes] = {};
        in.read(reinterpret_cast<char*>(head), sizeof head);
        const auto got = static_cast<std::size_t>(in.gcount());
        // A file shorter than the head sets eof and fail, which must be cleared before seekg can
        // rewind.
        in.clear();
        in.seekg(0);

        std::int64_t bmpW = 0, bmpH = 0;
        std::uint32_t w = 0, h = 0;
        std::string why;
        if (bmpClaimedSize(head, got, bmpW, bmpH)) {
            // A negative BMP height marks rows stored top-down, so only its magnitude counts.
            const std::int64_t rows = bmpH < 0 ? -bmpH : bmpH;
            // Non-positive sides skip this check and are left for the decoder to refuse.
            if (bmpW > 0 && rows > 0 && !wh::imageSizeAllowed(bmpW, rows)) {
                warnTooLarge(utf8Path, bmpW, rows);
                return false;
            }
            // When loadBmp fails, it has already put its reason in why.
            if (loadBmp(in, image, why)) return true;
        } else if (pngClaimedSize(head, got, w, h)) {
            if (w > 0 && h > 0 && !wh::imageSizeAllowed(w, h)) {
                warnTooLarge(utf8Path, w, h);
                return false;
            }
            if (decodePng(in, image, why)) return true;
            why = "is a PNG file that cannot be decoded (" + why + ")";
        } else if (got >= 8 && std::memcmp(head, kPngSignature, sizeof kPngSignature) == 0) {
            why = "is a PNG file without its header";
        } else if (looksLikeBmp(head, got)) {
            why = "is a BMP file without its whole header";
        } else {
            why = got == 0 ? "is empty" : "is neither a PNG nor a BMP file";
        }
        if (image.surface) cairo_surface_destroy(image.surface);
        image = LoadedImage{};
        warnOnce(utf8Path, why);
        return false;
    } catch (...) {
        // warnOnce allocates strings and may throw as well, so its failure is swallowed.
        try {
            warnOnce(utf8Path, "cannot be decoded (no memory for it)");
        } catch (...) {
        }
    }
    if (image.surface) cairo_surface_destroy(image.surface);
    image = LoadedImage{};
    return false;
}

} // namespace wh_host
