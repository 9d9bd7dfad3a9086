// Skin font styles, read from the skin's "global" metadata text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wh {
class IProtectedFile2;
}

struct FontMetadata {
    enum Flags : std::int32_t {
        Centre = 0x08,
        Right = 0x10,
        Underline = 0x40,
        Bold = 0x80,
        Light = 0x100,
        Italic = 0x200,
    };

    std::string category;                  // lower case
    std::vector<std::string> fontFamilies; // tried in order
    std::int32_t flags = 0;
    std::int32_t size = 12;
    float bodyHeight = -1.0f; // used when > 0
    bool heightIsCapHeight = false;
    std::int32_t pixelWidth = 8;
    std::int32_t pixelHeight = 12;
    std::uint32_t color = 0xFFFFFFFF; // 0xAARRGGBB
    std::uint32_t backgroundColor = 0x00000000;
    std::int32_t verticalOffset = 0;
    bool legacy = true;
    std::int32_t wordWrapping = 1;
    std::int32_t paragraphAlignment = 0;

    // Pixels to add to a text rectangle when the legacy flag is set.
    std::int32_t getLegacyVerticalOffset() const;
};

class SkinMetadata {
public:
    SkinMetadata();
    explicit SkinMetadata(std::string path);

    // Forgets earlier entries and reads the entries of the text.
    void SerialiseText(std::string_view text);
    // The same from a host file; an unreadable file leaves no entries.
    void Serialise(wh::IProtectedFile2* file);

    // The entry whose category is the style in lower case, else the default.
    const FontMetadata* getFont(const std::string& style) const;

    const std::string& path() const { return path_; }
    const std::vector<FontMetadata>& entries() const { return entries_; }
    const FontMetadata& defaultFont() const { return default_; }

private:
    std::vector<FontMetadata> entries_;
    FontMetadata default_;
    std::string path_;
};

// A skin colour value: 0xBBGGRR becomes the opaque 0xFFRRGGBB.
std::uint32_t skinColour(std::uint32_t n);
