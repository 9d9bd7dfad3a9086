/*
 * Checks how BasicIniConfig reads settings text. A table of single values fixes how a key line's
 * value is typed and converted. A table of whole files fixes the handling of comments, headers,
 * separators, continuation lines, escapes, duplicates, line ends and invalid UTF-8; each case is
 * compared through dump() and sectionOrder. Further tests cover case-insensitive lookups that add
 * nothing, default records, what parse keeps and clears, boolean normalisation, and how
 * getSectionOrder merges file order with sections added later.
 */
#include "BasicIniConfig.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

using testsupport::wide;
using T = BasicIniConfig;

namespace {

// Parses the text and records a false result from parse as a failure without stopping, so the
// store is returned either way and the caller's comparisons still run.
BasicIniConfig parsed(const std::string& text) {
    BasicIniConfig store;
    EXPECT_TRUE(store.parse(text.data(), text.size()));
    return store;
}

// Every stored value as "section|key|text|type", in map order.
std::vector<std::wstring> dump(const BasicIniConfig& store) {
    std::vector<std::wstring> out;
    // Sections and each key map are walked in map order, so expected lists in parseCases are
    // sorted by section, then key; for example "k=1\n[]\nj=2" yields the j line before the k line.
    for (const auto& [section, keys] : store.sections)
        for (const auto& [key, v] : keys)
            out.push_back(section + L"|" + key + L"|" + v.text + L"|" + std::to_wstring(v.type));
    return out;
}

// One expected reading of a single value: the stored text after quotes and boolean words are
// handled, its type, and its int and float conversions.
struct TypingCase {
    std::string raw; // the value as it stands in the file
    std::wstring text;
    std::int32_t type;
    std::int32_t intValue;
    float floatValue;
};

// Each row is put after "k = " in section S. By these rows the int conversion stops at the first
// non-digit ("1/4" gives 1, "1e3" gives 1 while its float is 1000) and clamps out-of-range numbers
// to INT32_MAX or INT32_MIN, while the float conversion reads exponents and clamps 1e39 to
// FLT_MAX. A zero value ("0", "0.0") stays String, and a quoted boolean word is not converted.
const TypingCase typingCases[] = {
    {"2", L"2", T::Int, 2, 2.0f},
    {"0", L"0", T::String, 0, 0.0f},
    {"0.0", L"0.0", T::String, 0, 0.0f},
    {"0.5", L"0.5", T::Float, 0, 0.5f},
    {".5", L".5", T::Float, 0, 0.5f},
    {"120.0", L"120.0", T::Float, 120, 120.0f},
    {"-3", L"-3", T::Int, -3, -3.0f},
    {"1/4", L"1/4", T::Int, 1, 1.0f},
    {"1e3", L"1e3", T::Int, 1, 1000.0f},
    {"12abc", L"12abc", T::Int, 12, 12.0f},
    {"a.b", L"a.b", T::String, 0, 0.0f},
    {"abc", L"abc", T::String, 0, 0.0f},
    {"", L"", T::String, 0, 0.0f},
    {"TRUE", L"1", T::Bool, 1, 1.0f},
    {"Yes", L"1", T::Bool, 1, 1.0f},
    {"false", L"0", T::Bool, 0, 0.0f},
    {"nO", L"0", T::Bool, 0, 0.0f},
    {"\"true\"", L"true", T::String, 0, 0.0f}, // quoted: no boolean word
    {"on", L"on", T::String, 0, 0.0f},
    {"off", L"off", T::String, 0, 0.0f},
    {"\"120\"", L"120", T::Int, 120, 120.0f},
    {"\"a \"b\" c\"", L"a \"b\" c", T::String, 0, 0.0f},
    {"\"", L"\"", T::String, 0, 0.0f},
    {"99999999999", L"99999999999", T::Int, INT32_MAX, 99999999999.0f},
    {"-99999999999.5", L"-99999999999.5", T::Float, INT32_MIN, -99999999999.5f},
    {"1e39", L"1e39", T::Int, 1, FLT_MAX},
    {"inf", L"inf", T::String, 0, 0.0f},
};

class TypingRule : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingRule, TypesTheValueOfAKeyLine) {
    const TypingCase& c = GetParam();
    // The blank after the separator must not reach the stored text, since every expected text
    // starts at the value itself.
    const BasicIniConfig store = parsed("[S]\nk = " + c.raw + "\n");
    // getValue reports a pointer to the stored key/value pair through entry; ASSERT ends the case
    // before a null entry could be dereferenced.
    const BasicIniConfig::KeyMap::value_type* entry = nullptr;
    ASSERT_TRUE(store.getValue(L"S", L"k", entry));
    EXPECT_EQ(entry->second.text, c.text);
    EXPECT_EQ(entry->second.type, c.type);
    EXPECT_EQ(entry->second.intValue, c.intValue);
    // EXPECT_EQ compares floats exactly, so floatValue must equal the float rounding of the
    // expected literal.
    EXPECT_EQ(entry->second.floatValue, c.floatValue);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypingRule, ::testing::ValuesIn(typingCases));

