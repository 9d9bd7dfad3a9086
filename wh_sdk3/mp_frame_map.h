// The loop of a block function that maps the input samples of each frame to
// one output sample, shared by the packs' per-sample modules.
#pragma once

#include <cstddef>
#include <utility>

#include "mp_sdk_audio.h"

namespace wh {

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

} // namespace wh
