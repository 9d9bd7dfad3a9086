// How wh-host prints what a module sends: one value a line, as text
// (NAME=VALUE) or as one JSON object a line, for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "description.h"

namespace wh_host {

// Text with \\, \n, \t and \xNN (other control bytes) escaped, so that one
// value stays on one line.
std::string escapeText(std::string_view utf8);

// A pin value as the text form prints it: numbers and booleans as such,
// texts escaped, blobs as "<N bytes>".
std::string printedValue(PinType type, std::string_view bytes);
// The same as a JSON value: NaN and infinities as "nan", "inf", "-inf",
// blobs as {"base64": "..."}.
nlohmann::json jsonValue(PinType type, std::string_view bytes);
// That value as JSON text on one line; a float -0 as -0, as the text form
// prints it.
std::string jsonValueText(PinType type, std::string_view bytes);

// Writes one line per record, in the chosen form. [ui]
class ValuePrinter {
public:
    ValuePrinter(std::ostream& out, bool json) : out_(out), json_(json) {}
    bool json() const { return json_; }

    // A transmission on a pin; without a description the pin prints as #ID
    // and its bytes in hexadecimal.
    void value(std::int32_t pinId, const PinDescription* pin, std::string_view bytes);
    // Any other record: the text line, or the JSON object.
    void line(const std::string& text, const nlohmann::json& object);

private:
    std::ostream& out_;
    bool json_;
};

// The raw bytes of a pin of this type from its JSON value (as jsonValue
// writes it); nothing when the value is of another kind.
std::optional<std::string> pinBytesFromJson(PinType type, const nlohmann::json& value);

// Dumps JSON as one line; text that is not UTF-8 is replaced, never thrown on.
std::string jsonLine(const nlohmann::json& object);

} // namespace wh_host
