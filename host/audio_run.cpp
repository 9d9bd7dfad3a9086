#include "audio_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "audio_files.h"
#include "audio_host.h"
#include "block_runner.h"
#include "commands.h"
#include "event_list.h"
#include "module_file.h"
#include "mp_text_convert.h"
#include "terminal.h"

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
};

std::vector<Setting> resolvePins(const AudioRunOptions& o, const ModuleDescription& m,
                                 double rate) {
    std::vector<Setting> settings;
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
        if (!pin)
            throw HostError(EXIT_USAGE, "--pin " + s.target + ": module " + m.id +
                                            " has no pin of that name or index");
        if (pin->output)
            throw HostError(EXIT_USAGE,
                            "--pin " + s.target + ": pin " + pin->name + " is an output");
        if (pin->type == PinType::Midi)
            throw HostError(EXIT_USAGE,
                            "--pin " + s.target + ": MIDI pin " + pin->name + " takes no value");
        const auto bytes = encodePinValue(pin->type, s.value);
        if (!bytes)
            throw HostError(EXIT_USAGE, "--pin " + s.target + ": \"" + s.value + "\" is no " +
                                            pinTypeName(pin->type) + " value for pin " + pin->name);
        const double frame = std::round(seconds * rate);
        if (frame > static_cast<double>(MAX_FRAMES))
            throw HostError(EXIT_USAGE, "--pin " + s.target + ": time out of range");
        settings.push_back({pin, static_cast<wh::int64>(frame), *bytes});
    }
    return settings;
}

struct TimedEvent {
    wh::int64 frame;
    wh::int32 kind;
    wh::int32 pinId;
    std::string bytes;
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

// An input file read block by block, and what is left of it.
struct InputFile {
    std::unique_ptr<AudioFileReader> reader;
    std::vector<float> block; // interleaved, one block
    wh::int64 got = 0;        // frames of this block that the file gave
};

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
    return option == "--in" || option == "--pin" || option == "--rate" || option == "--seconds" ||
           option == "--midi";
}

