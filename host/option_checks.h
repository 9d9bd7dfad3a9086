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

// The value `given` for `--pin TARGET` as raw pin bytes: a value of the pin's
// type and one of its choices, when it lists any (a refusal lists them).
std::string pinValueBytes(const PinDescription& pin, const std::string& target,
                          const std::string& given);

// Refuses a pin that two --pin options set for one time, named or indexed
// alike: the later would silently replace the earlier. In run a time is a
// frame (NAME@SECONDS sets a pin again later); render sets every pin for its
// one picture; in gui each step has a time of its own, so a pin may be set
// again by a later step (Save=true, then Save=false).
class PinsGiven {
public:
    // `later`: how to set a value at a later time, for the message; none
    // when there is no later time.
    explicit PinsGiven(std::string later = "") : later_(std::move(later)) {}
    // `option`: TARGET=VALUE as given.
    void add(const PinDescription& pin, wh::int64 time, const std::string& option);

private:
    std::string later_;
    std::map<std::pair<wh::int32, wh::int64>, std::string> given_; // (pin, time): option
};

// A PNG file is named .png (in any case); a device or a FIFO may have any name.
void requirePngName(const std::string& path);

} // namespace wh_host
