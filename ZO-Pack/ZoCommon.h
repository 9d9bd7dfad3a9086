// What the ZO-Pack modules share: the pin classes they hold and the loop
// that maps the input samples of each frame to an output sample.
#pragma once

#include <cstddef>
#include <utility>

#include "mp_sdk_audio.h"

namespace zo {

using int32 = wh::int32;
using IntIn = MpControlPin<int, 0, 8>;
using FloatIn = MpControlPin<float, 0, 6>;
using FloatOut = MpControlPin<float, 1, 6>;

// [audio] out[i] = f(in[i]...) for the frames of one call of an MpBase2 block
// function, from the block position. A pin without a buffer (a host that
// set none) makes the call write nothing.
template <class F, class... In>
inline void mapFrames(int32 position, int32 frames, AudioOutPin& out, F f, const In&... in) {
    float* o = out.getBuffer();
    if (!o || (... || !in.getBuffer())) return;
    o += position;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        const float* const src[] = {(in.getBuffer() + position)...};
        for (int32 i = 0; i < frames; ++i) o[i] = f(src[K][i]...);
    }
    (std::index_sequence_for<In...>{});
}

// A mode pin acts only when a value for it arrived; a value outside the
// listed ones keeps the block function chosen before. Returns the listed
// index or -1.
inline int32 modeChoice(const IntIn& mode, int32 count) {
    if (!mode.updated) return -1;
    return static_cast<unsigned>(mode.value) < static_cast<unsigned>(count) ? mode.value : -1;
}

} // namespace zo
