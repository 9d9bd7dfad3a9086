// wh-host run: one audio module over audio files, block by block; its options
// and what it prints. The run itself is an AudioRun.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "audio_run.h"
#include "commands.h"
#include "description.h"
#include "module_file.h"
#include "value_print.h"

namespace wh_host {

namespace {

// allValues comes from --values all, and json from --json. Everything else goes into the audio
// run.
struct RunOptions {
    std::string moduleFile;
    AudioRunOptions audio;
    bool allValues = false;
    bool json = false;
};

// The value of `option` as a whole number within [low, high], or a usage
// error that says what it takes.
wh::int32 wholeNumber(const std::string& option, const std::string& v, wh::int32 low,
                      wh::int32 high, const std::string& unit) {
    const auto n = parseNumber(v);
    // The trunc check rejects fractions, so --block 2.5 is a usage error even though it lies
    // within the range.
    if (!n || *n < low || *n > high || std::trunc(*n) != *n)
        throw HostError(EXIT_USAGE, option + " " + v + ": expected " + std::to_string(low) +
                                        " to " + std::to_string(high) + " " + unit);
    return static_cast<wh::int32>(*n);
}

// SECONDS=HEX: one message, e.g. 0.5=903D64.
TimedMidi parseMidiEvent(const std::string& v) {
    const size_t eq = v.find('=');
    // Text without '=' leaves both parts empty, so it fails with the same usage message as a bad
    // number or bad hex.
    const auto seconds = eq == std::string::npos ? std::nullopt : parseNumber(v.substr(0, eq));
    // The hex after '=' is read as a Blob pin value, so "0.5=903D64" gives 0.5 seconds and three
    // bytes.
    const auto bytes =
        eq == std::string::npos ? std::nullopt : encodePinValue(PinType::Blob, v.substr(eq + 1));
    if (!seconds || *seconds < 0 || !bytes || bytes->empty())
        throw HostError(EXIT_USAGE,
                        "--midi-event " + v + ": expected SECONDS=HEX, e.g. 0.5=903D64");
    const std::string fault = midiMessageFault(*bytes);
    if (!fault.empty()) throw HostError(EXIT_USAGE, "--midi-event " + v + ": " + fault);
    // The option's text is kept with the event.
    return {*seconds, *bytes, v};
}

RunOptions parseOptions(const CommandArgs& args) {
    RunOptions o;
    AudioRunOptions& audio = o.audio;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The value is taken by moving i past it, so the loop does not see the value again as an
        // option. When the value is missing at the end, it is a usage error.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw HostError(EXIT_USAGE, a + " needs a value");
            return args[++i];
        };
        // Audio run options are checked first, so they take precedence over the branches below.
        if (isAudioRunOption(a)) {
            addAudioRunOption(audio, a, value());
        } else if (a == "--out") {
            // --out may be given only once. --format, --block, --values and --voices keep their
            // last value.
            if (!audio.output.empty()) throw HostError(EXIT_USAGE, "--out given twice");
            audio.output = value();
        } else if (a == "--format") {
            audio.format = value();
        } else if (a == "--block") {
            audio.block = wholeNumber(a, value(), 1, 65536, "frames");
        } else if (a == "--values") {
            const std::string& v = value();
            if (v != "last" && v != "all")
                throw HostError(EXIT_USAGE, "--values " + v + ": expected last or all");
            o.allValues = v == "all";
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--voices") {
            audio.voices = wholeNumber(a, value(), 1, 256, "voices");
        } else if (a == "--midi-event") {
            audio.midiEvents.push_back(parseMidiEvent(value()));
        } else if (a.size() > 1 && a[0] == '-') {
            throw HostError(EXIT_USAGE, "unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // Exactly two positionals are required: the module file and then the id.
    if (positional.size() != 2)
        throw HostError(EXIT_USAGE, "expected a module file and a module id");
    o.moduleFile = positional[0];
    audio.id = positional[1];
    return o;
}

// Example: frame 22050 at rate 44100 gives "0.500000".
std::string secondsText(wh::int64 frame, double rate) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frame) / rate);
    return text;
}

