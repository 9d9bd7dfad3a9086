/*
 * Drives one audio module through a host's block loop. The constructor gives each input and output
 * pin one buffer of fixed size, prepare hands those buffers to the module and opens it, and
 * runBlock then runs each block. Output buffers are first filled with each pin's held last value,
 * so a block skipped while the module sleeps repeats that value. The two counters separate process
 * calls from skipped blocks.
 */
#include "block_runner.h"

#include <algorithm>

namespace wh_host {

BlockRunner::BlockRunner(wh::IMpPlugin2& plugin, AudioHost& host,
                         std::vector<wh::int32> audioInputs, std::vector<wh::int32> audioOutputs)
    : plugin_(plugin),
      host_(host),
      inputIds_(std::move(audioInputs)),
      outputIds_(std::move(audioOutputs)) {
    // At least one frame, so every buffer has storage and data() points at real memory even when
    // the block size is zero.
    const auto frames = static_cast<size_t>(std::max(host.blockSize(), 1));
    inputs_.assign(inputIds_.size(), std::vector<float>(frames, 0.0f));
    outputs_.assign(outputIds_.size(), std::vector<float>(frames, 0.0f));
    held_.assign(outputIds_.size(), 0.0f);
}

wh::int32 BlockRunner::prepare(wh::int32* refusedPin) {
    const auto hand = [&](wh::int32 id, float* buffer) {
        if (plugin_.setBuffer(id, buffer) == wh::MP_OK) return true;
        if (refusedPin) *refusedPin = id;
        return false;
    };
    for (size_t i = 0; i < inputIds_.size(); ++i)
        if (!hand(inputIds_[i], inputs_[i].data())) return wh::MP_FAIL;
    for (size_t i = 0; i < outputIds_.size(); ++i)
        if (!hand(outputIds_[i], outputs_[i].data())) return wh::MP_FAIL;
    return plugin_.open();
}

void BlockRunner::runBlock(wh::int64 start, wh::int32 frames, const wh::MpEvent* events) {
    // The buffers hold only blockSize frames, so a longer block is cut to that size and a negative
    // count becomes 0.
    frames = std::clamp(frames, 0, host_.blockSize());
    // Frames that the module does not write (asleep, or asleep from within
    // this block) hold the last value of the block before.
    for (size_t i = 0; i < outputs_.size(); ++i)
        std::fill(outputs_[i].begin(), outputs_[i].begin() + frames, held_[i]);
    if (host_.sleeping() && !events) {
        ++blocksAsleep_;
        return;
    }
    host_.wake();
    host_.setBlockStart(start);
    ++processCalls_;
    plugin_.process(frames, events);
    // With zero frames nothing was written, so the held values stay as they were.
    if (frames > 0)
        for (size_t i = 0; i < outputs_.size(); ++i) held_[i] = outputs_[i][frames - 1];
}

} // namespace wh_host
