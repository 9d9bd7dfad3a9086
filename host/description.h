// Module descriptions: the file NAME.json beside NAME.whm that gives each
// module id its pins (names, types, directions, defaults). The module file
// never reads it; the host does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mp_sdk_common.h"

namespace wh_host {

enum class PinType { Text, Midi, Bool, Audio, Float, Int, Blob };

struct PinDescription {
    wh::int32 id = 0;
    std::string name;
    PinType type = PinType::Float;
    bool output = false;
    // The default as raw pin bytes (see encodePinValue); empty for MIDI.
    std::string defaultBytes;
    std::string choices;
    // What a value means where the name does not say it ("seconds", "dB / 10").
    std::string unit;

    bool isAudio() const { return type == PinType::Audio; }
    bool isControl() const { return type != PinType::Audio && type != PinType::Midi; }
};

struct ModuleDescription {
    std::string id; // UTF-8
    wh::int32 subType = 0;
    std::vector<PinDescription> pins; // in the file's order

    const PinDescription* pinByName(std::string_view name) const;
    const PinDescription* pinById(wh::int32 id) const;
    // As the command lines name a pin: by name, else by its decimal index.
    const PinDescription* pinByNameOrIndex(std::string_view name) const;
};

struct Description {
    std::vector<ModuleDescription> modules;

    const ModuleDescription* find(std::string_view id, wh::int32 subType) const;
};

// Throws HostError(EXIT_MODULE) naming `source` and the fault.
Description parseDescription(std::string_view text, const std::string& source);
Description readDescription(const std::string& path);
// NAME.json for NAME.whm (or the path with .json appended).
std::string descriptionPathFor(const std::string& moduleFilePath);

const char* pinTypeName(PinType type);

// A pin's list of choices, read as the modules read such a list: "a,b=5,c"
// (a missing value is the one before plus 1, the first 0; entries starting
// with four equal characters out of - | > < are no choices) or
// "range LOW,HIGH" (LOW up to HIGH).
struct PinChoices {
    struct Entry {
        std::string text;
        wh::int32 value = 0;
    };
    std::vector<Entry> entries; // the list form
    bool isRange = false;
    wh::int32 low = 0, high = 0; // the range form

    // No choices: the pin takes any value of its type.
    bool empty() const { return isRange ? low > high : entries.empty(); }
    bool holds(double value) const;
    // As a message lists them: "0 (Low pass), 1 (High pass)" or "3 to 6".
    std::string shown() const;
};
PinChoices pinChoices(const PinDescription& pin);

// Of `candidates`, the few closest to `typed` as a person mistypes: those that
// hold it (ignoring the case of A to Z) first, then by the edits between
// them; none that is far from it or shares nothing with it.
std::vector<std::string> closestNames(std::string_view typed,
                                      const std::vector<std::string>& candidates);

// A value given as text (a command line) as the raw bytes of a pin of this
// type: float and audio 4 bytes, int 4 bytes, bool 1 byte ("true", "false",
// "1", "0"), text the wide characters, blob from hexadecimal digits. Empty
// optional when the text is no value of the type.
std::optional<std::string> encodePinValue(PinType type, std::string_view text);
// Raw pin bytes as text: numbers, true/false, UTF-8, hexadecimal.
std::string formatPinValue(PinType type, std::string_view bytes);

} // namespace wh_host
