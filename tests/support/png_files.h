// PNG files put together byte by byte: 1-bit grey, the image data in stored
// deflate blocks, so that a file of millions of pixels is made at once and a
// decoder not stopped by its size would decode all of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace wh_test {

namespace png_detail {

inline void putBig32(std::string& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline void chunk(std::string& png, const char* type, const std::string& data) {
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    png += typed;
    putBig32(png, crc32(typed));
}

} // namespace png_detail

// A complete, valid PNG of w x h pixels, white where white(x, y), else (or
// when no function is given) black.
inline std::string greyPng(std::uint32_t w, std::uint32_t h,
                           const std::function<bool(std::uint32_t, std::uint32_t)>& white = {}) {
    using namespace png_detail;
    std::string header;
    putBig32(header, w);
    putBig32(header, h);
    header +=
        std::string("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, filter 0, no interlace

    std::string raw;
    const std::size_t rowBytes = (w + 7) / 8;
    raw.reserve((rowBytes + 1) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        raw += '\0'; // no filter
        std::string row(rowBytes, '\0');
        for (std::uint32_t x = 0; white && x < w; ++x)
            if (white(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        raw += row;
    }
    std::string z("\x78\x01", 2);
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t done = 0; done < raw.size() || done == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - done);
        z += static_cast<char>(done + n == raw.size() ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, done, n);
        done += n;
        if (n == 0) break;
    }
    putBig32(z, (b << 16) | a);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

// Only the signature and a header that claims the size, then zeros.
inline std::string pngHeaderOnly(std::uint32_t w, std::uint32_t h) {
    using namespace png_detail;
    std::string header;
    putBig32(header, w);
    putBig32(header, h);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    return png + std::string(140 * 1024, '\0');
}

} // namespace wh_test