// voice is -1 outside a clone group.
std::string jsonValueLine(const PinDescription& pin, const std::string& value,
                          const std::string& at, int voice) {
    // The JSON is built by hand. The value and time are pasted in as they are, so they must
    // already be JSON text, and only the pin name is escaped through nlohmann::json. The voice key
    // is left out when voice is negative.
    return "{" + (voice >= 0 ? "\"voice\":" + std::to_string(voice) + "," : std::string()) +
           "\"index\":" + std::to_string(pin.id) +
           ",\"pin\":" + jsonLine(nlohmann::json(pin.name)) + ",\"value\":" + value +
           ",\"seconds\":" + at + "}";
}

// How one value prints: "SECONDS,NAME,VALUE" as it comes (--values all) or
// "NAME=VALUE" at the end, each with its voice in a clone group; in --json
// one object a line.
class RunPrinter {
public:
    // Voice numbers are shown only when the run has more than one voice.
    RunPrinter(std::ostream& out, const RunOptions& o, const AudioRun& run)
        : out_(out), o_(o), rate_(static_cast<double>(run.rate())), group_(run.voiceCount() > 1) {}

    void asItComes(int voice, const PinDescription& pin, wh::int64 frame, std::string_view bytes) {
        const std::string at = secondsText(frame, rate_);
        if (o_.json)
            out_ << jsonValueLine(pin, jsonValueText(pin.type, bytes), at, shownVoice(voice))
                 << '\n';
        else
            out_ << prefix(voice) << at << ',' << pin.name << ',' << printedValue(pin.type, bytes)
                 << '\n';
    }

    // An output that sent nothing says so.
    void last(int voice, const SentValue& v) {
        const PinDescription& pin = *v.pin;
        // An output that sent nothing prints null for both the value and the seconds.
        if (o_.json)
            out_ << (v.sent() ? jsonValueLine(pin, jsonValueText(pin.type, v.bytes),
                                              secondsText(v.frame, rate_), shownVoice(voice))
                              : jsonValueLine(pin, "null", "null", shownVoice(voice)))
                 << '\n';
        else if (v.sent())
            out_ << prefix(voice) << pin.name << '=' << printedValue(pin.type, v.bytes) << '\n';
        else
            out_ << prefix(voice) << pin.name << ": sent nothing\n";
    }

private:
    // Returning -1 leaves the voice key out of the JSON line.
    int shownVoice(int voice) const { return group_ ? voice : -1; }
    std::string prefix(int voice) const {
        return group_ ? "voice " + std::to_string(voice) + ": " : std::string();
    }

    std::ostream& out_;
    const RunOptions& o_;
    double rate_;
    bool group_;
};

} // namespace

void runCommand(const CommandArgs& args, std::ostream& out) {
    // The options are parsed before the module file is opened, so usage errors come first.
    const RunOptions o = parseOptions(args);
    ModuleFile file(o.moduleFile);
    const Description description = readDescription(descriptionPathFor(o.moduleFile));
    AudioRun run(file, description, o.audio);
    RunPrinter printer(out, o, run);
    // With --values all, every value is printed as it comes and the summary of last values is
    // skipped.
    if (o.allValues) {
        run.run([&](int voice, const PinDescription& pin, wh::int64 frame, std::string_view bytes) {
            printer.asItComes(voice, pin, frame, bytes);
        });
        return;
    }
    run.run();
    // lastValues holds one list per voice, and its index is the voice number that gets printed.
    for (size_t v = 0; v < run.lastValues().size(); ++v)
        for (const SentValue& sent : run.lastValues()[v]) printer.last(static_cast<int>(v), sent);
}

} // namespace wh_host
