// Checks of command-line values that `run`, `gui` and `render` share: pins
// named and valued as the module's description allows, each given once, and
// picture names that say what they hold. Each throws HostError(EXIT_USAGE)
// with a message that names the option and what it takes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "commands.h"
#include "description.h"

namespace wh_host {

// `--pin TARGET` names no pin of `m`: the message lists the closest pins that
// take a value (inputs of an audio module, control pins of a GUI module).
// TARGET may be NAME@SECONDS.
[[noreturn]] void throwUnknownPin(const ModuleDescription& m, const std::string& target);

// `bytes`, the value `given` for `--pin TARGET` as raw pin bytes, is one of
// the pin's choices, when it lists any.
void requireChoice(const PinDescription& pin, const std::string& target, const std::string& given,
                   std::string_view bytes);

// Refuses a pin that two --pin options set for the same frame: the later
// would silently replace the earlier. A pin set at different times is fine.
class PinsGiven {
public:
    // `option`: TARGET=VALUE as given, for the message.
    void add(const PinDescription& pin, wh::int64 frame, const std::string& option);

private:
    std::map<std::pair<wh::int32, wh::int64>, std::string> given_; // (pin, frame): option
};

// The same for options that render passes on before it knows the pins: one
// value per TARGET of `--pin TARGET=VALUE` among `args`.
void requireEachPinOnce(const CommandArgs& args);

// A PNG file is named .png (in any case); a device or a FIFO may have any name.
void requirePngName(const std::string& path);

} // namespace wh_host
