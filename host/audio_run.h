// One run of an audio module over audio files, as `run`, `gui` and `render`
// drive it: planned from the options and the module's description, then its
// voices run block by block. What the voices send is handed over as it comes
// and only the last value of each output is kept, so that a run's memory does
// not grow with the length of its input.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "description.h"
#include "midi_file.h"
#include "mp_sdk_common.h"

namespace wh_host {

class ModuleFile;

struct AudioRunOptions {
    struct Pin {
        std::string target; // NAME, INDEX, NAME@SECONDS or INDEX@SECONDS
        std::string value;
    };
    std::string id;
    std::vector<std::string> inputs;
    std::string output, format; // no output file when empty
    std::vector<Pin> pins;
    // --channel INPUT=CHANNEL: the audio input (NAME or INDEX) and the
    // channel, from 1 over the --in files in order, that feeds it.
    std::vector<Pin> channels;
    std::optional<wh::int64> rate;
    std::optional<double> seconds;
    wh::int32 block = 512;
    wh::int32 voices = 1; // a clone group of this many modules
    std::string midiFile;
    std::vector<TimedMidi> midiEvents; // --midi-event, in the order given
};

// --in, --channel, --pin, --rate, --seconds and --midi, the options that
// `run` and the audio half of `gui` share. Throws HostError(EXIT_USAGE) for a
// bad value.
bool isAudioRunOption(std::string_view option);
void addAudioRunOption(AudioRunOptions& o, const std::string& option, const std::string& value);

// The last value a voice sent on one control output.
struct SentValue {
    const PinDescription* pin = nullptr;
    wh::int64 frame = -1; // from the start of the run; -1: it sent nothing
    std::string bytes;
    bool sent() const { return frame >= 0; }
};

class AudioRun {
public:
    // voice (0 up), the output, the frame it was sent at and its bytes; only
    // valid during the call.
    using ValueSink = std::function<void(int voice, const PinDescription& pin, wh::int64 frame,
                                         std::string_view bytes)>;

    // Opens the inputs and plans the run. Throws HostError: EXIT_MODULE when
    // the description has no audio module of the id, EXIT_USAGE for options
    // that do not fit it (also more file channels than audio inputs without
    // --channel), EXIT_FILE for an input that cannot be read. Without
    // --channel, says on standard error which channel feeds which input
    // (unless one channel feeds the first) and warns of inputs fed by none.
    AudioRun(const ModuleFile& file, const Description& description, AudioRunOptions options);
    ~AudioRun();
    AudioRun(const AudioRun&) = delete;
    AudioRun& operator=(const AudioRun&) = delete;

    const ModuleDescription& module() const;
    wh::int64 rate() const;
    int voiceCount() const;

    // Creates the voices, runs every block and commits the output file, which
    // reaches its name when the command ends (stop.h); each value goes to
    // `onValue` as it comes, voice by voice within a block. Runs once.
    void run(const ValueSink& onValue = {});

    // After run: for each voice, every control output of the description in
    // pin order with the last value it sent.
    const std::vector<std::vector<SentValue>>& lastValues() const;

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

} // namespace wh_host
