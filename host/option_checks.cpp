/*
 * Checks --pin targets and values against a module's description, and checks --png names; each
 * failure is a HostError(EXIT_USAGE) that names the option. A value goes through pinValueBytes,
 * which encodes it by the pin's type and then, for Int and Float pins that list choices, holds it
 * to those choices. PinsGiven then refuses a second value for one pin at one time. throwUnknownPin
 * suggests only the pins that takesValue admits.
 */
#include "option_checks.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "module_file.h"
#include "value_print.h"

namespace wh_host {

namespace {

// The pins a --pin can set: an audio module's inputs that take a value, a GUI
// module's control pins (a GUI half sets its outputs as well).
bool takesValue(const ModuleDescription& m, const PinDescription& pin) {
    // A GUI module's control pins take a value whichever way they point; an audio module's pins
    // take one only as non-MIDI inputs.
    if (m.subType != wh::SUB_TYPE_AUDIO) return pin.isControl();
    return !pin.output && pin.type != PinType::Midi;
}

std::string lowered(std::string s) {
    // The cast to unsigned char keeps bytes above 127 a valid argument to std::tolower.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// `bytes`, the value `given` for `--pin TARGET` as raw pin bytes, is one of
// the pin's choices, when it lists any.
void requireChoice(const PinDescription& pin, const std::string& target, const std::string& given,
                   std::string_view bytes) {
    // Only 4-byte Int and Float values are compared, read back as a double; any other type or
    // length passes unchecked. An Int pin given 5 reads back as 5.0, and that is refused when the
    // choices do not hold it.
    if (pin.choices.empty() || bytes.size() != 4) return;
    double value = 0;
    if (pin.type == PinType::Int) {
        wh::int32 v = 0;
        std::memcpy(&v, bytes.data(), 4);
        value = v;
    } else if (pin.type == PinType::Float) {
        float v = 0;
        std::memcpy(&v, bytes.data(), 4);
        value = v;
    } else {
        return;
    }
    const PinChoices choices = pinChoices(pin);
    if (choices.empty() || choices.holds(value)) return;
    throw HostError(EXIT_USAGE, "--pin " + target + "=" + given + ": pin " + pin.name +
                                    " takes one of " + choices.shown());
}

} // namespace

void throwUnknownPin(const ModuleDescription& m, const std::string& target) {
    std::string message =
        "--pin " + target + ": module " + m.id + " has no pin of that name or index";
    // NAME@SECONDS is compared by its name.
    const size_t at = target.rfind('@');
    const std::string typed = at == std::string::npos ? target : target.substr(0, at);
    std::vector<std::string> names;
    for (const PinDescription& p : m.pins)
        if (takesValue(m, p)) names.push_back(p.name);
    // A target of digits only is taken as an index, so no names are suggested for it.
    const bool index = !typed.empty() && typed.find_first_not_of("0123456789") == typed.npos;
    const std::vector<std::string> closest =
        index ? std::vector<std::string>() : closestNames(typed, names);
    for (size_t i = 0; i < closest.size(); ++i)
        message += (i ? ", \"" : "; the closest: \"") + escapeText(closest[i]) + "\"";
    throw HostError(EXIT_USAGE,
                    message + "; `wh-host info FILE.whm \"" + m.id + "\"` lists every pin");
}

std::string pinValueBytes(const PinDescription& pin, const std::string& target,
                          const std::string& given) {
    const auto bytes = encodePinValue(pin.type, given);
    if (!bytes) {
        const PinChoices choices = pinChoices(pin);
        throw HostError(EXIT_USAGE,
                        "--pin " + target + ": \"" + given + "\" is no " + pinTypeName(pin.type) +
                            " value for pin " + pin.name +
                            (choices.empty() ? "" : ", which takes one of " + choices.shown()));
    }
    requireChoice(pin, target, given, *bytes);
    return *bytes;
}

void PinsGiven::add(const PinDescription& pin, wh::int64 time, const std::string& option) {
    // The key is the pin's id and the time, so two targets that reach one pin, one by name and one
    // by index, collide. The message names the later target (its text before '=') and the earlier
    // option whole.
    const auto [first, added] = given_.emplace(std::pair(pin.id, time), option);
    if (added) return;
    throw HostError(EXIT_USAGE, "--pin " + option.substr(0, option.find('=')) +
                                    " is given twice for one time: pin " + pin.name +
                                    " is set by --pin " + first->second + " already" +
                                    (later_.empty() ? "" : " (" + later_ + ")"));
}

void requirePngName(const std::string& path) {
    if (path.empty()) throw HostError(EXIT_USAGE, "--png needs a file name");
    const std::string name = std::filesystem::path(path).filename().string();
    // The check ignores case, so "shot.PNG" passes.
    if (name.size() >= 4 && lowered(name.substr(name.size() - 4)) == ".png") return;
    std::error_code error;
    // Any other name passes only for something that exists and is neither a regular file nor a
    // folder. A path that does not exist or cannot be looked up is refused.
    const auto status = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status))
        return;
    throw HostError(EXIT_USAGE, "--png " + path + ": a PNG file's name ends in .png");
}

} // namespace wh_host
