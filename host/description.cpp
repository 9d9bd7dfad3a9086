/*
 * Reads the JSON module description that sits beside a module file and builds its modules and
 * pins, checking each field and throwing HostError that names the module and pin at fault. Pin
 * values travel as raw bytes: encodePinValue and encodeDefault build them from text or JSON, and
 * formatPinValue turns them back into text. pinChoices reads a pin's choices string as a list or a
 * range. closestNames ranks candidate names by whether they contain the typed text and by edit
 * distance, to suggest names after a failed lookup.
 */
#include "description.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <tuple>

#include "module_file.h"
#include "mp_text_convert.h"

namespace wh_host {

namespace {

using nlohmann::json;

struct TypeName {
    const char* name;
    PinType type;
};
// The description's type words and their pin types; both parsing and pinTypeName search this
// table, so a new type needs an entry here.
constexpr TypeName TYPES[] = {
    {"text", PinType::Text},   {"midi", PinType::Midi},   {"bool", PinType::Bool},
    {"audio", PinType::Audio}, {"float", PinType::Float}, {"int", PinType::Int},
    {"blob", PinType::Blob},
};

// The float's four bytes in host byte order, as a pin holds them.
std::string floatBytes(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string intBytes(wh::int32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The JSON default as raw bytes; empty optional when it does not fit the type.
std::optional<std::string> encodeDefault(PinType type, const json& v) {
    switch (type) {
    // A MIDI pin has no value, so its default is empty whatever the JSON gives.
    case PinType::Midi: return std::string();
    case PinType::Float:
    case PinType::Audio:
        if (v.is_number()) return floatBytes(v.get<float>());
        return std::nullopt;
    case PinType::Int:
        // Only a whole number is taken, so 3.0 passes and 3.5 fails; the range test below rejects
        // anything beyond 32 bits before the cast.
        if (v.is_number() && std::trunc(v.get<double>()) == v.get<double>()) {
            const double i = v.get<double>();
            if (i < std::numeric_limits<wh::int32>::min() ||
                i > std::numeric_limits<wh::int32>::max())
                return std::nullopt;
            return intBytes(static_cast<wh::int32>(i));
        }
        return std::nullopt;
    case PinType::Bool:
        if (v.is_boolean()) return std::string(1, v.get<bool>() ? '\1' : '\0');
        // A number is true unless it is zero, so 0.5 gives byte 1.
        if (v.is_number()) return std::string(1, v.get<double>() != 0 ? '\1' : '\0');
        return std::nullopt;
    case PinType::Text:
    case PinType::Blob:
        // Text and blob defaults go through the same parser as command-line values, so a blob
        // default is written as hexadecimal text.
        if (v.is_string()) return encodePinValue(type, v.get<std::string>());
        return std::nullopt;
    }
    return std::nullopt;
}

// The default of a pin that gives none: zero for numbers, false for bool, and empty bytes for
// text, blob and MIDI.
std::optional<std::string> emptyDefault(PinType type) {
    switch (type) {
    case PinType::Float:
    case PinType::Audio: return floatBytes(0.0f);
    case PinType::Int: return intBytes(0);
    case PinType::Bool: return std::string(1, '\0');
    default: return std::string();
    }
}

// How many names a failed lookup suggests.
constexpr size_t SUGGESTIONS = 3;

std::string lowered(std::string_view s) {
    std::string t(s);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

// Edits (insert, delete, replace a byte) that turn a into b.
size_t editDistance(const std::string& a, const std::string& b) {
    // Only one row of the edit table is kept. row[j] is the cost of turning the first i bytes of a
    // into the first j bytes of b, and diagonal saves the previous row's value at j - 1 before it
    // is overwritten. For cat and cut only replacing a with u costs, so the result is 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A decimal integer at the start of `s` after blanks, as the modules read
// one: 0 when there is none, clamped to 32 bits.
wh::int32 leadingInteger(std::string_view s) {
    // At most 64 bytes are copied to get a terminated string for strtoll, which skips leading
    // blanks and stops at the first non-digit: "  12abc" gives 12, "abc" gives 0, and a value
    // beyond 32 bits is clamped to the nearest bound.
    const std::string text(s.substr(0, std::min<size_t>(s.size(), 64)));
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<wh::int32>(std::clamp<long long>(v, std::numeric_limits<wh::int32>::min(),
                                                        std::numeric_limits<wh::int32>::max()));
}

std::string_view trimmed(std::string_view s) {
    const char* blanks = " \t\n\v\f\r";
    const size_t first = s.find_first_not_of(blanks);
    if (first == s.npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Never returns, so the parser can carry on after each check as though it passed.
[[noreturn]] void fail(const std::string& source, const std::string& what) {
    throw HostError(EXIT_MODULE, "module description " + source + ": " + what);
}

} // namespace

const char* pinTypeName(PinType type) {
    for (const TypeName& t : TYPES)
        if (t.type == type) return t.name;
    return "?";
}

const PinDescription* ModuleDescription::pinByName(std::string_view name) const {
    for (const PinDescription& p : pins)
        if (p.name == name) return &p;
    return nullptr;
}

const PinDescription* ModuleDescription::pinById(wh::int32 pinId) const {
    for (const PinDescription& p : pins)
        if (p.id == pinId) return &p;
    return nullptr;
}

const PinDescription* ModuleDescription::pinByNameOrIndex(std::string_view name) const {
    if (const PinDescription* p = pinByName(name)) return p;
    // Nine digits at most: every such index fits a pin id.
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos)
        return nullptr;
    // The digits are looked up as a pin id, not as a position in the list, so 3 finds the pin
    // whose id is 3.
    return pinById(static_cast<wh::int32>(std::stol(std::string(name))));
}

const ModuleDescription* Description::find(std::string_view id, wh::int32 subType) const {
    for (const ModuleDescription& m : modules)
        if (m.id == id && m.subType == subType) return &m;
    return nullptr;
}

Description parseDescription(std::string_view text, const std::string& source) {
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        fail(source, std::string("not valid JSON (") + e.what() + ")");
    }
    if (!doc.is_object() || !doc.contains("modules") || !doc["modules"].is_array())
        fail(source, "no \"modules\" list");
    Description description;
    // Each pair of id and subtype may appear only once; the same id with different subtypes is
    // allowed.
    std::set<std::pair<std::string, wh::int32>> keys;
    for (const json& m : doc["modules"]) {
        // Errors raised before the id is known name the module by its 1-based place in the list.
        const std::string where = "module " + std::to_string(description.modules.size() + 1);
        if (!m.is_object() || !m.contains("id") || !m["id"].is_string())
            fail(source, where + " has no text id");
        ModuleDescription module;
        module.id = m["id"].get<std::string>();
        const std::string named = "module \"" + module.id + "\"";
        if (m.contains("subtype")) {
            if (!m["subtype"].is_number_integer() || m["subtype"].get<std::int64_t>() < 0 ||
                m["subtype"].get<std::int64_t>() > 2)
                fail(source, named + ": subtype is not 0, 1 or 2");
            module.subType = m["subtype"].get<wh::int32>();
        }
        if (!keys.insert({module.id, module.subType}).second)
            fail(source, named + " is described twice");
        if (m.contains("pins")) {
            if (!m["pins"].is_array()) fail(source, named + ": \"pins\" is not a list");
            std::set<wh::int32> ids;
            // Ids run on from the last pin: a pin without an id takes the previous one plus 1, and
            // the first takes 0. Pins without ids get 0, 1, 2, and a pin with id 10 makes the next
            // one 11.
            std::int64_t nextId = 0;
            for (const json& p : m["pins"]) {
                const std::string pinWhere =
                    named + " pin " + std::to_string(module.pins.size() + 1);
                if (!p.is_object()) fail(source, pinWhere + " is not an object");
                PinDescription pin;
                if (p.contains("id")) {
                    if (!p["id"].is_number_integer()) fail(source, pinWhere + ": id is no integer");
                    nextId = p["id"].get<std::int64_t>();
                }
                // Checked in 64 bits before the cast, so a negative or too large id is reported
                // instead of wrapping.
                if (nextId < 0 || nextId > std::numeric_limits<wh::int32>::max())
                    fail(source, pinWhere + ": id out of range");
                pin.id = static_cast<wh::int32>(nextId);
                ++nextId;
                // An explicit id can still collide with a counted one, for example id 1 after two
                // pins without ids.
                if (!ids.insert(pin.id).second)
                    fail(source, pinWhere + ": id " + std::to_string(pin.id) + " is taken");
                if (!p.contains("name") || !p["name"].is_string())
                    fail(source, pinWhere + " has no name");
                pin.name = p["name"].get<std::string>();
                if (!p.contains("type") || !p["type"].is_string())
                    fail(source, pinWhere + " has no type");
                bool known = false;
                for (const TypeName& t : TYPES)
                    if (p["type"].get<std::string>() == t.name) {
                        pin.type = t.type;
                        known = true;
                    }
                if (!known)
                    fail(source,
                         pinWhere + ": unknown type \"" + p["type"].get<std::string>() + "\"");
                if (!p.contains("direction") || !p["direction"].is_string() ||
                    (p["direction"] != "in" && p["direction"] != "out"))
                    fail(source, pinWhere + ": direction is not \"in\" or \"out\"");
                pin.output = p["direction"] == "out";
                // A pin without a default gets the zero of its type; a default that is given must
                // fit the type, or parsing stops.
                std::optional<std::string> bytes = p.contains("default")
                                                       ? encodeDefault(pin.type, p["default"])
                                                       : emptyDefault(pin.type);
                if (!bytes)
                    fail(source, pinWhere + " (" + pin.name + "): default is no " +
                                     pinTypeName(pin.type) + " value");
                pin.defaultBytes = *bytes;
                if (p.contains("choices")) {
                    if (!p["choices"].is_string()) fail(source, pinWhere + ": choices is no text");
                    pin.choices = p["choices"].get<std::string>();
                }
                if (p.contains("unit")) {
                    if (!p["unit"].is_string()) fail(source, pinWhere + ": unit is no text");
                    pin.unit = p["unit"].get<std::string>();
                }
                module.pins.push_back(std::move(pin));
            }
        }
        description.modules.push_back(std::move(module));
    }
    return description;
}

Description readDescription(const std::string& path) {
    // The system's cause; a folder opens as a stream but reads as nothing.
    const auto fail = [&](int error) {
        throw HostError(EXIT_MODULE, "cannot read module description " + path + ": " +
                                         (error ? std::strerror(error) : "a read failed"));
    };
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) fail(EISDIR);
    // errno is cleared before each step so a failure reports only its own cause; when a step sets
    // none, the message says a read failed.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(errno);
    std::ostringstream text;
    errno = 0;
    text << in.rdbuf();
    if (in.bad()) fail(errno);
    return parseDescription(text.str(), path);
}

bool PinChoices::holds(double value) const {
    // A range includes both bounds, so range 3,6 holds 3 and 6 but not 6.5; a list needs an exact
    // match with one of its values.
    if (isRange) return value >= low && value <= high;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return e.value == value; });
}

std::string PinChoices::shown() const {
    if (isRange) return std::to_string(low) + " to " + std::to_string(high);
    std::string text;
    for (const Entry& e : entries)
        text += (text.empty() ? "" : ", ") + std::to_string(e.value) + " (" + e.text + ")";
    return text;
}

PinChoices pinChoices(const PinDescription& pin) {
    const std::string_view text = pin.choices;
    PinChoices choices;
    // Any text that starts with range is read as a range: "range 3,6" leaves the bounds "3,6", so
    // low is 3 and high is 6; a bare "range" gives low and high 0.
    if (text.substr(0, 5) == "range") {
        // The character after "range" is skipped; without a comma one value.
        const std::string_view bounds = text.size() > 6 ? text.substr(6) : std::string_view();
        const size_t comma = bounds.find(',');
        choices.isRange = true;
        choices.low = leadingInteger(bounds);
        choices.high =
            comma == bounds.npos ? choices.low : leadingInteger(bounds.substr(comma + 1));
        return choices;
    }
    wh::int64 next = 0;
    size_t begin = 0;
    while (begin < text.size()) {
        // Without another comma the entry ends at the end of the text, and begin then steps past
        // the end and stops the loop; a trailing comma therefore adds no entry.
        const size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view entry = text.substr(begin, end - begin);
        const size_t eq = entry.find('=');
        // An entry without = takes the previous value plus 1, held at the 32-bit maximum; with =
        // it takes the integer after the sign. a,b=5,c gives a 0, b 5 and c 6.
        const wh::int32 value = eq == entry.npos ? static_cast<wh::int32>(std::min<wh::int64>(
                                                       next, std::numeric_limits<wh::int32>::max()))
                                                 : leadingInteger(entry.substr(eq + 1));
        // Kept in 64 bits so that adding one to the 32-bit maximum does not overflow.
        next = wh::int64{value} + 1;
        const std::string_view name = trimmed(entry.substr(0, eq));
        // Separators such as ---- or >>>> are skipped but still advance the counted value, so in
        // a,----,b the b gets 2.
        const bool special = name.size() >= 4 &&
                             std::string_view("-|><").find(name[0]) != std::string_view::npos &&
                             name[1] == name[0] && name[2] == name[0] && name[3] == name[0];
        if (!special) choices.entries.push_back({std::string(name), value});
        begin = end + 1;
    }
    return choices;
}

std::vector<std::string> closestNames(std::string_view typed,
                                      const std::vector<std::string>& candidates) {
    // Only the start of a long text is compared: past the length of any name
    // no ranking changes, and the comparison stays short.
    const std::string t = lowered(typed.substr(0, 256));
    // Ranked: names that hold what was typed first, then by edits, then by name.
    std::vector<std::tuple<bool, size_t, std::string>> ranked;
    for (const std::string& name : candidates) {
        const std::string candidate = lowered(name);
        // Empty typed text holds nothing, so only the edit limit can let a name in.
        const bool holds = !t.empty() && candidate.find(t) != std::string::npos;
        // With four typed characters up to max(2, 4 / 3) = 2 edits pass, so gian suggests gain
        // (two replacements) but not a name that shares nothing with it.
        const size_t edits = editDistance(t, candidate);
        // A name that every character would have to change is no hint.
        if (holds || (edits <= std::max<size_t>(2, t.size() / 3) &&
                      edits < std::max(t.size(), candidate.size())))
            ranked.emplace_back(!holds, edits, name);
    }
    std::sort(ranked.begin(), ranked.end());
    // Only equal tuples are merged, so a candidate listed twice is suggested once.
    ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
    std::vector<std::string> names;
    for (size_t i = 0; i < ranked.size() && i < SUGGESTIONS; ++i)
        names.push_back(std::get<2>(ranked[i]));
    return names;
}

std::string descriptionPathFor(const std::string& moduleFilePath) {
    const std::string suffix = ".whm";
    // The suffix test is case-sensitive and needs something before the suffix: a.whm gives a.json,
    // while A.WHM and .whm just get .json appended.
    if (moduleFilePath.size() > suffix.size() &&
        moduleFilePath.compare(moduleFilePath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return moduleFilePath.substr(0, moduleFilePath.size() - suffix.size()) + ".json";
    return moduleFilePath + ".json";
}

std::optional<std::string> encodePinValue(PinType type, std::string_view text) {
    const std::string s(text);
    switch (type) {
    case PinType::Float:
    case PinType::Audio: {
        if (s.empty()) return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(s.c_str(), &end);
        // end == s.c_str() rejects text that holds no number, and *end rejects trailing text, so
        // 1.5x fails.
        if (*end != '\0' || end == s.c_str()) return std::nullopt;
        return floatBytes(v);
    }
    case PinType::Int: {
        if (s.empty()) return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        // strtoll sets ERANGE beyond 64 bits; the bounds then reject values that fit in 64 bits
        // but not in 32, such as 3000000000.
        if (*end != '\0' || end == s.c_str() || errno == ERANGE ||
            v < std::numeric_limits<wh::int32>::min() || v > std::numeric_limits<wh::int32>::max())
            return std::nullopt;
        return intBytes(static_cast<wh::int32>(v));
    }
    case PinType::Bool:
        // Only these four spellings are accepted; True or yes fails.
        if (s == "true" || s == "1") return std::string(1, '\1');
        if (s == "false" || s == "0") return std::string(1, '\0');
        return std::nullopt;
    case PinType::Text: {
        const std::wstring w = wh::wideFromUtf8(s);
        // The bytes are the wide characters in host layout, so their count depends on the size of
        // wchar_t.
        return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
    }
    case PinType::Blob: {
        // Two hex digits per byte, in either case: 0aFF gives bytes 10 and 255, and an odd length
        // fails.
        if (s.size() % 2) return std::nullopt;
        std::string bytes;
        for (size_t i = 0; i < s.size(); i += 2) {
            auto digit = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            const int hi = digit(s[i]), lo = digit(s[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
        return bytes;
    }
    case PinType::Midi: return std::nullopt;
    }
    return std::nullopt;
}

std::string formatPinValue(PinType type, std::string_view bytes) {
    char text[64];
    switch (type) {
    case PinType::Float:
    case PinType::Audio: {
        float v = 0.0f;
        // Fewer than four bytes fill only the first bytes of a zeroed value, and bytes past four
        // are ignored; the int case below works the same way.
        std::memcpy(&v, bytes.data(), std::min<size_t>(bytes.size(), 4));
        // The shortest text that reads back as the same float.
        const auto end = std::to_chars(text, text + sizeof text, v).ptr;
        return std::string(text, end);
    }
    case PinType::Int: {
        wh::int32 v = 0;
        std::memcpy(&v, bytes.data(), std::min<size_t>(bytes.size(), 4));
        return std::to_string(v);
    }
    case PinType::Bool: {
        bool on = false;
        // Any nonzero byte makes the value true, whatever the byte count.
        for (char c : bytes) on = on || c != 0;
        return on ? "true" : "false";
    }
    case PinType::Text: {
        // Trailing bytes that do not fill a whole wide character are dropped.
        std::wstring w(bytes.size() / sizeof(wchar_t), L'\0');
        if (!w.empty()) std::memcpy(w.data(), bytes.data(), w.size() * sizeof(wchar_t));
        return wh::utf8FromWide(w);
    }
    case PinType::Blob:
    case PinType::Midi: {
        // Blob and MIDI bytes print as two lowercase hex digits each, high nibble first, which is
        // the form encodePinValue reads back for a blob.
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (unsigned char c : bytes) {
            s.push_back(digits[c >> 4]);
            s.push_back(digits[c & 15]);
        }
        return s;
    }
    }
    return "";
}

} // namespace wh_host
