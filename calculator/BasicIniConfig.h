#pragma once
// The calculator's settings store: named sections of keyed values, read from and
// written to one UTF-8 ini-style file. Section and key names compare ignoring the
// case of A to Z; the spelling first inserted is kept and written back.
// [ui] Used on the user-interface thread only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using wstringlist_t = std::vector<std::wstring>;

class BasicIniConfig {
public:
    enum ValueType : std::int32_t { String = 0, Int = 1, Float = 2, Bool = 3 };

    struct ValueData {
        std::wstring text;
        std::int32_t intValue = 0;
        float floatValue = 0.0f;
        std::int32_t type = String; // ValueType; any other number is written as String
    };

    // Orders names unit by unit after folding A..Z onto a..z; nothing else folds.
    struct ci_wless {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    using KeyMap = std::map<std::wstring, ValueData, ci_wless>;
    using SectionMap = std::map<std::wstring, KeyMap, ci_wless>;
    using TextMap = std::map<std::wstring, std::wstring, ci_wless>;

    // Largest settings file that load reads and save writes: brv's own files are a
    // few KiB (10 000 note lengths about 200 KiB). A file of this size, however it
    // is made, keeps the program well inside 256 MB as it is read, shown and saved.
    static constexpr std::size_t maxFileSize = std::size_t(512) * 1024;

    std::wstring fileName;      // path of the last successful load, else empty
    wstringlist_t sectionOrder; // header names of the last parse, in file order
    SectionMap sections;        // read and written directly by the program
    TextMap substitutions;      // applied to every value parse reads
    TextMap keyAliases;         // key read -> key stored
    std::string separator = "=";
    // A file that stands at the path of the last load but could not be read; save
    // never writes over it, so that what the user stored there is kept.
    std::wstring unreadFile;

    BasicIniConfig() = default;

    // Reads and parses the whole file. False (fileName emptied, sections untouched)
    // when it cannot be opened, is no regular file, is larger than maxFileSize or
    // cannot be read; unreadFile then names it unless nothing stands at the path.
    bool load(const std::wstring& path);
    // Parses UTF-8 bytes, replacing the store's sections; always true.
    bool parse(const char* data, std::size_t size);
    // Writes every section into a new file beside `path` and renames it over `path`
    // (in place when no file can be made beside it). False, with the old file
    // untouched, when anything fails, the text would be larger than maxFileSize
    // (load would not read it back) or `path` is unreadFile.
    bool save(const std::wstring& path, bool align);

    // Section and key lookup; creates nothing. `entry` is set only when found.
    bool getValue(const std::wstring& section, const std::wstring& key,
                  const KeyMap::value_type*& entry) const;
    bool hasKey(const std::wstring& section, const std::wstring& key) const;

    // Names in save order: the headers of the last file, then the other sections in
    // map order, each once. Empties `list` first unless `keep`. Returns its length.
    std::size_t getSectionOrder(wstringlist_t& list, bool keep) const;
    // Writes one section (header and key lines) when `file` is open and it exists.
    void writeSection(std::FILE* file, const std::wstring& name, std::size_t width) const;

    // "yes"/"true" become "1", "no"/"false" become "0" (A..Z case ignored); true when it was one.
    static bool normalizeBool(std::wstring& value);
    void applySubstitutions(std::wstring& value) const;

    // The typing rule: sets text, intValue, floatValue and type of `record` from `value`.
    static void assignTyped(ValueData& record, const std::wstring& value, bool wasBoolWord);
};
