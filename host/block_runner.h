// Runs an audio module block by block, as the outside host does: its audio
// buffers, its events, and sleep (a module that asked for sleep is not
// called until an event arrives; its outputs hold their last value).
#pragma once

#include <vector>

#include "audio_host.h"
#include "mp_sdk_audio_interfaces.h"

namespace wh_host {

class BlockRunner {
public:
    BlockRunner(wh::IMpPlugin2& plugin, AudioHost& host, std::vector<wh::int32> audioInputs,
                std::vector<wh::int32> audioOutputs);

    // Hands every audio pin its buffer, then opens the module; answers the
    // result of open. A pin that refuses its buffer (the module has no pin
    // of that id) stops it before open: MP_FAIL, and its id in *refusedPin.
    wh::int32 prepare(wh::int32* refusedPin = nullptr);

    // The block's input samples are written here before runBlock.
    float* input(size_t index) { return inputs_[index].data(); }
    const float* output(size_t index) const { return outputs_[index].data(); }
    size_t inputCount() const { return inputs_.size(); }
    size_t outputCount() const { return outputs_.size(); }

    // One block of `frames` (at most the host's block size) starting at
    // `start`, with its events (null: none). Allocates nothing.
    void runBlock(wh::int64 start, wh::int32 frames, const wh::MpEvent* events);

    wh::int64 processCalls() const { return processCalls_; }
    wh::int64 blocksAsleep() const { return blocksAsleep_; }

private:
    wh::IMpPlugin2& plugin_;
    AudioHost& host_;
    std::vector<wh::int32> inputIds_, outputIds_;
    std::vector<std::vector<float>> inputs_, outputs_;
    std::vector<float> held_;
    wh::int64 processCalls_ = 0, blocksAsleep_ = 0;
};

} // namespace wh_host
