#include "audio_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <tuple>
#include <stdexcept>

#include "audio_files.h"
#include "audio_host.h"
#include "block_runner.h"
#include "commands.h"
#include "event_list.h"
#include "module_file.h"
#include "mp_text_convert.h"
#include "option_checks.h"
#include "terminal.h"
#include "value_print.h"

namespace wh_host {

namespace {

constexpr wh::int64 MAX_FRAMES = wh::int64{1} << 40;
// Without --in or --seconds a run lasts this long, unless a MIDI file sets it.
constexpr double DEFAULT_SECONDS = 1.0;

// An id or name from outside, cut to a readable length for a message.
std::string shown(const std::string& text) {
    constexpr size_t LIMIT = 60;
    if (text.size() <= LIMIT) return text;
    size_t cut = LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut; // UTF-8
    return text.substr(0, cut) + "...";
}

// A pin value at a frame of the run.
struct Setting {
    const PinDescription* pin;
    wh::int64 frame;
    std::string bytes;
    std::string given; // TARGET=VALUE as the option gave it, for messages
};

std::vector<Setting> resolvePins(const AudioRunOptions& o, const ModuleDescription& m,
                                 double rate) {
    std::vector<Setting> settings;
    PinsGiven given("NAME@SECONDS=VALUE sets a value at a later time");
    for (const AudioRunOptions::Pin& s : o.pins) {
        const PinDescription* pin = m.pinByNameOrIndex(s.target);
        double seconds = 0;
        if (!pin) {
            const size_t at = s.target.rfind('@');
            if (at != std::string::npos) {
                pin = m.pinByNameOrIndex(s.target.substr(0, at));
                const auto t = parseNumber(s.target.substr(at + 1));
                if (pin && (!t || *t < 0))
                    throw HostError(EXIT_USAGE, "--pin " + s.target + ": the time is no seconds");
                if (pin) seconds = *t;
            }
        }
        if (!pin) throwUnknownPin(m, s.target);
        if (pin->output)
            throw HostError(EXIT_USAGE,
                            "--pin " + s.target + ": pin " + pin->name + " is an output");
        if (pin->type == PinType::Midi)
            throw HostError(EXIT_USAGE,
                            "--pin " + s.target + ": MIDI pin " + pin->name + " takes no value");
        const std::string bytes = pinValueBytes(*pin, s.target, s.value);
        const double frame = std::round(seconds * rate);
        if (frame > static_cast<double>(MAX_FRAMES))
            throw HostError(EXIT_USAGE, "--pin " + s.target + ": time out of range");
        const std::string option = s.target + "=" + s.value;
        given.add(*pin, static_cast<wh::int64>(frame), option);
        settings.push_back({pin, static_cast<wh::int64>(frame), bytes, option});
    }
    return settings;
}

struct TimedEvent {
    wh::int64 frame;
    wh::int32 kind;
    wh::int32 pinId;
    std::string bytes;
    bool afterFile = false; // at a frame of MIDI file messages: after them
};

// What feeds one audio input: a channel of an input file up to the file's
// end (silence after it), or a held value (changing at frames).
struct InputSource {
    size_t file = 0; // into the readers, when fed by one
    bool fromFile = false;
    int channel = 0;
    std::vector<std::pair<wh::int64, float>> held; // (from frame, value), by frame
    size_t nextHeld = 0;                           // the first change not yet reached
};

// The held value over frames [start, start + frames) into `out`.
void fillHeld(InputSource& s, wh::int64 start, wh::int32 frames, float* out) {
    if (s.nextHeld == s.held.size() && s.nextHeld > 0) { // no change to come
        std::fill(out, out + frames, s.held.back().second);
        return;
    }
    wh::int32 k = 0;
    while (k < frames) {
        while (s.nextHeld < s.held.size() && s.held[s.nextHeld].first <= start + k) ++s.nextHeld;
        const float v = s.nextHeld > 0 ? s.held[s.nextHeld - 1].second : 0.0f;
        const wh::int32 until = s.nextHeld < s.held.size()
                                    ? static_cast<wh::int32>(std::min<wh::int64>(
                                          frames, s.held[s.nextHeld].first - start))
                                    : frames;
        std::fill(out + k, out + until, v);
        k = until;
    }
}

// An input file, read a span of blocks at a time.
struct InputFile {
    std::unique_ptr<AudioFileReader> reader;
    std::vector<float> span; // interleaved
    wh::int64 got = 0;       // frames of the span that the file gave
};

// The frames read or written at once: whole blocks, about IO_CHUNK_BYTES of
// the widest file, so that a small block costs no file call of its own. The
// files take the span as it is, so each sample is copied once on its way.
wh::int64 spanFrames(wh::int32 block, int channels) {
    return block * std::max<wh::int64>(1, chunkFrames(channels) / block);
}

class Progress {
public:
    explicit Progress(wh::int64 total)
        : total_(total),
          enabled_(standardErrorIsTerminal()),
          start_(std::chrono::steady_clock::now()) {}
    void update(wh::int64 done) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        shown_ = true;
        const int width = 40;
        const int filled = total_ ? static_cast<int>(width * done / total_) : width;
        std::cerr << "\r[" << std::string(static_cast<size_t>(filled), '#')
                  << std::string(static_cast<size_t>(width - filled), '.') << "] "
                  << (total_ ? 100 * done / total_ : 100) << "%" << std::flush;
    }
    ~Progress() {
        if (shown_) std::cerr << "\r" << std::string(48, ' ') << "\r" << std::flush;
    }

private:
    wh::int64 total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_, last_{};
    bool shown_ = false;
};

// Releases the module's interfaces when the run ends, however it ends.
struct ModuleRefs {
    wh::IMpUnknown* unknown = nullptr;
    wh::IMpPlugin2* plugin = nullptr;
    ~ModuleRefs() {
        if (plugin) plugin->release();
        if (unknown) unknown->release();
    }
};

// One voice of the run: a module with an audio host of its own, so that
// what each voice sends is recorded apart.
struct Voice {
    Voice(RefLedger& ledger, wh::int32 block, float rate) : host(ledger, block, rate) {}
    AudioHost host;
    ModuleRefs module;
    std::optional<BlockRunner> runner;
    std::vector<float> spare; // the buffer of every pin that is not audio
};

// Creates the module by id as the host's audio module, or throws naming why not.
void createModule(const ModuleFile& file, const std::string& idText, ModuleRefs& module,
                  AudioHost& host) {
    const std::wstring id = wh::wideFromUtf8(idText);
    void* object = nullptr;
    const wh::int32 created =
        file.factory()->createInstance(id.c_str(), wh::SUB_TYPE_AUDIO, host.unknown(), &object);
    module.unknown = static_cast<wh::IMpUnknown*>(object);
    if (created == wh::MP_NOSUPPORT)
        throw HostError(EXIT_MODULE, "module file " + file.path() +
                                         " registers no audio module \"" + shown(idText) + "\"");
    if (created != wh::MP_OK || !module.unknown)
        throw HostError(EXIT_MODULE, "module \"" + shown(idText) + "\" of " + file.path() +
                                         " could not be created");
    void* plugin = nullptr;
    if (module.unknown->queryInterface(wh::MP_IID_PLUGIN2, &plugin) != wh::MP_OK || !plugin)
        throw HostError(EXIT_MODULE, "module \"" + shown(idText) + "\" is no audio module");
    module.plugin = static_cast<wh::IMpPlugin2*>(plugin);
}

// What the module sent, checked against its description: a value only on a
// control output, of the size of its type; a streaming flag only on an audio
// output. Throws HostError(EXIT_MODULE) naming the pin.
void checkRecord(const ModuleDescription& m, const AudioHost& host, const AudioHost::Record& r) {
    if (r.kind == AudioHost::Kind::Sleep) return;
    const PinDescription* p = m.pinById(r.pinId);
    const std::string what = r.kind == AudioHost::Kind::Value ? "a value" : "a streaming flag";
    const auto fail = [&](const std::string& why) {
        throw HostError(EXIT_MODULE, "module \"" + shown(m.id) + "\" sent " + what + " on pin " +
                                         std::to_string(r.pinId) + why +
                                         " (its description does not match it)");
    };
    if (!p) fail(", which its description does not have");
    const std::string named = " (" + shown(p->name) + ")";
    if (!p->output) fail(named + ", an input");
    if (r.kind == AudioHost::Kind::Streaming) {
        if (!p->isAudio()) fail(named + ", a " + pinTypeName(p->type) + " output");
        return;
    }
    if (p->isAudio()) fail(named + ", an audio output");
    const size_t size = host.bytes(r).size();
    const bool fits = p->type == PinType::Float || p->type == PinType::Int ? size == 4
                      : p->type == PinType::Bool                           ? size == 1 || size == 4
                      : p->type == PinType::Text ? size % sizeof(wchar_t) == 0
                                                 : true;
    if (!fits)
        fail(named + ": " + std::to_string(size) + " bytes, which is no " + pinTypeName(p->type) +
             " value");
}

// A voice that reported a fault ends the run: its output is not what was
// asked. The first voice's fault is named, with how many more reported one.
void stopOnFaults(const ModuleDescription& m, const std::vector<std::unique_ptr<Voice>>& voices) {
    size_t first = voices.size(), more = 0;
    for (size_t v = 0; v < voices.size(); ++v) {
        if (voices[v]->host.faults().empty()) continue;
        if (first == voices.size())
            first = v;
        else
            ++more;
    }
    if (first == voices.size()) return;
    std::string message = "module \"" + shown(m.id) + "\"";
    if (voices.size() > 1) message += " voice " + std::to_string(first);
    message += ": " + voices[first]->host.faults().front();
    if (more > 0)
        message += " (and " + std::to_string(more) + (more == 1 ? " more voice)" : " more voices)");
    throw HostError(EXIT_MODULE, message);
}

} // namespace

