/*
 * Converts pin bytes into the text line and the JSON forms that ValuePrinter writes, and JSON
 * values back into pin bytes. Numbers and booleans pass through formatPinValue and encodePinValue.
 * Blob and MIDI bytes go through the base64 encoder and decoder kept here, and jsonLine dumps
 * every JSON value without line breaks.
 */
#include "value_print.h"

#include <cmath>
#include <cstring>

namespace wh_host {

namespace {

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
    const char* digits = BASE64;
    std::string s;
    // Four digits for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    s.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // A short tail of n bytes yields n + 1 digits and pads with '=', so one final byte ends in
        // two digits and "==".
        for (size_t k = 0; k < 4; ++k) s.push_back(k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return s;
}

std::optional<std::string> fromBase64(const std::string& text) {
    std::string bytes;
    std::uint32_t v = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding ends decoding: anything after the first '=' is ignored, and bits short of a full
        // byte are dropped.
        if (c == '=') break;
        // strchr would match '\0' at the alphabet's own terminator, so a NUL is rejected here; any
        // other character outside the alphabet also gives nullopt.
        const char* digit = c == '\0' ? nullptr : std::strchr(BASE64, c);
        if (!digit) return std::nullopt;
        v = v << 6 | static_cast<std::uint32_t>(digit - BASE64);
        bits += 6;
        // Once 8 bits are pending, the byte above the remaining bits is emitted; the cast keeps
        // only those 8, so the bits shifted out of v are never needed again.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>(v >> bits));
        }
    }
    return bytes;
}

float floatOf(std::string_view bytes) {
    float v = 0.0f;
    // Fewer than 4 bytes fill only the first bytes and leave the rest 0; bytes past the fourth are
    // ignored.
    std::memcpy(&v, bytes.data(), std::min<size_t>(bytes.size(), 4));
    return v;
}

} // namespace

std::string escapeText(std::string_view utf8) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(utf8.size());
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            s += "\\\\";
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\t') {
            s += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            s += "\\x";
            s.push_back(digits[u >> 4]);
            s.push_back(digits[u & 15]);
        } else {
            s.push_back(c);
        }
    }
    return s;
}

std::string printedValue(PinType type, std::string_view bytes) {
    switch (type) {
    case PinType::Text: return escapeText(formatPinValue(type, bytes));
    case PinType::Blob: return "<" + std::to_string(bytes.size()) + " bytes>";
    default: return formatPinValue(type, bytes);
    }
}

nlohmann::json jsonValue(PinType type, std::string_view bytes) {
    switch (type) {
    case PinType::Float:
    case PinType::Audio: {
        const float v = floatOf(bytes);
        if (std::isnan(v)) return "nan";
        if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
        // Read as JSON, "-0" would be the whole number 0.
        if (v == 0.0f && std::signbit(v)) return -0.0;
        // The shortest decimal that reads back as the same float.
        return nlohmann::json::parse(formatPinValue(type, bytes));
    }
    case PinType::Int: return nlohmann::json::parse(formatPinValue(type, bytes));
    case PinType::Bool: return formatPinValue(type, bytes) == "true";
    case PinType::Text: return formatPinValue(type, bytes);
    case PinType::Blob:
    case PinType::Midi: return {{"base64", base64(bytes)}};
    }
    return nullptr;
}

std::optional<std::string> pinBytesFromJson(PinType type, const nlohmann::json& value) {
    switch (type) {
    case PinType::Float:
    case PinType::Audio:
    case PinType::Int:
        // Float and Audio also hand strings to encodePinValue, the form jsonValue uses for NaN and
        // infinities; Int accepts numbers only.
        if (value.is_number()) return encodePinValue(type, value.dump());
        if (value.is_string() && type != PinType::Int)
            return encodePinValue(type, value.get<std::string>());
        return std::nullopt;
    case PinType::Bool:
        if (!value.is_boolean()) return std::nullopt;
        return encodePinValue(type, value.get<bool>() ? "true" : "false");
    case PinType::Text:
        if (!value.is_string()) return std::nullopt;
        return encodePinValue(type, value.get<std::string>());
    case PinType::Blob:
    case PinType::Midi:
        if (!value.is_object() || !value.contains("base64") || !value["base64"].is_string())
            return std::nullopt;
        return fromBase64(value["base64"].get<std::string>());
    }
    return std::nullopt;
}

std::string jsonLine(const nlohmann::json& object) {
    // Indent -1 keeps the dump on one line; replace puts the replacement character in place of
    // invalid UTF-8 instead of throwing.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonValueText(PinType type, std::string_view bytes) {
    const nlohmann::json value = jsonValue(type, bytes);
    // nlohmann writes a float -0 as -0.0.
    if (value.is_number_float() && value.get<double>() == 0.0 && std::signbit(value.get<double>()))
        return "-0";
    return jsonLine(value);
}

void ValuePrinter::value(std::int32_t pinId, const PinDescription* pin, std::string_view bytes) {
    if (json_) {
        out_ << "{\"index\":" << pinId;
        if (pin) out_ << ",\"pin\":" << jsonLine(pin->name);
        // A pin without a description is printed as a Blob, so its value is the base64 object.
        out_ << ",\"value\":" << jsonValueText(pin ? pin->type : PinType::Blob, bytes) << "}\n";
        return;
    }
    if (pin)
        out_ << pin->name << '=' << printedValue(pin->type, bytes) << '\n';
    else
        out_ << '#' << pinId << '=' << formatPinValue(PinType::Blob, bytes) << '\n';
}

void ValuePrinter::line(const std::string& text, const nlohmann::json& object) {
    out_ << (json_ ? jsonLine(object) : text) << '\n';
}

} // namespace wh_host
