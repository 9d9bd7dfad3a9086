// Value types of the drawing boundary, all 32-bit floats.
#pragma once

namespace WhDrawing_API {

struct MP1_POINT {
    float x;
    float y;
};

struct MP1_SIZE {
    float width;
    float height;
};

struct MP1_RECT {
    float left;
    float top;
    float right;
    float bottom;
};

class IMpFactory; // the host's drawing factory

} // namespace WhDrawing_API