bool isAudioRunOption(std::string_view option) {
    return option == "--in" || option == "--channel" || option == "--pin" || option == "--rate" ||
           option == "--seconds" || option == "--midi";
}

void addAudioRunOption(AudioRunOptions& o, const std::string& option, const std::string& v) {
    if (option == "--in") {
        o.inputs.push_back(v);
    } else if (option == "--pin") {
        const size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0)
            throw HostError(EXIT_USAGE, "--pin " + v + ": expected NAME=VALUE");
        o.pins.push_back({v.substr(0, eq), v.substr(eq + 1)});
    } else if (option == "--channel") {
        const size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0)
            throw HostError(EXIT_USAGE, "--channel " + v + ": expected INPUT=CHANNEL");
        o.channels.push_back({v.substr(0, eq), v.substr(eq + 1)});
    } else if (option == "--rate") {
        const auto n = parseNumber(v);
        if (!n || *n < 1 || std::trunc(*n) != *n)
            throw HostError(EXIT_USAGE, "--rate " + v + ": expected a whole number of hertz");
        if (*n > static_cast<double>(MAX_SAMPLE_RATE))
            throw HostError(EXIT_USAGE, "--rate " + v + ": rate above the limit of " +
                                            std::to_string(MAX_SAMPLE_RATE) + " Hz");
        o.rate = static_cast<wh::int64>(*n);
    } else if (option == "--seconds") {
        const auto n = parseNumber(v);
        if (!n || *n < 0) throw HostError(EXIT_USAGE, "--seconds " + v + ": expected seconds");
        o.seconds = *n;
    } else if (option == "--midi") {
        if (!o.midiFile.empty()) throw HostError(EXIT_USAGE, "--midi given twice");
        o.midiFile = v;
    }
}