// One whole input and its expected contents: values lists dump() lines, and order lists the header
// names in file order, including repeated headers that differ only in case.
struct ParseCase {
    const char* name;
    std::string file;
    std::vector<std::wstring> values; // dump()
    std::vector<std::wstring> order;  // sectionOrder
};

// Keys before any header land in the section with an empty name, which sorts first. A line
// starting with a double quote continues the previous value, keeps its type and works even across
// a header. A line with invalid UTF-8 is dropped whole while its neighbours still parse. A leading
// byte-order mark stops the first line from being a header.
const ParseCase parseCases[] = {
    {"comments",
     "; note\n# note\n  ;x=1\n[S]\na=1 ; not a comment\n",
     {L"S|a|1 ; not a comment|1"},
     {L"S"}},
    {"before any header", "k=v\n", {L"|k|v|0"}, {}},
    {"header with blank", "[a b]\n", {}, {L"a b"}},
    {"header trimmed", "[ x ]\nk=v\n", {L"x|k|v|0"}, {L"x"}},
    {"empty header is the first section", "k=1\n[]\nj=2\n", {L"|j|2|1", L"|k|1|1"}, {L""}},
    {"unclosed header skipped", "[abc\nk=v\n", {L"|k|v|0"}, {}},
    {"bare words", "key value\n", {L"|key|value|0"}, {}},
    {"tab separated", "key\tvalue\n", {L"|key|value|0"}, {}},
    {"first equals splits", "key = a = b\n", {L"|key|a = b|0"}, {}},
    {"empty key", "=v\n", {L"||v|0"}, {}},
    {"word alone skipped", "lonely\n", {}, {}},
    {"blank line skipped", " \t \nk=v\n", {L"|k|v|0"}, {}},
    {"continuation", "a=\"x\"\n\"y\"\n  \"z\"\n", {L"|a|xyz|0"}, {}},
    {"continuation keeps type", "n=5\n\"x\"\n", {L"|n|5x|1"}, {}},
    {"continuation first skipped", "\"y\"\na=1\n", {L"|a|1|1"}, {}},
    {"continuation across header", "[A]\nk=\"v\"\n[B]\n\"w\"\n", {L"A|k|vw|0"}, {L"A", L"B"}},
    {"escape in quotes", "a=\"x\\ny\"\n", {L"|a|x\ny|0"}, {}},
    {"escape at end trimmed", "a=x\\n\n", {L"|a|x|0"}, {}},
    {"escape splits bare key", "k\\nv\n", {L"|k|v|0"}, {}},
    {"no backslash escape", "a=\"c:\\\\n\"\n", {L"|a|c:\\\n|0"}, {}},
    {"duplicate key last wins, first spelling stays",
     "[S]\nKey=1\nkey=2\n",
     {L"S|Key|2|1"},
     {L"S"}},
    {"duplicate headers merge",
     "[S]\na=1\n[T]\nb=2\n[s]\nc=3\n",
     {L"S|a|1|1", L"S|c|3|1", L"T|b|2|1"},
     {L"S", L"T", L"s"}},
    {"umlaut case is not folded", "\xC3\x84=1\n\xC3\xA4=2\n", {L"|\u00c4|1|1", L"|\u00e4|2|1"}, {}},
    {"crlf", "[S]\r\na=1\r\n\r\nb=\"x\"\r\n", {L"S|a|1|1", L"S|b|x|0"}, {L"S"}},
    {"cr inside a line dropped", "a=x\ry\n", {L"|a|xy|0"}, {}},
    {"last line without line end", "a=1\nb=2", {L"|a|1|1", L"|b|2|1"}, {}},
    {"nul ends the data", std::string("a=1\n\0b=2\n", 9), {L"|a|1|1"}, {}},
    {"byte-order mark is a character", "\xEF\xBB\xBF[S]\na=1\n", {L"|a|1|1"}, {}},
    {"four-byte character read", "a=\xF0\x9F\x8E\xB5\n", {L"|a|" + wide({0x1F3B5}) + L"|0"}, {}},
    {"invalid line skipped", "a=\xC0\x80\nb=\xFF\nc=\xED\xA0\x80\nd=2\n", {L"|d|2|1"}, {}},
    {"invalid header skipped", "[S]\n[\xE2\x82]\na=1\n", {L"S|a|1|1"}, {L"S"}},
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsHandEditedFiles) {
    const BasicIniConfig store = parsed(GetParam().file);
    EXPECT_EQ(dump(store), GetParam().values);
    EXPECT_EQ(store.sectionOrder, GetParam().order);
}

