/*
 * Parses the metadata text into an ImageMetadata, one keyword and its values per line. Each line
 * is split into words; the first word picks a field and the rest supply its values as saturating
 * decimals. Real fields take the integer reading. Lines with an unknown keyword or too few values
 * are skipped, and a later line for the same field replaces an earlier one.
 */
#include "image_metadata.h"

#include <string>
#include <vector>

#include "skin_text.h"

namespace {

// The response word's first character, or -1 to leave the field.
std::int32_t responseFromWord(const std::string& word) {
    // Only the first character decides, plus the second for 'r': "rx" gives 3, "re" gives 5.
    if (word.empty()) return -1;
    switch (word[0]) {
    case 'f': return 1;
    case 't': return 0;
    case 'h': return 1;
    case 'v': return 0;
    case 'c': return 2;
    case 's': return 4;
    case 'r': return (word.size() > 1 && word[1] == 'e') ? 5 : 3;
    default: return -1;
    }
}

} // namespace

void ImageMetadata::SerialiseText(std::string_view text) {
    *this = ImageMetadata{};
    std::vector<std::string> words;
    for (const std::string_view line : wh_skin::splitLines(text)) {
        words.clear();
        wh_skin::splitWords(line, words);
        if (words.empty()) continue;
        const std::string& key = words[0];
        const std::size_t values = words.size() - 1;
        // Decimal only: "12.5" reads as 12, a non-number as 0.
        auto num = [&](std::size_t i) { return wh_skin::readDecimal(words[i]); };
        auto real = [&](std::size_t i) { return static_cast<float>(num(i)); };

        if (key == "type" && values >= 1) {
            const std::string& v = words[1];
            // An unknown type word leaves type unchanged, Knob by default.
            if (v == "slider")
                type = Slider;
            else if (v == "knob" || v == "animated")
                type = Knob;
            else if (v == "button")
                type = Button;
            else if (v == "bargraph")
                type = Bargraph;
        } else if (key == "frame_size" && values >= 2) {
            frameWidth = num(1);
            frameHeight = num(2);
        } else if (key == "padding" && values >= 4) {
            // Stored in the order of values 3, 4, 1, 2: "padding 1 2 3 4" gives {3, 4, 1, 2}.
            padding[0] = real(3);
            padding[1] = real(4);
            padding[2] = real(1);
            padding[3] = real(2);
        } else if ((key == "handle_range" || key == "segment") && values >= 2) {
            // Stored reversed: "handle_range 10 90" gives {90, 10}.
            handleRange[0] = num(2);
            handleRange[1] = num(1);
        } else if ((key == "orientation" || key == "tiled" || key == "mouse_response") &&
                   values >= 1) {
            const std::int32_t mode = responseFromWord(words[1]);
            // An unrecognised word leaves responseMode as it was, -1 by default.
            if (mode >= 0) responseMode = mode;
        } else if ((key == "line_end_length" || key == "segment_count") && values >= 1) {
            lineEndLength = real(1);
        } else if (key == "transparent_pixel" && values >= 2) {
            transparentPixelX = num(1);
            transparentPixelY = num(2);
        } else if (key == "handle_rect" && values >= 4) {
            // All four values read in order into handleRect.
            for (int i = 0; i < 4; ++i) handleRect[i] = real(static_cast<std::size_t>(i) + 1);
        }
    }
}