struct AudioRun::Plan {
    const ModuleFile& file;
    AudioRunOptions o;
    const ModuleDescription* m = nullptr;
    std::vector<InputFile> inputs;
    wh::int64 rate = 0;
    wh::int64 total = 0; // frames
    wh::int64 span = 0;  // frames of the inputs and the output handled at once
    // Audio pins in pin order.
    std::vector<const PinDescription*> audioIns, audioOuts, others;
    std::vector<InputSource> sources; // one for each audio input
    std::vector<TimedEvent> events;   // by frame; a MIDI file's messages are not among them
    size_t setupEvents = 0;           // the first events: values, streaming, graph start
    std::optional<MidiFile> midiFile;
    const PinDescription* midiIn = nullptr; // where the MIDI messages go
    std::vector<std::vector<SentValue>> last;
    bool ran = false;

    Plan(const ModuleFile& f, AudioRunOptions options) : file(f), o(std::move(options)) {}
    void openInputs();
    void planLength(const std::vector<Setting>& settings);
    void planFeeds(const std::vector<Setting>& settings);
    void planEvents(const std::vector<Setting>& settings);

    // The steps of the run.
    std::vector<std::unique_ptr<Voice>> makeVoices(RefLedger& ledger) const;
    const wh::MpEvent* setupList(EventListBuilder& builder, size_t& nextEvent) const;
    const wh::MpEvent* blockEvents(EventListBuilder& builder, size_t& nextEvent,
                                   MidiFile::Player* player, const MidiMessage*& message,
                                   wh::int64 start, wh::int32 frames) const;
    void feedInputs(const std::vector<std::unique_ptr<Voice>>& voices, wh::int64 start,
                    wh::int32 frames);
    void collectValues(size_t voice, AudioHost& host, const ValueSink& onValue);
    void keep(size_t voice, const PinDescription& pin, wh::int64 frame, std::string_view bytes);
};

void AudioRun::Plan::openInputs() {
    for (const std::string& path : o.inputs)
        inputs.push_back({std::make_unique<AudioFileReader>(path), {}, 0});
    for (size_t i = 1; i < inputs.size(); ++i)
        if (inputs[i].reader->sampleRate() != inputs[0].reader->sampleRate())
            throw HostError(EXIT_USAGE, "audio file " + o.inputs[i] + " runs at " +
                                            std::to_string(inputs[i].reader->sampleRate()) +
                                            " Hz, " + o.inputs[0] + " at " +
                                            std::to_string(inputs[0].reader->sampleRate()) +
                                            " Hz (wh-host does not resample)");
    if (o.rate && !inputs.empty() && *o.rate != inputs[0].reader->sampleRate())
        throw HostError(EXIT_USAGE, "--rate " + std::to_string(*o.rate) + ": audio file " +
                                        o.inputs[0] + " runs at " +
                                        std::to_string(inputs[0].reader->sampleRate()) +
                                        " Hz (wh-host does not resample)");
    rate = o.rate ? *o.rate : inputs.empty() ? 48000 : inputs[0].reader->sampleRate();
}

