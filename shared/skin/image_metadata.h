// The metadata text beside a skin image: how the picture is cut into frames,
// how it reacts to the pointer, and which pixel colour is transparent.
#pragma once

#include <cstdint>
#include <string_view>

namespace wh {
class IProtectedFile2;
}

struct ImageMetadata {
    enum Type : std::int32_t { Slider = 0, Knob = 1, Button = 2, Bargraph = 3 };

    std::int32_t type = Knob;
    std::int32_t frameWidth = 10;
    std::int32_t frameHeight = 10;
    float padding[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t handleRange[2] = {50, 0};
    std::int32_t responseMode = -1;
    float lineEndLength = 5.0f;
    std::int32_t transparentPixelX = -1;
    std::int32_t transparentPixelY = -1;
    float handleRect[4] = {0.0f, 0.0f, 10.0f, 10.0f};
    std::uint32_t imageWidth = 0; // pixels, from the loaded bitmap
    std::uint32_t imageHeight = 0;

    // Resets every field, then applies the lines of the text.
    void SerialiseText(std::string_view text);
    // The same from a host file; an unreadable file leaves the defaults.
    void Serialise(wh::IProtectedFile2* file);
};