void addAudioRunOption(AudioRunOptions& o, const std::string& option, const std::string& v) {
    if (option == "--in") {
        o.inputs.push_back(v);
    } else if (option == "--pin") {
        const size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0)
            throw HostError(EXIT_USAGE, "--pin " + v + ": expected NAME=VALUE");
        o.pins.push_back({v.substr(0, eq), v.substr(eq + 1)});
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
    // Audio pins in pin order; the channels of the input files feed the
    // audio inputs in that order.
    std::vector<const PinDescription*> audioIns, audioOuts, others;
    std::vector<InputSource> sources;
    std::vector<TimedEvent> events; // by frame
    std::vector<std::vector<SentValue>> last;
    bool ran = false;

    Plan(const ModuleFile& f, AudioRunOptions options) : file(f), o(std::move(options)) {}
    void openInputs();
    void planLength(const std::vector<TimedMidi>& midi);
    void planEvents(const std::vector<Setting>& settings, const std::vector<TimedMidi>& midi);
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

// The length of the run: --seconds; else the longest input; else, with a
// MIDI file, until its last message has been delivered and one block more.
void AudioRun::Plan::planLength(const std::vector<TimedMidi>& midi) {
    if (!o.seconds && !inputs.empty()) {
        for (const InputFile& f : inputs) total = std::max(total, f.reader->frames());
        return;
    }
    // Past the end of the inputs the run goes on: their inputs are silent.
    double frames = std::round(o.seconds.value_or(DEFAULT_SECONDS) * static_cast<double>(rate));
    if (!o.seconds && !o.midiFile.empty()) {
        double lastFrame = 0;
        for (const TimedMidi& message : midi)
            lastFrame =
                std::max(lastFrame, std::round(message.seconds * static_cast<double>(rate)));
        // Past the block that holds the last message.
        frames = (std::floor(lastFrame / o.block) + 2) * o.block;
    }
    if (frames > static_cast<double>(MAX_FRAMES))
        throw HostError(EXIT_USAGE, o.seconds ? "--seconds: the run is too long"
                                              : "--midi " + o.midiFile +
                                                    ": its last message comes later than the "
                                                    "longest run; give --seconds");
    total = static_cast<wh::int64>(frames);
}

// The events of the run. At frame 0: a value for every control input, a
// streaming start or stop for every audio input, then the graph start.
void AudioRun::Plan::planEvents(const std::vector<Setting>& settings,
                                const std::vector<TimedMidi>& midi) {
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
        float initial = 0.0f;
        std::memcpy(&initial, audioIns[i]->defaultBytes.data(),
                    std::min<size_t>(audioIns[i]->defaultBytes.size(), 4));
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
                if (s.pin != audioIns[i] || s.frame == 0 || s.frame >= total) continue;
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
    if (!midi.empty()) {
        const PinDescription* midiIn = nullptr;
        for (const PinDescription& p : m->pins)
            if (!midiIn && p.type == PinType::Midi && !p.output) midiIn = &p;
        if (!midiIn) throw HostError(EXIT_USAGE, "--midi: module " + o.id + " has no MIDI input");
        for (const TimedMidi& message : midi) {
            const double frame = std::round(message.seconds * static_cast<double>(rate));
            if (frame < static_cast<double>(total))
                later.push_back(
                    {static_cast<wh::int64>(frame), wh::EVENT_MIDI, midiIn->id, message.bytes});
        }
    }
    for (const Setting& s : settings)
        if (!s.pin->isAudio() && s.frame > 0 && s.frame < total)
            later.push_back({s.frame, wh::EVENT_PIN_SET, s.pin->id, s.bytes});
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
    // The file's messages, then the single ones; equal frames keep this order.
    std::vector<TimedMidi> midi;
    if (!o.midiFile.empty()) midi = readMidiFile(o.midiFile);
    midi.insert(midi.end(), o.midiEvents.begin(), o.midiEvents.end());
    p.planLength(midi);

    for (const PinDescription& pin : p.m->pins) {
        if (pin.isAudio()) (pin.output ? p.audioOuts : p.audioIns).push_back(&pin);
        if (!pin.isAudio()) p.others.push_back(&pin);
    }
    if (!o.output.empty() && p.audioOuts.empty())
        throw HostError(EXIT_USAGE, "--out: module " + shown(o.id) + " has no audio outputs");

    p.sources.resize(p.audioIns.size());
    size_t next = 0;
    for (size_t f = 0; f < p.inputs.size(); ++f)
        for (int c = 0; c < p.inputs[f].reader->channels() && next < p.sources.size(); ++c) {
            p.sources[next].file = f;
            p.sources[next].fromFile = true;
            p.sources[next].channel = c;
            ++next;
        }
    p.planEvents(settings, midi);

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

void AudioRun::run(const ValueSink& onValue) {
    Plan& p = *plan_;
    if (p.ran) throw std::logic_error("an audio run runs once");
    p.ran = true;
    const AudioRunOptions& o = p.o;
    const ModuleDescription& m = *p.m;
    const wh::int64 total = p.total;

    std::optional<AudioFileWriter> writer;
    if (!o.output.empty())
        writer.emplace(o.output, static_cast<int>(p.audioOuts.size()) * o.voices,
                       static_cast<int>(p.rate), o.format, total);

    RefLedger ledger;
    {
        std::vector<std::unique_ptr<Voice>> voices;
        for (wh::int32 v = 0; v < o.voices; ++v) {
            voices.push_back(std::make_unique<Voice>(ledger, o.block, static_cast<float>(p.rate)));
            createModule(p.file, o.id, voices.back()->module, voices.back()->host);
        }
        // A clone group: every voice's host hands out all voices, in order.
        for (const auto& voice : voices)
            for (const auto& clone : voices) voice->host.addClone(clone->module.unknown);

        std::vector<wh::int32> inIds, outIds;
        for (const PinDescription* pin : p.audioIns) inIds.push_back(pin->id);
        for (const PinDescription* pin : p.audioOuts) outIds.push_back(pin->id);
        // Every described pin must be one of the module's: its setBuffer
        // answers -1 for an id it has not. Pins other than audio ignore the
        // buffer; one that is audio after all gets room for a block.
        const auto missing = [&](wh::int32 pinId) {
            const PinDescription* pin = m.pinById(pinId);
            return HostError(EXIT_MODULE, "module \"" + shown(o.id) + "\" has no pin " +
                                              std::to_string(pinId) + " (" +
                                              shown(pin ? pin->name : "") +
                                              ") that its description gives it");
        };
        std::vector<float> spare(static_cast<size_t>(o.block));
        for (const auto& voice : voices) {
            voice->runner.emplace(*voice->module.plugin, voice->host, inIds, outIds);
            for (const PinDescription* pin : p.others)
                if (voice->module.plugin->setBuffer(pin->id, spare.data()) != wh::MP_OK)
                    throw missing(pin->id);
            wh::int32 refused = -1;
            if (voice->runner->prepare(&refused) != wh::MP_OK) {
                if (refused >= 0) throw missing(refused);
                throw HostError(EXIT_MODULE, "module \"" + shown(o.id) + "\" did not open");
            }
        }

        for (InputFile& f : p.inputs)
            f.block.assign(static_cast<size_t>(o.block) * f.reader->channels(), 0.0f);
        EventListBuilder builder;
        // The audio outputs of every voice, voice by voice.
        const size_t channels = outIds.size() * voices.size();
        std::vector<float> interleaved(static_cast<size_t>(o.block) * channels);
        Progress progress(total);
        size_t nextEvent = 0;
        for (wh::int64 start = 0; start < total; start += o.block) {
            const auto frames = static_cast<wh::int32>(std::min<wh::int64>(o.block, total - start));
            builder.clear();
            for (; nextEvent < p.events.size() && p.events[nextEvent].frame < start + frames;
                 ++nextEvent) {
                const TimedEvent& e = p.events[nextEvent];
                const auto offset = static_cast<wh::int32>(e.frame - start);
                switch (e.kind) {
                case wh::EVENT_PIN_SET: builder.value(offset, e.pinId, e.bytes); break;
                case wh::EVENT_GRAPH_START: builder.graphStart(offset); break;
                case wh::EVENT_MIDI: builder.midi(offset, e.pinId, e.bytes); break;
                default:
                    builder.streaming(offset, e.pinId, e.kind == wh::EVENT_PIN_STREAMING_START);
                }
            }
            for (InputFile& f : p.inputs) f.got = f.reader->read(f.block.data(), frames);
            const wh::MpEvent* list = builder.list(true);
            for (size_t v = 0; v < voices.size(); ++v) {
                BlockRunner& runner = *voices[v]->runner;
                for (size_t i = 0; i < p.sources.size(); ++i) {
                    InputSource& src = p.sources[i];
                    float* to = runner.input(i);
                    if (!src.fromFile) {
                        fillHeld(src, start, frames, to);
                        continue;
                    }
                    const InputFile& f = p.inputs[src.file];
                    const int fileChannels = f.reader->channels();
                    const float* from = f.block.data() + src.channel;
                    const auto got = static_cast<wh::int32>(f.got);
                    for (wh::int32 k = 0; k < got; ++k)
                        to[k] = from[static_cast<size_t>(k) * fileChannels];
                    std::fill(to + got, to + frames, 0.0f);
                }
                runner.runBlock(start, frames, list);
                // What the voice sent in this block is handed over and
                // forgotten; only the last value of each output stays.
                AudioHost& host = voices[v]->host;
                for (const AudioHost::Record& r : host.records()) {
                    checkRecord(m, host, r);
                    if (r.kind != AudioHost::Kind::Value) continue;
                    const PinDescription& pin = *m.pinById(r.pinId);
                    if (onValue) onValue(static_cast<int>(v), pin, r.frame, host.bytes(r));
                    p.keep(v, pin, r.frame, host.bytes(r));
                }
                host.clearRecords();
            }
            stopOnFaults(m, voices);
            if (writer) {
                for (size_t c = 0; c < channels; ++c) {
                    const float* from =
                        voices[c / outIds.size()]->runner->output(c % outIds.size());
                    for (wh::int32 k = 0; k < frames; ++k)
                        interleaved[static_cast<size_t>(k) * channels + c] = from[k];
                }
                writer->write(interleaved.data(), frames);
            }
            progress.update(start + frames);
        }
    }
    if (!ledger.balanced())
        std::cerr << "wh-host run: module \"" << o.id << "\" left host references:\n"
                  << ledger.report();
    if (writer) writer->commit();
}

} // namespace wh_host