namespace {

// Seconds as a message shows them: 2, 0.5, 1.33333.
std::string secondsShown(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

} // namespace

// The length of the run: --seconds; else the longest input; else 1 s or,
// with timed events (a MIDI file's messages, --midi-event, --pin
// NAME@SECONDS), until the last of them has been delivered and one block
// more, with a MIDI file also when that is shorter. An event is delivered
// when its frame is before the run's end, so one at or after the end of a
// run whose length --in or --seconds fixes is refused: it would be lost.
void AudioRun::Plan::planLength(const std::vector<Setting>& settings) {
    // Each timed event: its frame and the option that gave it.
    std::vector<std::pair<double, std::string>> timed;
    const auto frameOf = [&](double seconds) {
        return std::round(seconds * static_cast<double>(rate));
    };
    for (const TimedMidi& message : o.midiEvents)
        timed.push_back({frameOf(message.seconds), "--midi-event " + message.given});
    for (const Setting& s : settings)
        if (s.frame > 0) timed.push_back({static_cast<double>(s.frame), "--pin " + s.given});
    const bool fixed = o.seconds || !inputs.empty();
    if (fixed) {
        if (o.seconds) {
            const double frames = frameOf(*o.seconds);
            if (frames > static_cast<double>(MAX_FRAMES))
                throw HostError(EXIT_USAGE, "--seconds: the run is too long");
            total = static_cast<wh::int64>(frames);
        } else {
            // Past the end of the shorter inputs the run goes on: they are silent.
            for (const InputFile& f : inputs) total = std::max(total, f.reader->frames());
        }
        const double rateHz = static_cast<double>(rate);
        for (const auto& [frame, option] : timed)
            if (frame >= static_cast<double>(total))
                throw HostError(EXIT_USAGE, option + ": at " + secondsShown(frame / rateHz) +
                                                " s, not within the run of " +
                                                secondsShown(static_cast<double>(total) / rateHz) +
                                                " s (" +
                                                (o.seconds ? "--seconds" : "the length of --in") +
                                                "); give --seconds to run longer");
        return;
    }
    double frames = frameOf(DEFAULT_SECONDS);
    double lastFrame = -1;
    std::string last;
    for (const auto& [frame, option] : timed)
        if (frame > lastFrame) std::tie(lastFrame, last) = std::tie(frame, option);
    // The MIDI file's last message, when it comes last: `last` stays empty.
    if (midiFile && midiFile->messageCount() > 0 && frameOf(midiFile->lastSeconds()) >= lastFrame) {
        lastFrame = frameOf(midiFile->lastSeconds());
        last.clear();
    }
    // Past the block that holds the last event.
    if (midiFile || lastFrame >= frames)
        frames = (std::floor(std::max(lastFrame, 0.0) / o.block) + 2) * o.block;
    if (frames > static_cast<double>(MAX_FRAMES)) {
        if (last.empty())
            throw HostError(EXIT_FILE, "MIDI file " + o.midiFile + ": its last message comes at " +
                                           std::to_string(midiFile->lastSeconds()) +
                                           " s, later than the longest run; give --seconds");
        throw HostError(EXIT_USAGE, last + ": later than the longest run");
    }
    total = static_cast<wh::int64>(frames);
}

namespace {

// "A, B and C"
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

std::string pinNames(const std::vector<const PinDescription*>& pins) {
    std::vector<std::string> names;
    for (const PinDescription* p : pins) names.push_back(shown(p->name));
    return listed(names);
}

std::string plural(size_t n, const std::string& one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// An audio input held at its described default when no channel feeds it.
float describedDefault(const PinDescription& pin) {
    float v = 0.0f;
    std::memcpy(&v, pin.defaultBytes.data(), std::min<size_t>(pin.defaultBytes.size(), 4));
    return v;
}

// One channel of an --in file.
struct FileChannel {
    size_t file;
    int channel;
};

// The messages of planFeeds.
namespace feeds {

// "a.wav has 2 channels", or "the --in files have 3 channels (a.wav: 1-2,
// b.wav: 3)".
std::string fileChannels(const std::vector<std::string>& paths,
                         const std::vector<FileChannel>& channels) {
    if (paths.size() == 1) return paths[0] + " has " + plural(channels.size(), "channel");
    std::string perFile;
    for (size_t k = 0; k < channels.size(); ++k) {
        const bool first = k == 0 || channels[k - 1].file != channels[k].file;
        const bool last = k + 1 == channels.size() || channels[k + 1].file != channels[k].file;
        if (first)
            perFile +=
                (k == 0 ? "" : ", ") + paths[channels[k].file] + ": " + std::to_string(k + 1);
        if (last && !first) perFile += "-" + std::to_string(k + 1);
    }
    return "the --in files have " + plural(channels.size(), "channel") + " (" + perFile + ")";
}

// More channels than the audio inputs that no --pin holds (`takers`).
[[noreturn]] void throwTooMany(const std::string& fileChannels, const std::string& moduleName,
                               const std::vector<const PinDescription*>& takers) {
    std::string example;
    if (!takers.empty()) {
        const std::string name = shown(takers[0]->name);
        const bool quoted = name.find(' ') != std::string::npos;
        example = ", e.g. --channel " + (quoted ? "\"" + name + "\"" : name) + "=1";
    }
    throw HostError(EXIT_USAGE,
                    fileChannels + ", more than " + moduleName +
                        " takes: " + plural(takers.size(), "audio input") +
                        (takers.empty() ? " that no --pin holds" : " (" + pinNames(takers) + ")") +
                        "; choose with --channel INPUT=CHANNEL" + example);
}

// Which channel feeds which input: "a.wav channel 1 feeds Signal, ...".
void sayWhatFeeds(const std::vector<std::string>& paths, const std::vector<FileChannel>& channels,
                  const std::vector<const PinDescription*>& fed) {
    std::string text;
    for (size_t k = 0; k < channels.size(); ++k)
        text += (k == 0 ? "" : ", ") + paths[channels[k].file] + " channel " +
                std::to_string(channels[k].channel + 1) + " feeds " + shown(fed[k]->name);
    std::cerr << "wh-host: " << text << "\n";
}

// The free inputs that get no channel and what they hold.
void warnOfUnfed(const std::string& fileChannels, const std::string& moduleName, size_t free,
                 const std::vector<const PinDescription*>& unfed) {
    std::vector<std::string> held;
    for (const PinDescription* pin : unfed) {
        const float v = describedDefault(*pin);
        held.push_back(
            printedValue(PinType::Float, std::string_view(reinterpret_cast<const char*>(&v), 4)) +
            (v == 0.0f ? " (silence)" : ""));
    }
    std::cerr << "wh-host: warning: " << fileChannels << " for the " << plural(free, "audio input")
              << " of " << moduleName << ": " << pinNames(unfed)
              << (unfed.size() == 1 ? " gets" : " get") << " no channel and hold"
              << (unfed.size() == 1 ? "s " : " ") << listed(held)
              << "; choose with --channel INPUT=CHANNEL or hold an input with --pin\n";
}

} // namespace feeds

} // namespace

// Which file channel feeds each audio input. With --channel, the inputs it
// names take the channels it gives (numbered from 1 over the --in files in
// order). Without it, the channels of the files feed, in order, the audio
// inputs that no --pin holds, in pin order: more channels than those inputs
// are refused, and fewer leave a warning. Either way an input that no
// channel feeds holds its described default (or its --pin value).
void AudioRun::Plan::planFeeds(const std::vector<Setting>& settings) {
    sources.resize(audioIns.size());
    std::vector<FileChannel> channels;
    for (size_t f = 0; f < inputs.size(); ++f)
        for (int c = 0; c < inputs[f].reader->channels(); ++c) channels.push_back({f, c});
    const std::string fileChannels = feeds::fileChannels(o.inputs, channels);
    const std::string moduleName = "module \"" + shown(o.id) + "\"";
    const auto heldByPin = [&](const PinDescription* pin) {
        for (const Setting& s : settings)
            if (s.pin == pin) return true;
        return false;
    };
    const auto feed = [&](size_t input, size_t channel) {
        sources[input].fromFile = true;
        sources[input].file = channels[channel].file;
        sources[input].channel = channels[channel].channel;
    };

    if (!inputs.empty() && audioIns.empty())
        throw HostError(EXIT_USAGE, "--in: " + moduleName +
                                        " has no audio inputs for the file to feed (--seconds "
                                        "sets the length of a run)");
    if (!o.channels.empty()) {
        if (inputs.empty()) throw HostError(EXIT_USAGE, "--channel needs --in");
        for (const AudioRunOptions::Pin& c : o.channels) {
            const std::string option = "--channel " + c.target + "=" + c.value;
            const PinDescription* pin = m->pinByNameOrIndex(c.target);
            const auto at = std::find(audioIns.begin(), audioIns.end(), pin);
            if (at == audioIns.end())
                throw HostError(EXIT_USAGE,
                                option + ": " + moduleName + " has no audio input of that name " +
                                    "or index (its audio inputs: " + pinNames(audioIns) + ")");
            const auto input = static_cast<size_t>(at - audioIns.begin());
            if (sources[input].fromFile)
                throw HostError(EXIT_USAGE, option + ": " + shown(pin->name) + " given twice");
            if (heldByPin(pin))
                throw HostError(EXIT_USAGE,
                                option + ": " + shown(pin->name) + " is held by --pin as well");
            const auto n = parseNumber(c.value);
            if (n && std::trunc(*n) != *n)
                throw HostError(EXIT_USAGE,
                                option + ": a channel is a whole number, from 1; " + fileChannels);
            if (!n || *n < 1 || *n > static_cast<double>(channels.size()))
                throw HostError(EXIT_USAGE, option + ": no such channel; " + fileChannels);
            feed(input, static_cast<size_t>(*n) - 1);
        }
        return;
    }
    if (inputs.empty()) return;

    std::vector<const PinDescription*> free; // the audio inputs that no --pin holds
    std::vector<size_t> freeAt;
    for (size_t i = 0; i < audioIns.size(); ++i)
        if (!heldByPin(audioIns[i])) free.push_back(audioIns[i]), freeAt.push_back(i);
    if (channels.size() > free.size()) feeds::throwTooMany(fileChannels, moduleName, free);
    for (size_t k = 0; k < channels.size(); ++k) feed(freeAt[k], k);
    // Said unless one channel feeds the first audio input, which goes without saying.
    if (channels.size() > 1 || (channels.size() == 1 && freeAt[0] != 0))
        feeds::sayWhatFeeds(o.inputs, channels, free);
    if (channels.size() < free.size())
        feeds::warnOfUnfed(
            fileChannels, moduleName, free.size(),
            {free.begin() + static_cast<std::ptrdiff_t>(channels.size()), free.end()});
}

// The events of the run. At frame 0: a value for every control input, a
// streaming start or stop for every audio input, then the graph start.
void AudioRun::Plan::planEvents(const std::vector<Setting>& settings) {
    std::vector<TimedEvent> later;
    for (const PinDescription& p : m->pins) {
        if (p.output || !p.isControl()) continue;
        std::string bytes = p.defaultBytes;
        for (const Setting& s : settings)
            if (s.pin == &p && s.frame == 0) bytes = s.bytes;
        events.push_back({0, wh::EVENT_PIN_SET, p.id, bytes});
    }
    for (size_t i = 0; i < audioIns.size(); ++i) {
        InputSource& src = sources[i];
        // An input that no file channel feeds and no --pin holds is held at
        // its description's default.
        float initial = describedDefault(*audioIns[i]);
        bool pinned = false;
        for (const Setting& s : settings) {
            if (s.pin != audioIns[i]) continue;
            pinned = true;
            if (s.frame == 0) std::memcpy(&initial, s.bytes.data(), 4);
        }
        if (pinned || !src.fromFile) {
            src.fromFile = false;
            src.held.push_back({0, initial});
            for (const Setting& s : settings) {
                if (s.pin != audioIns[i] || s.frame == 0) continue;
                float v = 0.0f;
                std::memcpy(&v, s.bytes.data(), 4);
                src.held.push_back({s.frame, v});
                // A new constant value: not streaming from that frame on.
                later.push_back({s.frame, wh::EVENT_PIN_STREAMING_STOP, audioIns[i]->id, ""});
            }
            std::stable_sort(src.held.begin(), src.held.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        const wh::int64 fileFrames = src.fromFile ? inputs[src.file].reader->frames() : 0;
        const bool streams = fileFrames > 0 && total > 0;
        events.push_back({0, streams ? wh::EVENT_PIN_STREAMING_START : wh::EVENT_PIN_STREAMING_STOP,
                          audioIns[i]->id, ""});
        if (streams && fileFrames < total)
            later.push_back({fileFrames, wh::EVENT_PIN_STREAMING_STOP, audioIns[i]->id, ""});
    }
    events.push_back({0, wh::EVENT_GRAPH_START, -1, ""});
    setupEvents = events.size();
    if ((midiFile && midiFile->messageCount() > 0) || !o.midiEvents.empty()) {
        for (const PinDescription& p : m->pins)
            if (!midiIn && p.type == PinType::Midi && !p.output) midiIn = &p;
        if (!midiIn) {
            const bool file = midiFile && midiFile->messageCount() > 0;
            throw HostError(EXIT_USAGE, (file ? "--midi: module " : "--midi-event: module ") +
                                            shown(o.id) + " has no MIDI input");
        }
        // At one frame the single messages come after the file's.
        for (const TimedMidi& message : o.midiEvents)
            later.push_back(
                {static_cast<wh::int64>(std::round(message.seconds * static_cast<double>(rate))),
                 wh::EVENT_MIDI, midiIn->id, message.bytes, true});
    }
    for (const Setting& s : settings)
        if (!s.pin->isAudio() && s.frame > 0)
            later.push_back({s.frame, wh::EVENT_PIN_SET, s.pin->id, s.bytes, true});
    std::stable_sort(later.begin(), later.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    events.insert(events.end(), later.begin(), later.end());
}

void AudioRun::Plan::keep(size_t voice, const PinDescription& pin, wh::int64 frame,
                          std::string_view bytes) {
    for (SentValue& v : last[voice])
        if (v.pin == &pin) {
            v.frame = frame;
            v.bytes.assign(bytes); // reuses the room of the value before
            return;
        }
}

AudioRun::AudioRun(const ModuleFile& file, const Description& description, AudioRunOptions options)
    : plan_(std::make_unique<Plan>(file, std::move(options))) {
    Plan& p = *plan_;
    const AudioRunOptions& o = p.o;
    p.m = &describedModule(description, file.path(), o.id, wh::SUB_TYPE_AUDIO);
    p.openInputs();
    if (!o.output.empty()) checkOutputFormat(o.output, o.format, static_cast<int>(p.rate));

    const std::vector<Setting> settings = resolvePins(o, *p.m, static_cast<double>(p.rate));
    if (!o.midiFile.empty()) p.midiFile.emplace(MidiFile::read(o.midiFile));
    p.planLength(settings);

    for (const PinDescription& pin : p.m->pins) {
        if (pin.isAudio()) (pin.output ? p.audioOuts : p.audioIns).push_back(&pin);
        if (!pin.isAudio()) p.others.push_back(&pin);
    }
    if (!o.output.empty() && p.audioOuts.empty())
        throw HostError(EXIT_USAGE, "--out: module " + shown(o.id) + " has no audio outputs");

    p.planFeeds(settings);
    p.planEvents(settings);
    int widest = static_cast<int>(p.audioOuts.size()) * o.voices;
    for (const InputFile& f : p.inputs) widest = std::max(widest, f.reader->channels());
    p.span = spanFrames(o.block, widest);

    std::vector<SentValue> outputs;
    for (const PinDescription& pin : p.m->pins)
        if (pin.output && pin.isControl()) outputs.push_back({&pin, -1, {}});
    p.last.assign(static_cast<size_t>(o.voices), outputs);
}

AudioRun::~AudioRun() = default;

const ModuleDescription& AudioRun::module() const { return *plan_->m; }
wh::int64 AudioRun::rate() const { return plan_->rate; }
int AudioRun::voiceCount() const { return plan_->o.voices; }
const std::vector<std::vector<SentValue>>& AudioRun::lastValues() const { return plan_->last; }

// Creates every voice, makes them one clone group, hands each its buffers
// and opens it. Throws HostError(EXIT_MODULE) naming what failed.
std::vector<std::unique_ptr<Voice>> AudioRun::Plan::makeVoices(RefLedger& ledger) const {
    std::vector<std::unique_ptr<Voice>> voices;
    for (wh::int32 v = 0; v < o.voices; ++v) {
        voices.push_back(std::make_unique<Voice>(ledger, o.block, static_cast<float>(rate)));
        createModule(file, o.id, voices.back()->module, voices.back()->host);
    }
    // A clone group: every voice's host hands out all voices, in order.
    for (const auto& voice : voices)
        for (const auto& clone : voices) voice->host.addClone(clone->module.unknown);

    std::vector<wh::int32> inIds, outIds;
    for (const PinDescription* pin : audioIns) inIds.push_back(pin->id);
    for (const PinDescription* pin : audioOuts) outIds.push_back(pin->id);
    // Every described pin must be one of the module's: its setBuffer answers
    // -1 for an id it has not. Pins other than audio ignore the buffer; one
    // that is audio after all gets room for a block (set aside for the run).
    const auto missing = [&](wh::int32 pinId) {
        const PinDescription* pin = m->pinById(pinId);
        return HostError(EXIT_MODULE, "module \"" + shown(o.id) + "\" has no pin " +
                                          std::to_string(pinId) + " (" +
                                          shown(pin ? pin->name : "") +
                                          ") that its description gives it");
    };
    for (const auto& voice : voices) {
        voice->spare.assign(static_cast<size_t>(o.block), 0.0f);
        voice->runner.emplace(*voice->module.plugin, voice->host, inIds, outIds);
        for (const PinDescription* pin : others)
            if (voice->module.plugin->setBuffer(pin->id, voice->spare.data()) != wh::MP_OK)
                throw missing(pin->id);
        wh::int32 refused = -1;
        if (voice->runner->prepare(&refused) != wh::MP_OK) {
            if (refused >= 0) throw missing(refused);
            throw HostError(EXIT_MODULE, "module \"" + shown(o.id) + "\" did not open");
        }
    }
    return voices;
}

namespace {

void addEvent(EventListBuilder& to, const TimedEvent& e, wh::int64 start) {
    const auto offset = static_cast<wh::int32>(e.frame - start);
    switch (e.kind) {
    case wh::EVENT_PIN_SET: to.value(offset, e.pinId, e.bytes); break;
    case wh::EVENT_GRAPH_START: to.graphStart(offset); break;
    case wh::EVENT_MIDI: to.midi(offset, e.pinId, e.bytes); break;
    default: to.streaming(offset, e.pinId, e.kind == wh::EVENT_PIN_STREAMING_START);
    }
}

// The events of the run's last call, of no frames: a streaming stop for every audio input
// that is still streaming when the run ends, so that each module hears its inputs end (a
// meter answers with its reading of the whole input). Null when none streams.
const wh::MpEvent* lastCallEvents(const std::vector<TimedEvent>& events,
                                  const std::vector<const PinDescription*>& audioIns,
                                  EventListBuilder& builder) {
    builder.clear();
    for (const PinDescription* pin : audioIns) {
        bool streaming = false;
        for (const TimedEvent& e : events)
            if (e.pinId == pin->id &&
                (e.kind == wh::EVENT_PIN_STREAMING_START || e.kind == wh::EVENT_PIN_STREAMING_STOP))
                streaming = e.kind == wh::EVENT_PIN_STREAMING_START;
        if (streaming) builder.streaming(0, pin->id, false);
    }
    return builder.list(true);
}

} // namespace

// A host sets a module's pins and starts its graph before it plays anything:
// the first values and the graph start come alone in a call of no frames, so
// that the change handlers of those values do not run after (and undo) what
// the messages of frame 0 did.
const wh::MpEvent* AudioRun::Plan::setupList(EventListBuilder& builder, size_t& nextEvent) const {
    builder.clear();
    for (; nextEvent < setupEvents; ++nextEvent) addEvent(builder, events[nextEvent], 0);
    return builder.list(true);
}

// The events of the block [start, start + frames), from `nextEvent` on, with
// the MIDI file's messages (from `message` on) that fall due in it; null when
// it has none.
const wh::MpEvent* AudioRun::Plan::blockEvents(EventListBuilder& builder, size_t& nextEvent,
                                               MidiFile::Player* player,
                                               const MidiMessage*& message, wh::int64 start,
                                               wh::int32 frames) const {
    const auto end = static_cast<double>(start + frames);
    const auto fileFrame = [&] {
        return message ? std::round(message->seconds * static_cast<double>(rate)) : end;
    };
    // Most blocks have no events and send nothing: no call for them.
    if (!(nextEvent < events.size() && events[nextEvent].frame < start + frames) &&
        !(fileFrame() < end))
        return nullptr;
    builder.clear();
    for (;;) {
        const TimedEvent* e =
            nextEvent < events.size() && static_cast<double>(events[nextEvent].frame) < end
                ? &events[nextEvent]
                : nullptr;
        const double at = fileFrame();
        if (at < end && (!e || at < static_cast<double>(e->frame) ||
                         (at == static_cast<double>(e->frame) && e->afterFile))) {
            builder.midi(static_cast<wh::int32>(static_cast<wh::int64>(at) - start), midiIn->id,
                         message->bytes);
            message = player->next();
        } else if (e) {
            addEvent(builder, *e, start);
            ++nextEvent;
        } else {
            break;
        }
    }
    return builder.list(true);
}

// The audio inputs of the block: the first voice's from the files (read a
// span at a time) and the held values, every other voice's a copy of them.
void AudioRun::Plan::feedInputs(const std::vector<std::unique_ptr<Voice>>& voices, wh::int64 start,
                                wh::int32 frames) {
    const wh::int64 at = start % span;
    if (at == 0)
        for (InputFile& f : inputs)
            f.got = f.reader->read(f.span.data(), std::min(span, total - start));
    BlockRunner& first = *voices[0]->runner;
    for (size_t i = 0; i < sources.size(); ++i) {
        InputSource& src = sources[i];
        float* to = first.input(i);
        if (!src.fromFile) {
            fillHeld(src, start, frames, to);
            continue;
        }
        const InputFile& f = inputs[src.file];
        const auto stride = static_cast<size_t>(f.reader->channels());
        const float* from = f.span.data() + static_cast<size_t>(at) * stride + src.channel;
        const auto got = static_cast<wh::int32>(std::clamp<wh::int64>(f.got - at, 0, frames));
        if (stride == 1)
            std::copy_n(from, got, to);
        else
            for (wh::int32 k = 0; k < got; ++k) to[k] = from[static_cast<size_t>(k) * stride];
        std::fill(to + got, to + frames, 0.0f);
    }
    for (size_t v = 1; v < voices.size(); ++v)
        for (size_t i = 0; i < sources.size(); ++i)
            std::copy_n(first.input(i), frames, voices[v]->runner->input(i));
}

// What the voice sent in this block is checked, handed over and forgotten;
// only the last value of each output stays.
void AudioRun::Plan::collectValues(size_t voice, AudioHost& host, const ValueSink& onValue) {
    for (const AudioHost::Record& r : host.records()) {
        checkRecord(*m, host, r);
        if (r.kind != AudioHost::Kind::Value) continue;
        const PinDescription& pin = *m->pinById(r.pinId);
        if (onValue) onValue(static_cast<int>(voice), pin, r.frame, host.bytes(r));
        keep(voice, pin, r.frame, host.bytes(r));
    }
    host.clearRecords();
}

namespace {

// The audio outputs of every voice, voice by voice, as the channels of one
// file, gathered a span of blocks at a time.
class OutputWriter {
public:
    OutputWriter(AudioFileWriter& writer, size_t outputs, size_t voices, wh::int64 span)
        : writer_(writer),
          outputs_(outputs),
          channels_(outputs * voices),
          span_(span),
          interleaved_(static_cast<size_t>(span) * channels_) {}

    void add(const std::vector<std::unique_ptr<Voice>>& voices, wh::int32 frames) {
        float* at = interleaved_.data() + static_cast<size_t>(held_) * channels_;
        if (channels_ == 1) {
            std::copy_n(voices[0]->runner->output(0), frames, at);
        } else {
            for (size_t c = 0; c < channels_; ++c) {
                const float* from = voices[c / outputs_]->runner->output(c % outputs_);
                for (wh::int32 k = 0; k < frames; ++k)
                    at[static_cast<size_t>(k) * channels_ + c] = from[k];
            }
        }
        held_ += frames;
        if (held_ == span_) flush();
    }
    void flush() {
        writer_.write(interleaved_.data(), held_);
        held_ = 0;
    }

private:
    AudioFileWriter& writer_;
    size_t outputs_, channels_;
    wh::int64 span_, held_ = 0;
    std::vector<float> interleaved_;
};

} // namespace

void AudioRun::run(const ValueSink& onValue) {
    Plan& p = *plan_;
    if (p.ran) throw std::logic_error("an audio run runs once");
    p.ran = true;
    const AudioRunOptions& o = p.o;

    std::optional<AudioFileWriter> writer;
    if (!o.output.empty())
        writer.emplace(o.output, static_cast<int>(p.audioOuts.size()) * o.voices,
                       static_cast<int>(p.rate), o.format, p.total);

    RefLedger ledger;
    {
        const std::vector<std::unique_ptr<Voice>> voices = p.makeVoices(ledger);
        for (InputFile& f : p.inputs)
            f.span.assign(static_cast<size_t>(p.span) * f.reader->channels(), 0.0f);
        std::optional<OutputWriter> output;
        if (writer) output.emplace(*writer, p.audioOuts.size(), voices.size(), p.span);
        EventListBuilder builder;
        Progress progress(p.total);
        size_t nextEvent = 0;
        EventListBuilder setupBuilder;
        const wh::MpEvent* setup = p.setupList(setupBuilder, nextEvent);
        // The MIDI file plays from its bytes as its messages fall due.
        std::optional<MidiFile::Player> player;
        if (p.midiFile && p.midiIn) player.emplace(*p.midiFile);
        const MidiMessage* message = player ? player->next() : nullptr;
        for (wh::int64 start = 0; start < p.total; start += o.block) {
            const auto frames =
                static_cast<wh::int32>(std::min<wh::int64>(o.block, p.total - start));
            const wh::MpEvent* list = p.blockEvents(builder, nextEvent, player ? &*player : nullptr,
                                                    message, start, frames);
            p.feedInputs(voices, start, frames);
            for (size_t v = 0; v < voices.size(); ++v) {
                if (start == 0) voices[v]->runner->runBlock(0, 0, setup);
                voices[v]->runner->runBlock(start, frames, list);
                if (!voices[v]->host.records().empty())
                    p.collectValues(v, voices[v]->host, onValue);
            }
            stopOnFaults(*p.m, voices);
            if (output) output->add(voices, frames);
            progress.update(start + frames);
        }
        if (const wh::MpEvent* stops = lastCallEvents(p.events, p.audioIns, builder)) {
            for (size_t v = 0; v < voices.size(); ++v) {
                voices[v]->runner->runBlock(p.total, 0, stops);
                if (!voices[v]->host.records().empty())
                    p.collectValues(v, voices[v]->host, onValue);
            }
            stopOnFaults(*p.m, voices);
        }
        if (output) output->flush();
    }
    if (!ledger.balanced())
        std::cerr << "wh-host run: module \"" << o.id << "\" left host references:\n"
                  << ledger.report();
    if (writer) writer->commit();
}

} // namespace wh_host
