// What the ZO-Pack modules share: the pin classes they hold and the loop
// that maps the input samples of each frame to an output sample.
#pragma once

#include "fastmaths_blocks.h"
#include "mp_frame_map.h"
#include "mp_sdk_audio.h"

namespace zo {

using int32 = wh::int32;
using IntIn = MpControlPin<int, 0, 8>;
using FloatIn = MpControlPin<float, 0, 6>;
using FloatOut = MpControlPin<float, 1, 6>;

using wh::mapFrames;

// [audio] A block function of the fast maths over the frames of one call of
// an MpBase2 block function, from the block position. A pin without a
// buffer makes the call write nothing.
inline void mapBlock(fastmaths::BlockFunction f, int32 position, int32 frames, AudioOutPin& out,
                     const AudioInPin& in) {
    float* o = out.getBuffer();
    const float* i = in.getBuffer();
    if (!o || !i) return;
    f(i + position, o + position, frames);
}

// A mode pin acts only when a value for it arrived; a value outside the
// listed ones keeps the block function chosen before. Returns the listed
// index or -1.
inline int32 modeChoice(const IntIn& mode, int32 count) {
    if (!mode.updated) return -1;
    return static_cast<unsigned>(mode.value) < static_cast<unsigned>(count) ? mode.value : -1;
}

} // namespace zo
