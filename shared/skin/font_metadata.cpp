/*
 * Parses a skin's font-style text into FontMetadata entries and gives derived values from them.
 * SerialiseText turns "key value" lines into entries, each opened by a FONT_CATEGORY line, with
 * later keys filling in the most recent entry. getFont matches a style in lower case against these
 * entries and otherwise returns a built-in default. skinColour and getLegacyVerticalOffset turn
 * raw skin numbers into the colour and pixel values used for drawing.
 */
#include "font_metadata.h"

#include <algorithm>
#include <limits>

#include "skin_text.h"

// Integer division truncates, so Arial at pixelHeight 12 adds 12 / -20 = 0 and at 25 adds -1,
// while MS Sans Serif at 12 adds -1. The sum is made in 64 bits before clamping.
std::int32_t FontMetadata::getLegacyVerticalOffset() const {
    std::int64_t offset = verticalOffset;
    if (!fontFamilies.empty()) {
        // Integer division truncating toward zero, as the offsets were measured.
        if (fontFamilies[0] == "Arial")
            offset += pixelHeight / -20;
        else if (fontFamilies[0] == "MS Sans Serif")
            offset += pixelHeight / -7;
    }
    // Both terms come from the skin; their sum may leave the int32 range.
    offset = std::clamp<std::int64_t>(offset, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(offset);
}

// Swaps the outer bytes and keeps the middle one. For example, 0x112233 gives rotated 0x22330011,
// and after the ORs the result is 0xFF332211.
std::uint32_t skinColour(std::uint32_t n) {
    const std::uint32_t rotated = (n << 16) | (n >> 16);
    return 0xFF000000u | rotated | (n & 0xFF00u);
}

// Opaque black Arial under the category "default". Parsed entries without a family get Verdana
// instead.
SkinMetadata::SkinMetadata() {
    default_.category = "default";
    default_.fontFamilies = {"Arial"};
    default_.color = 0xFF000000;
}

SkinMetadata::SkinMetadata(std::string path) : SkinMetadata() { path_ = std::move(path); }

// A linear search that returns the first match, so a repeated FONT_CATEGORY leaves later
// duplicates unreachable.
const FontMetadata* SkinMetadata::getFont(const std::string& style) const {
    const std::string wanted = wh_skin::toLowerAscii(style);
    for (const FontMetadata& entry : entries_)
        if (entry.category == wanted) return &entry;
    return &default_;
}

namespace {

// A leading '#' means hex; otherwise the number is read as decimal. Either way it is then
// converted from BBGGRR.
std::uint32_t readColour(const std::string& word) {
    if (!word.empty() && word[0] == '#')
        return skinColour(wh_skin::readUnsigned(std::string_view(word).substr(1), 16));
    return skinColour(wh_skin::readUnsigned(word, 10));
}

// Names starting with b or l set Bold or Light. For numbers, 0 is ignored, 300 or less gives
// Light, 301 to 550 sets nothing and more than 550 gives Bold, so 400 leaves the weight alone and
// 700 sets Bold. Flags only accumulate, so two weight lines can set both Bold and Light.
void applyWeight(FontMetadata& font, const std::string& word) {
    const char first = word.empty() ? '\0' : wh_skin::lowerAscii(word[0]);
    if (first == 'b') {
        font.flags |= FontMetadata::Bold;
    } else if (first == 'l') {
        font.flags |= FontMetadata::Light;
    } else {
        const std::int32_t weight = wh_skin::readDecimal(word);
        if (weight == 0) return;
        if (weight <= 300)
            font.flags |= FontMetadata::Light;
        else if (weight > 550)
            font.flags |= FontMetadata::Bold;
    }
}

} // namespace

void SkinMetadata::SerialiseText(std::string_view text) {
    entries_.clear();
    std::vector<std::string> words;
    for (const std::string_view line : wh_skin::splitLines(text)) {
        words.clear();
        wh_skin::splitWords(line, words);
        // Only the first two words matter, except that font-family takes all the rest.
        if (words.size() < 2) continue;
        const std::string& key = words[0];
        const std::string& value = words[1];
        if (key == "FONT_CATEGORY") {
            FontMetadata entry;
            entry.category = wh_skin::toLowerAscii(value);
            entries_.push_back(std::move(entry));
            continue;
        }
        if (entries_.empty()) continue; // keys before the first category
        FontMetadata& font = entries_.back();
        const char first = value.empty() ? '\0' : wh_skin::lowerAscii(value[0]);
        if (key == "font-family") {
            // The families are appended, so several font-family lines add up in order.
            font.fontFamilies.insert(font.fontFamilies.end(), words.begin() + 1, words.end());
        } else if (key == "font-size") {
            // Sets both size and pixelHeight. A GDI_pixelHeight line must come after it to
            // override the height.
            font.size = font.pixelHeight = wh_skin::readDecimal(value);
        } else if (key == "GDI_pixelHeight") {
            font.pixelHeight = wh_skin::readDecimal(value);
        } else if (key == "GDI_pixelWidth") {
            font.pixelWidth = wh_skin::readDecimal(value);
        } else if (key == "vst3-vertical-offset") {
            font.verticalOffset = wh_skin::readDecimal(value);
        } else if (key == "legacy-vertical-offset") {
            // Any nonzero value keeps legacy on and 0 turns it off. Entries without the key stay
            // legacy.
            font.legacy = wh_skin::readDecimal(value) != 0;
        } else if (key == "font-color") {
            font.color = readColour(value);
        } else if (key == "background-color") {
            font.backgroundColor = readColour(value);
        } else if (key == "font-weight") {
            applyWeight(font, value);
        } else if (key == "text-align") {
            // Only the first letter counts. "left" sets nothing, and both right and centre can be
            // set, in which case the font cache uses centre.
            if (first == 'r')
                font.flags |= FontMetadata::Right;
            else if (first == 'c')
                font.flags |= FontMetadata::Centre;
        } else if (key == "text-decoration") {
            if (first == 'u') font.flags |= FontMetadata::Underline;
        } else if (key == "font-style") {
            if (first == 'i') font.flags |= FontMetadata::Italic;
        }
    }
    // The fallback family is filled in after all lines, so a font-family line anywhere in an
    // entry's block prevents it.
    for (FontMetadata& entry : entries_)
        if (entry.fontFamilies.empty()) entry.fontFamilies.push_back("Verdana");
}
