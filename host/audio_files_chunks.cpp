// The chunks between the blocks a caller hands over and the file, the same
// for every platform's reader and writer.
#include <algorithm>

#include "audio_files.h"

namespace wh_host {

// Serves frames from chunk_, which holds frames chunkNext_ to chunkEnd_; buffered frames go out
// first, and once it is empty a request of at least a chunk reads straight into the caller's
// memory. A refill that returns no frames ends the read short.
wh::int64 AudioFileReader::read(float* interleaved, wh::int64 frames) {
    wh::int64 done = 0;
    while (done < frames) {
        if (chunkNext_ == chunkEnd_) {
            const wh::int64 room = chunkFrames(channels_);
            // A read as large as a chunk needs none.
            if (frames - done >= room)
                return done + readFromFile(interleaved + done * channels_, frames - done);
            chunk_.resize(static_cast<size_t>(room * channels_));
            chunkNext_ = 0;
            chunkEnd_ = readFromFile(chunk_.data(), room);
            if (chunkEnd_ == 0) break;
        }
        const wh::int64 n = std::min(frames - done, chunkEnd_ - chunkNext_);
        std::copy_n(chunk_.data() + chunkNext_ * channels_, n * channels_,
                    interleaved + done * channels_);
        chunkNext_ += n;
        done += n;
    }
    return done;
}

// Small writes gather in chunk_ and reach the file each time it fills; a write of a chunk or more
// with nothing buffered goes straight through. Clipped samples are counted from the caller's
// samples before any copy.
void AudioFileWriter::write(const float* interleaved, wh::int64 frames) {
    if (frames <= 0) return;
    if (integer_)
        clipped_ += samplesBeyondFullScale(interleaved, static_cast<size_t>(frames) * channels_);
    const wh::int64 room = chunkFrames(channels_);
    if (chunkFrames_ == 0 && frames >= room) {
        writeToFile(interleaved, frames);
        return;
    }
    chunk_.resize(static_cast<size_t>(room * channels_));
    while (frames > 0) {
        const wh::int64 n = std::min(frames, room - chunkFrames_);
        std::copy_n(interleaved, n * channels_, chunk_.data() + chunkFrames_ * channels_);
        chunkFrames_ += n;
        interleaved += n * channels_;
        frames -= n;
        if (chunkFrames_ == room) flush();
    }
}

void AudioFileWriter::flush() {
    if (chunkFrames_ == 0) return;
    const wh::int64 n = chunkFrames_;
    // The count is reset before the write, so a write that throws leaves no frames to be written a
    // second time.
    chunkFrames_ = 0;
    writeToFile(chunk_.data(), n);
}

} // namespace wh_host