// gtest names allow only letters, digits and underscores, so every other character becomes '_';
// "before any header" becomes before_any_header.
INSTANTIATE_TEST_SUITE_P(Cases, Parse, ::testing::ValuesIn(parseCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// Lookups match section and key ignoring ASCII case and give back the spelling from the file. The
// size checks at the end prove that failed lookups inserted no empty section or key.
TEST(SettingsStore, LookupsIgnoreAsciiCaseAndCreateNothing) {
    const BasicIniConfig store = parsed("[OPTIONS]\nShowFreqs=yes\n");
    const BasicIniConfig::KeyMap::value_type* entry = nullptr;
    ASSERT_TRUE(store.getValue(L"Options", L"showFreqs", entry));
    EXPECT_EQ(entry->first, L"ShowFreqs");
    EXPECT_EQ(entry->second.intValue, 1);
    EXPECT_TRUE(store.hasKey(L"options", L"SHOWFREQS"));
    EXPECT_FALSE(store.hasKey(L"Options", L"comma"));
    EXPECT_FALSE(store.hasKey(L"NoteLengths", L"01"));
    EXPECT_FALSE(store.getValue(L"Missing", L"x", entry));
    EXPECT_EQ(store.sections.size(), 1u);
    EXPECT_EQ(store.sections.begin()->second.size(), 1u);
}

// operator[] creates the record; the test fixes its defaults and that the separator starts as "=".
TEST(SettingsStore, NewRecordsStartEmptyAndStringTyped) {
    BasicIniConfig store;
    const BasicIniConfig::ValueData& v = store.sections[L"Options"][L"new"];
    EXPECT_EQ(v.text, L"");
    EXPECT_EQ(v.intValue, 0);
    EXPECT_EQ(v.floatValue, 0.0f);
    EXPECT_EQ(v.type, T::String);
    EXPECT_EQ(store.separator, "=");
}

// The store is filled before parse to show what parse discards: fileName and the old Gone section
// are cleared, while substitutions and keyAliases survive and are applied. The quoted text and its
// continuation get $DIR and %X replaced, the unquoted lower-case $dir/a stays as is, and the alias
// maps OLD, read ignoring case, to New.
TEST(SettingsStore, ParseReplacesEverythingButSubstitutionsAndAliases) {
    BasicIniConfig store;
    store.substitutions[L"$DIR"] = L"/home/u";
    store.substitutions[L"%X"] = L"x";
    store.keyAliases[L"old"] = L"New";
    store.fileName = L"/some/where.ini";
    store.sections[L"Gone"][L"k"].text = L"v";
    const std::string file = "[S]\nOLD=$dir/a\nb=\"$DIR/%X\"\n\"+$DIR\"\n";
    store.parse(file.data(), file.size());
    EXPECT_TRUE(store.fileName.empty());
    EXPECT_EQ(dump(store),
              (std::vector<std::wstring>{L"S|b|/home/u/x+/home/u|0", L"S|New|$dir/a|0"}));
    EXPECT_EQ(store.substitutions.size(), 2u);
    EXPECT_EQ(store.keyAliases.size(), 1u);
}

// Only yes, true, no and false count, in any ASCII case. A trailing blank, "on", a digit or empty
// text is left unchanged and reports false.
TEST(SettingsStore, NormalizeBoolRecognisesFourWords) {
    struct Case {
        std::wstring in;
        bool isBool;
        std::wstring out;
    } cases[] = {{L"yes", true, L"1"},      {L"TRUE", true, L"1"}, {L"No", true, L"0"},
                 {L"fAlSe", true, L"0"},    {L"on", false, L"on"}, {L"1", false, L"1"},
                 {L"yes ", false, L"yes "}, {L"", false, L""}};
    for (const Case& c : cases) {
        std::wstring v = c.in;
        EXPECT_EQ(BasicIniConfig::normalizeBool(v), c.isBool);
        EXPECT_EQ(v, c.out);
    }
}

// With false the list is replaced by the file order, dropping ZETA as a case duplicate of Zeta,
// then by sections found only in the map, in map order (Beta before Mid). With true the given list
// is kept and only sections not already in it, ignoring case, are appended, so MID blocks Mid. The
// result is the list's new size.
TEST(SettingsStore, SectionOrderKeepsTheFileOrderThenAddsNewSectionsInMapOrder) {
    BasicIniConfig store = parsed("[Zeta]\na=1\n[alpha]\nb=1\n[ZETA]\nc=1\n[empty]\n");
    store.sections[L"Mid"][L"k"].text = L"v";
    store.sections[L"Beta"][L"k"].text = L"v";
    wstringlist_t order{L"stale"};
    EXPECT_EQ(store.getSectionOrder(order, false), 5u);
    EXPECT_EQ(order, (wstringlist_t{L"Zeta", L"alpha", L"empty", L"Beta", L"Mid"}));
    wstringlist_t kept{L"MID", L"other"};
    EXPECT_EQ(store.getSectionOrder(kept, true), 6u);
    EXPECT_EQ(kept, (wstringlist_t{L"MID", L"other", L"Zeta", L"alpha", L"empty", L"Beta"}));
}

} // namespace
