/*
 * Loads, parses and saves the settings store. load converts the wide path, reads the whole file
 * within maxFileSize and passes the bytes to parse, which rebuilds sectionOrder and sections line
 * by line, typing each value through normalizeBool and assignTyped. save refuses the path held in
 * unreadFile, measures a key column when aligning, takes the order from getSectionOrder and writes
 * each section through writeSection into a ReplacingFile that is committed only when the text fits
 * maxFileSize. All name lookups go through ci_wless, so names that differ only in A..Z case share
 * one entry.
 */
#include "BasicIniConfig.h"

#include "IniText.h"
#include "platform/Platform.h"

#include <algorithm>
#include <set>

namespace {

wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// Wide path to the native one; refused when it holds anything that would not
// name the same file (a NUL, a lone surrogate).
bool nativePath(const std::wstring& path, std::string& native) {
    // An empty path is refused before any conversion.
    return !path.empty() && wideToUtf8(path, native);
}

// Int, Float and Bool are written bare; every other type number is written quoted, and this also
// picks the padding after the separator in writeSection.
bool writesAsString(std::int32_t type) {
    return type != BasicIniConfig::Int && type != BasicIniConfig::Float &&
           type != BasicIniConfig::Bool;
}

} // namespace

// Code units compare as unsigned 32-bit after folding, so the sign of wchar_t never affects the
// order; with a shared prefix the shorter name sorts first, e.g. "ab" before "AbC".
bool BasicIniConfig::ci_wless::operator()(const std::wstring& a, const std::wstring& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<std::uint32_t>(lowerAscii(a[i]));
        const auto y = static_cast<std::uint32_t>(lowerAscii(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool BasicIniConfig::load(const std::wstring& path) {
    std::string native;
    std::string bytes;
    // Cleared first so that only this load's failure can block a later save.
    unreadFile.clear();
    const bool named = nativePath(path, native);
    if (named) platform::removeStaleSaves(native);
    if (!named || !platform::readWholeFile(native, maxFileSize, bytes)) {
        // Recorded only when something stands at the path; a missing file leaves unreadFile empty,
        // so save may create it.
        if (named && platform::pathTaken(native)) unreadFile = path;
        fileName.clear();
        return false;
    }
    const bool parsed = parse(bytes.data(), bytes.size());
    // Set after parse, because parse clears fileName.
    fileName = path;
    return parsed;
}

bool BasicIniConfig::parse(const char* data, std::size_t size) {
    sectionOrder.clear();
    sections.clear();
    fileName.clear();

    std::wstring current;
    ValueData* last = nullptr; // map nodes stay put, so this survives later inserts
    std::size_t pos = 0;
    std::string raw;
    std::wstring line, key, value;
    while (readLine(data, size, pos, raw)) {
        // Lines that are not valid UTF-8 are dropped whole.
        if (!utf8ToWide(raw, line)) continue;
        trim(line);
        if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
        // "[]" gives the empty section name, the same section as keys before any header; a header
        // repeated in the file is pushed again and getSectionOrder drops the repeat.
        if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
            current = line.substr(1, line.size() - 2);
            trim(current);
            sectionOrder.push_back(current);
            continue;
        }
        replaceAll(line, L"\\n", L"\n");
        // A quoted line continues the last key's text with no separator between the parts, and its
        // type is not recomputed; before any key the line is dropped.
        if (line[0] == L'"') {
            if (last == nullptr) continue;
            stripQuotes(line);
            applySubstitutions(line);
            last->text += line;
            continue;
        }
        // Splits on the first '=', else on the first whitespace; a line with neither is skipped.
        if (!splitOnce(line, L"=", key, value) && !splitOnce(line, L" \t\n\r", key, value))
            continue;
        trim(key);
        trim(value);
        // Runs before stripQuotes, so a quoted "yes" is not equal to yes and stays text.
        const bool boolWord = normalizeBool(value);
        stripQuotes(value);
        applySubstitutions(value);
        if (auto alias = keyAliases.find(key); alias != keyAliases.end()) key = alias->second;
        // A repeated key, or one aliased onto an existing key, overwrites the earlier record.
        ValueData& record = sections[current][key];
        assignTyped(record, value, boolWord);
        last = &record;
    }
    return true;
}

// Worked cases: "3" gives float 3, no '.', int 3, so Int; "2.5" gives Float; "0" and "0.0" give
// float 0 and int 0, so String unless the value came from a bool word.
void BasicIniConfig::assignTyped(ValueData& record, const std::wstring& value, bool wasBoolWord) {
    record.text = value;
    record.intValue = readInt32(value);
    record.floatValue = readFloat(value);
    if (wasBoolWord) {
        record.type = Bool;
    } else if (record.floatValue == 0.0f) {
        record.type = record.intValue != 0 ? Int : String;
    } else if (value.find(L'.') != std::wstring::npos) {
        record.type = Float;
    } else {
        record.type = record.intValue != 0 ? Int : String;
    }
}

bool BasicIniConfig::normalizeBool(std::wstring& value) {
    if (compareNoCase(value, L"yes") == 0 || compareNoCase(value, L"true") == 0) {
        value = L"1";
        return true;
    }
    if (compareNoCase(value, L"no") == 0 || compareNoCase(value, L"false") == 0) {
        value = L"0";
        return true;
    }
    return false;
}

void BasicIniConfig::applySubstitutions(std::wstring& value) const {
    for (const auto& [find, replacement] : substitutions) replaceAll(value, find, replacement);
}

bool BasicIniConfig::getValue(const std::wstring& section, const std::wstring& key,
                              const KeyMap::value_type*& entry) const {
    const auto s = sections.find(section);
    if (s == sections.end()) return false;
    const auto k = s->second.find(key);
    if (k == s->second.end()) return false;
    entry = &*k;
    return true;
}

bool BasicIniConfig::hasKey(const std::wstring& section, const std::wstring& key) const {
    const KeyMap::value_type* entry = nullptr;
    return getValue(section, key, entry);
}

std::size_t BasicIniConfig::getSectionOrder(wstringlist_t& list, bool keep) const {
    if (!keep) list.clear();
    // With keep, names already in the list count as seen (A..Z case ignored) and are not added
    // again.
    std::set<std::wstring, ci_wless> seen(list.begin(), list.end());
    for (const auto& name : sectionOrder)
        if (seen.insert(name).second) list.push_back(name);
    for (const auto& [name, keys] : sections)
        if (seen.insert(name).second) list.push_back(name);
    return list.size();
}

void BasicIniConfig::writeSection(std::FILE* file, const std::wstring& name,
                                  std::size_t width) const {
    if (file == nullptr) return;
    const auto s = sections.find(name);
    if (s == sections.end()) return;

    std::string out, part;
    wideToUtf8(s->first, part);
    out += '[' + part + "]\n";
    for (const auto& [key, data] : s->second) {
        wideToUtf8(key, part);
        out += part;
        if (width != 0) {
            const std::size_t length = utf8Length(key);
            // Pads the key to width+1 columns, e.g. width 6 and a 3-long key give 4 spaces; the
            // bare types get two spaces after the separator, so they line up with the quote of a
            // text value.
            out.append(width >= length ? width - length + 1 : 1, ' ');
        }
        out += separator;
        if (width != 0) out.append(writesAsString(data.type) ? 1 : 2, ' ');
        switch (data.type) {
        case Int: out += intToString(data.intValue); break;
        case Float: out += doubleToString(data.floatValue, 6); break;
        case Bool: out += data.intValue != 0 ? "yes" : "no"; break;
        default:
            wideToUtf8(data.text, part);
            // Newlines go back to the \n escape, which parse turns into newlines again.
            replaceAll(part, "\n", "\\n");
            out += '"' + part + '"';
            break;
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), file);
}

bool BasicIniConfig::save(const std::wstring& path, bool align) {
    std::string native;
    if (!nativePath(path, native) || (!unreadFile.empty() && path == unreadFile)) return false;

    std::size_t width = 0;
    if (align) {
        for (const auto& [name, keys] : sections)
            for (const auto& [key, data] : keys) width = std::max(width, utf8Length(key));
    }
    wstringlist_t order;
    getSectionOrder(order, false);

    platform::ReplacingFile out(native);
    if (out.file() == nullptr) return false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        writeSection(out.file(), order[i], width);
        if (i + 1 < order.size()) std::fputc('\n', out.file());
    }
    // The position after writing is the text's size; past maxFileSize the function returns without
    // committing.
    const long written = std::ftell(out.file());
    if (written < 0 || static_cast<unsigned long>(written) > maxFileSize) return false;
    return out.commit();
}
