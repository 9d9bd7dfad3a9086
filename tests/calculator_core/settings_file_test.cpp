/*
 * Tests BasicIniConfig, a sectioned key-value store, through load, parse, save, getValue and
 * hasKey. Two helpers write and read a model of the program's settings, so round trips can be
 * compared byte for byte with a fixed default file. Other suites cover how each value type is
 * written, how a loaded file is changed and saved again, and column alignment. Failure tests
 * require loads to leave the store as it was and saves to leave the old file and no temporaries.
 * Some saves run in a forked child with dropped privileges or a file size limit.
 */
#include "BasicIniConfig.h"
#include "Fileutils.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::wide;
using testsupport::writeFile;
using T = BasicIniConfig;

namespace {

// What the main window keeps in the store, with the defaults it starts from.
struct ProgramSettings {
    // Defaults match what readAsTheProgramStarts leaves when a key is missing; the defaulted
    // operator== compares every field.
    bool showFreqs = false, keepDecimals = false, stayOnTop = true, comma = false;
    std::int32_t precision = 2;
    std::wstring lastTempo = L"120";
    std::int32_t extraHeight = 0;
    bool tapAveraging = false;
    std::vector<std::wstring> noteLengths{L"8",    L"4",    L"3",    L"2",    L"3/2",
                                          L"1",    L"3/4",  L"1/2",  L"1/4",  L"1/8",
                                          L"1/16", L"1/32", L"1/64", L"1/128"};
    bool operator==(const ProgramSettings&) const = default;
};

// Writes the settings into the store the way the main window does on close.
void writeAsTheProgramCloses(BasicIniConfig& store, const ProgramSettings& p) {
    // operator[] makes the section or key when missing. Each value gets its type with it, because
    // save writes by type: a Bool as yes/no, an Int bare, a String quoted.
    auto& options = store.sections[L"Options"];
    auto setBool = [&](const wchar_t* key, bool on) {
        options[key].intValue = on ? 1 : 0;
        options[key].type = T::Bool;
    };
    setBool(L"showFreqs", p.showFreqs);
    setBool(L"keepDecimals", p.keepDecimals);
    setBool(L"stayOnTop", p.stayOnTop);
    setBool(L"comma", p.comma);
    options[L"precision"].intValue = p.precision;
    options[L"precision"].type = T::Int;
    options[L"lastTempo"].text = p.lastTempo;
    options[L"lastTempo"].type = T::String;
    options[L"extraHeight"].intValue = p.extraHeight;
    options[L"extraHeight"].type = T::Int;
    setBool(L"tapAveraging", p.tapAveraging);
    // The old list goes first so a shorter list leaves no higher-numbered keys behind. Keys are
    // numbered from 01, two digits at least, so a 106th length gets "106".
    store.sections.erase(L"NoteLengths");
    int line = 1;
    for (const std::wstring& length : p.noteLengths) {
        auto& v = store.sections[L"NoteLengths"][intToWString(line++, 2)];
        v.text = length;
        v.type = T::String;
    }
}

// Reads the settings back the way the main window and the settings dialog do.
ProgramSettings readAsTheProgramStarts(const BasicIniConfig& store) {
    ProgramSettings p;
    // After a successful getValue, e points at the found entry; a missing key leaves the field at
    // its default.
    const BasicIniConfig::KeyMap::value_type* e = nullptr;
    auto readBool = [&](const wchar_t* key, bool& out) {
        if (store.getValue(L"Options", key, e)) out = e->second.intValue != 0;
    };
    readBool(L"showFreqs", p.showFreqs);
    readBool(L"keepDecimals", p.keepDecimals);
    readBool(L"stayOnTop", p.stayOnTop);
    readBool(L"comma", p.comma);
    readBool(L"tapAveraging", p.tapAveraging);
    if (store.getValue(L"Options", L"precision", e)) p.precision = e->second.intValue;
    if (store.getValue(L"Options", L"lastTempo", e)) p.lastTempo = e->second.text;
    if (store.getValue(L"Options", L"extraHeight", e)) p.extraHeight = e->second.intValue;
    p.noteLengths.clear();
    // Reads consecutive numbers from 01 until the first missing key, so a gap ends the list. Empty
    // texts are skipped, not kept.
    for (int n = 1; store.hasKey(L"NoteLengths", intToWString(n, 2)); ++n) {
        store.getValue(L"NoteLengths", intToWString(n, 2), e);
        if (!e->second.text.empty()) p.noteLengths.push_back(e->second.text);
    }
    return p;
}

BasicIniConfig programDefaultStore() {
    BasicIniConfig store;
    writeAsTheProgramCloses(store, ProgramSettings{});
    return store;
}

// Sections and keys come out in sorted order, with a blank line between sections and none at the
// end. Strings are quoted, bools are yes/no, and integers are bare.
const std::string programDefaultFile =
    "[NoteLengths]\n"
    "01=\"8\"\n"
    "02=\"4\"\n"
    "03=\"3\"\n"
    "04=\"2\"\n"
    "05=\"3/2\"\n"
    "06=\"1\"\n"
    "07=\"3/4\"\n"
    "08=\"1/2\"\n"
    "09=\"1/4\"\n"
    "10=\"1/8\"\n"
    "11=\"1/16\"\n"
    "12=\"1/32\"\n"
    "13=\"1/64\"\n"
    "14=\"1/128\"\n"
    "\n"
    "[Options]\n"
    "comma=no\n"
    "extraHeight=0\n"
    "keepDecimals=no\n"
    "lastTempo=\"120\"\n"
    "precision=2\n"
    "showFreqs=no\n"
    "stayOnTop=yes\n"
    "tapAveraging=no\n";

std::wstring w(const fs::path& p) { return p.wstring(); }

// One line per key with every field, so comparing two dumps shows any change to the store.
std::vector<std::wstring> dump(const BasicIniConfig& store) {
    std::vector<std::wstring> out;
    for (const auto& [section, keys] : store.sections)
        for (const auto& [key, v] : keys)
            out.push_back(section + L"|" + key + L"|" + v.text + L"|" + std::to_wstring(v.type) +
                          L"|" + std::to_wstring(v.intValue) + L"|" +
                          std::to_wstring(v.floatValue));
    return out;
}

// false asks for no alignment. The listing check shows no temporary file stays behind.
TEST(SettingsFile, ProgramDefaultsSaveByteExact) {
    ScratchDir dir;
    BasicIniConfig store = programDefaultStore();
    ASSERT_TRUE(store.save(w(dir / "brv.ini"), false));
    EXPECT_EQ(readFile(dir / "brv.ini"), programDefaultFile);
    EXPECT_EQ(testsupport::entries(dir.path()), std::set<std::string>{"brv.ini"});
}

ProgramSettings changedSettings() {
    ProgramSettings p;
    // The texts hold a character beyond U+FFFF, an '=', and quotes at the edges and inside. The
    // hundred extra lengths push the key numbers to three digits.
    p.showFreqs = p.keepDecimals = p.comma = p.tapAveraging = true;
    p.stayOnTop = false;
    p.precision = 0; // reads back as a String whose integer is still 0
    p.lastTempo = L"98.5";
    p.extraHeight = -120;
    p.noteLengths = {L"1/4", L"3 bars", wide({0x1D15F, '/', '8'}), L"a=b", L"\"q\"", L"x\"y"};
    for (int i = 0; i < 100; ++i) p.noteLengths.push_back(L"1/" + std::to_wstring(i + 1));
    return p;
}

// The second save must match the first byte for byte, which shows that reading keeps everything
// the next write depends on. sectionOrder records section names in file order.
TEST(SettingsFile, WhatTheProgramWritesItReadsBackAndWritesAlike) {
    for (const ProgramSettings& settings : {ProgramSettings{}, changedSettings()}) {
        ScratchDir dir;
        BasicIniConfig first;
        writeAsTheProgramCloses(first, settings);
        ASSERT_TRUE(first.save(w(dir / "brv.ini"), false));
        const std::string bytes = readFile(dir / "brv.ini");

        BasicIniConfig second;
        ASSERT_TRUE(second.load(w(dir / "brv.ini")));
        EXPECT_EQ(second.fileName, w(dir / "brv.ini"));
        EXPECT_EQ(second.sectionOrder, (wstringlist_t{L"NoteLengths", L"Options"}));
        const ProgramSettings read = readAsTheProgramStarts(second);
        EXPECT_TRUE(read == settings);
        writeAsTheProgramCloses(second, read);
        ASSERT_TRUE(second.save(w(dir / "brv.ini"), false));
        EXPECT_EQ(readFile(dir / "brv.ini"), bytes);
    }
}

TEST(SettingsFile, MissingSettingsGiveTheProgramDefaults) {
    // In both files every Options lookup fails and the empty "01" length is skipped, so all fields
    // keep their defaults and the list is empty.
    for (const std::string file : {"", "[Options]\nother=1\n[NoteLengths]\n01=\"\"\n"}) {
        BasicIniConfig store;
        store.parse(file.data(), file.size());
        ProgramSettings read = readAsTheProgramStarts(store);
        EXPECT_TRUE(read.noteLengths.empty()); // the dialog falls back to its own list
        read.noteLengths = ProgramSettings{}.noteLengths;
        EXPECT_TRUE(read == ProgramSettings{});
    }
}

struct WrittenCase {
    const char* name;
    BasicIniConfig::ValueData value;
    std::string written; // the key line's value
    std::wstring text;   // read back
    std::int32_t type;
};

// Types are not stored; they come from the text on load. A nonzero integer or float keeps its
// type, but zero reads back as String. A Bool is written yes/no and reads back as "1" or "0".
// Other type numbers write quoted text. A line feed is escaped and restored. A carriage return is
// written raw and dropped on read. Inner quotes are written as they are. A NUL or a lone surrogate
// becomes U+FFFD.
const WrittenCase writtenCases[] = {
    {"int", {L"", -7, 0.0f, T::Int}, "-7", L"-7", T::Int},
    {"int zero", {L"", 0, 0.0f, T::Int}, "0", L"0", T::String},
    {"float", {L"", 0, 1.5f, T::Float}, "1.500000", L"1.500000", T::Float},
    {"float negative", {L"", 0, -2.25f, T::Float}, "-2.250000", L"-2.250000", T::Float},
    {"float zero", {L"", 0, 0.0f, T::Float}, "0.000000", L"0.000000", T::String},
    {"bool yes", {L"", 5, 0.0f, T::Bool}, "yes", L"1", T::Bool},
    {"bool no", {L"", 0, 0.0f, T::Bool}, "no", L"0", T::Bool},
    {"unknown type", {L"a", 3, 0.0f, 9}, "\"a\"", L"a", T::String},
    {"line feed", {L"x\ny", 0, 0.0f, T::String}, "\"x\\ny\"", L"x\ny", T::String},
    {"carriage return", {L"a\rb", 0, 0.0f, T::String}, "\"a\rb\"", L"ab", T::String},
    {"inner quotes",
     {L"say \"hi\"", 0, 0.0f, T::String},
     "\"say \"hi\"\"",
     L"say \"hi\"",
     T::String},
    {"empty", {L"", 0, 0.0f, T::String}, "\"\"", L"", T::String},
    {"beyond U+FFFF",
     {wide({0x1F3B5, '!'}), 0, 0.0f, T::String},
     "\"\xF0\x9F\x8E\xB5!\"",
     wide({0x1F3B5, '!'}),
     T::String},
    {"nul",
     {std::wstring(L"a\0b", 3), 0, 0.0f, T::String},
     "\"a\xEF\xBF\xBD"
     "b\"",
     wide({'a', 0xFFFD, 'b'}),
     T::String},
    {"lone surrogate",
     {std::wstring(1, static_cast<wchar_t>(0xDFFF)), 0, 0.0f, T::String},
     "\"\xEF\xBF\xBD\"",
     wide({0xFFFD}),
     T::String},
};

class WrittenForm : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenForm, WritesByTypeAndReadsBack) {
    const WrittenCase& c = GetParam();
    ScratchDir dir;
    BasicIniConfig store;
    store.sections[L"S"][L"k"] = c.value;
    ASSERT_TRUE(store.save(w(dir / "s.ini"), false));
    EXPECT_EQ(readFile(dir / "s.ini"), "[S]\nk=" + c.written + "\n");
    BasicIniConfig back;
    ASSERT_TRUE(back.load(w(dir / "s.ini")));
    const BasicIniConfig::KeyMap::value_type* e = nullptr;
    ASSERT_TRUE(back.getValue(L"S", L"k", e));
    EXPECT_EQ(e->second.text, c.text);
    EXPECT_EQ(e->second.type, c.type);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenForm, ::testing::ValuesIn(writtenCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

struct ResaveCase {
    const char* name;
    std::string before;
    std::function<void(BasicIniConfig&)> change;
    std::string after;
};

// Section and key names compare without regard to case, yet the spelling from the file is what is
// written. Sections from the file keep its order, with new ones after. A header without keys
// leaves only its blank line, which the next load loses. A fraction is read by its leading digits.
// hasKey on a missing section adds nothing.
const ResaveCase resaveCases[] = {
    {"stored spellings are written back", "[OPTIONS]\nShowFreqs=yes\n",
     [](BasicIniConfig& s) {
         auto& v = s.sections[L"Options"][L"showFreqs"];
         v.intValue = 0;
         v.type = T::Bool;
     },
     "[OPTIONS]\nShowFreqs=no\n"},
    {"file order kept, new sections after it in map order", "[Z]\na=1\n[M]\nb=2\n",
     [](BasicIniConfig& s) {
         s.sections[L"b"][L"k"].text = L"v";
         s.sections[L"A"][L"k"].text = L"v";
     },
     "[Z]\na=1\n\n[M]\nb=2\n\n[A]\nk=\"v\"\n\n[b]\nk=\"v\"\n"},
    {"duplicate headers written once, at the first", "[S]\na=1\n[T]\nb=2\n[s]\nc=3\n", nullptr,
     "[S]\na=1\nc=3\n\n[T]\nb=2\n"},
    {"foreign fraction becomes its integer", "[X]\nn=1/4\n", nullptr, "[X]\nn=1\n"},
    {"header without keys leaves an empty line", "[A]\na=1\n[E]\n[B]\nb=1\n", nullptr,
     "[A]\na=1\n\n\n[B]\nb=1\n"},
    {"that empty line goes on the next save", "[A]\na=1\n\n\n[B]\nb=1\n", nullptr,
     "[A]\na=1\n\n[B]\nb=1\n"},
    {"erased section is gone", "[NoteLengths]\n01=\"1/4\"\n02=\"1/8\"\n[Options]\nx=1\n",
     [](BasicIniConfig& s) {
         s.sections.erase(L"notelengths");
         s.sections[L"NoteLengths"][L"01"].text = L"1/2";
     },
     "[NoteLengths]\n01=\"1/2\"\n\n[Options]\nx=1\n"},
    {"lookup of a missing section adds nothing", "[A]\na=1\n",
     [](BasicIniConfig& s) { EXPECT_FALSE(s.hasKey(L"Missing", L"k")); }, "[A]\na=1\n"},
};

class Resave : public ::testing::TestWithParam<ResaveCase> {};

TEST_P(Resave, LoadChangeSave) {
    ScratchDir dir;
    writeFile(dir / "s.ini", GetParam().before);
    BasicIniConfig store;
    ASSERT_TRUE(store.load(w(dir / "s.ini")));
    // A case may have no change, in which case change is null.
    if (GetParam().change) GetParam().change(store);
    ASSERT_TRUE(store.save(w(dir / "s.ini"), false));
    EXPECT_EQ(readFile(dir / "s.ini"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, Resave, ::testing::ValuesIn(resaveCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(SettingsFile, AlignedValuesStandInOneColumnCountedInBytes) {
    ScratchDir dir;
    BasicIniConfig store;
    store.sections[L"S"][L"a"] = {L"", 1, 0.0f, T::Int};
    store.sections[L"S"][L"long"] = {L"x", 0, 0.0f, T::String};
    store.sections[L"T"][L"\u00e9"] = {L"", 1, 0.0f, T::Bool};
    // true aligns the keys. The key column is as wide as the longest key in the file, counted in
    // UTF-8 bytes: "é" takes two, so it gets three spaces. Unquoted values get one more space so
    // they line up with quoted text after its opening quote.
    ASSERT_TRUE(store.save(w(dir / "s.ini"), true));
    EXPECT_EQ(readFile(dir / "s.ini"),
              "[S]\n"
              "a    =  1\n"
              "long = \"x\"\n"
              "\n"
              "[T]\n"
              "\xC3\xA9   =  yes\n");
}

TEST(SettingsFile, EmptyStoreSavesAnEmptyFile) {
    ScratchDir dir;
    writeFile(dir / "s.ini", "[old]\nk=v\n");
    BasicIniConfig store;
    // An empty store still replaces the old file, leaving an empty one.
    ASSERT_TRUE(store.save(w(dir / "s.ini"), false));
    EXPECT_TRUE(fs::exists(dir / "s.ini"));
    EXPECT_EQ(readFile(dir / "s.ini"), "");
}

// The old file is longer than the new text, yet none of it remains. The new file gets the old
// one's mode and is the only entry left.
TEST(SettingsFile, SaveReplacesTheWholeFileAndKeepsItsMode) {
    ScratchDir dir;
    writeFile(dir / "s.ini", std::string(5000, ';') + "\n");
    fs::permissions(dir / "s.ini",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    BasicIniConfig store = programDefaultStore();
    ASSERT_TRUE(store.save(w(dir / "s.ini"), false));
    EXPECT_EQ(readFile(dir / "s.ini"), programDefaultFile);
    EXPECT_EQ(fs::status(dir / "s.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(testsupport::entries(dir.path()), std::set<std::string>{"s.ini"});
}

TEST(SettingsFile, SaveThroughALinkReplacesItsTarget) {
    ScratchDir dir;
    writeFile(dir / "real.ini", "old\n");
    fs::create_symlink("real.ini", dir / "link.ini");
    BasicIniConfig store = programDefaultStore();
    // The link stays a link and its target gets the new content.
    ASSERT_TRUE(store.save(w(dir / "link.ini"), false));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(readFile(dir / "real.ini"), programDefaultFile);
}

const std::string oldContent = "[Options]\nprecision=3\n";

// A link that names a file not made yet: load finds nothing, and the save
// makes the file it names (the link stays).
TEST(SettingsFile, SaveThroughADanglingLinkMakesItsTarget) {
    ScratchDir dir;
    fs::create_directory(dir / "settings");
    fs::create_symlink(fs::path("settings") / "real.ini", dir / "link.ini");
    BasicIniConfig store;
    // Nothing stands at the target, so the load fails with unreadFile left empty and the following
    // save is allowed.
    EXPECT_FALSE(store.load(w(dir / "link.ini")));
    EXPECT_TRUE(store.unreadFile.empty());
    store = programDefaultStore();
    ASSERT_TRUE(store.save(w(dir / "link.ini"), false));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(readFile(dir / "settings" / "real.ini"), programDefaultFile);
}

// The process id of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    // The child exits at once and is reaped, so the returned id belongs to no running process.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// What saves killed midway left beside the settings file goes at the next
// load when its process has ended; a running process's and other files stay.
TEST(SettingsFile, LoadRemovesTemporariesOfEndedSaves) {
    // Only names in the two forms shown, for this settings file and for a process that has ended,
    // are removed. An id that is running, another file's name, a non-digit counter or a missing
    // counter all keep the file. The settings file itself is left unchanged.
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getpid());
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {"brv.ini.tmp-" + ended + "-0", false},
        {"brv.ini.tmp-" + ended + "-17", false},
        {"brv.ini.tmp-" + running + "-0", true},
        {"other.ini.tmp-" + ended + "-0", true},
        {"brv.ini.tmp-" + ended + "-0x", true},
        {"brv.ini.tmp-" + ended, true},
        {"brv.ini.bak", true},
        {".brv.ini.wh-save-" + ended + "-0123abcd", false},
        {".brv.ini.wh-save-" + running + "-0123abcd", true},
    };
    ScratchDir dir;
    writeFile(dir / "brv.ini", oldContent);
    std::set<std::string> kept = {"brv.ini"};
    for (const auto& c : cases) {
        writeFile(dir / c.name, "left\n");
        if (c.stays) kept.insert(c.name);
    }
    BasicIniConfig store;
    EXPECT_TRUE(store.load(w(dir / "brv.ini")));
    EXPECT_EQ(testsupport::entries(dir.path()), kept);
    EXPECT_EQ(readFile(dir / "brv.ini"), oldContent);
}

TEST(SettingsFile, LoadTakesALargeFileAndReadsPastInvalidLines) {
    ScratchDir dir;
    std::string big; // exactly as large as load takes
    while (big.size() < BasicIniConfig::maxFileSize - 4) big += "k=v\n";
    big += "z=1\n";
    ASSERT_EQ(big.size(), BasicIniConfig::maxFileSize);
    writeFile(dir / "big.ini", big);
    BasicIniConfig store;
    EXPECT_TRUE(store.load(w(dir / "big.ini")));
    EXPECT_TRUE(store.hasKey(L"", L"z"));
    EXPECT_TRUE(store.unreadFile.empty());

    // Lines that fail UTF-8 decoding, one cut short and one over-long, are skipped while later
    // lines are still read. The load also drops everything from the previous file, so only c
    // remains, with its integer and float both 3.
    writeFile(dir / "bad.ini", "[S]\na=\xC3\nb=\xE0\x80\x80\nc=3\n");
    ASSERT_TRUE(store.load(w(dir / "bad.ini")));
    EXPECT_EQ(store.fileName, w(dir / "bad.ini"));
    EXPECT_EQ(dump(store), (std::vector<std::wstring>{L"S|c|3|1|3|" + std::to_wstring(3.0f)}));
}

// A text that load would not read back is not written: the old file stays.
TEST(SettingsFile, SaveWritesNoFileLargerThanLoadReads) {
    // "[S]\nk=\"" and "\"\n" around the value: 9 bytes.
    for (const std::size_t size : {BasicIniConfig::maxFileSize, BasicIniConfig::maxFileSize + 1}) {
        ScratchDir dir;
        writeFile(dir / "brv.ini", oldContent);
        BasicIniConfig store;
        // The value fills the file to exactly size bytes.
        store.sections[L"S"][L"k"] = {std::wstring(size - 9, L'x'), 0, 0.0f, T::String};
        const bool fits = size <= BasicIniConfig::maxFileSize;
        // At one byte over the cap the save fails, leaving the old file and no temporary.
        EXPECT_EQ(store.save(w(dir / "brv.ini"), false), fits) << size;
        EXPECT_EQ(testsupport::entries(dir.path()), std::set<std::string>{"brv.ini"}) << size;
        if (!fits) {
            EXPECT_EQ(readFile(dir / "brv.ini"), oldContent);
            continue;
        }
        EXPECT_EQ(fs::file_size(dir / "brv.ini"), size);
        BasicIniConfig back;
        ASSERT_TRUE(back.load(w(dir / "brv.ini")));
        EXPECT_EQ(back.sections[L"S"][L"k"].text.size(), size - 9);
    }
}

struct LoadFailure {
    const char* name;
    std::function<std::wstring(const ScratchDir&)> prepare; // gives the path to load
    // A directory, a fifo or a file over the cap counts as standing there; a missing path, a NUL
    // in the path or an empty path does not.
    bool standsThere; // something is at the path, so a save must leave it alone
};

const LoadFailure loadFailures[] = {
    {"missing file", [](const ScratchDir& d) { return w(d / "none.ini"); }, false},
    {"missing folder", [](const ScratchDir& d) { return w(d / "none" / "brv.ini"); }, false},
    {"directory in place of the file",
     [](const ScratchDir& d) {
         fs::create_directory(d / "brv.ini");
         return w(d / "brv.ini");
     },
     true},
    {"fifo in place of the file",
     [](const ScratchDir& d) {
         ::mkfifo((d / "brv.ini").c_str(), 0600);
         return w(d / "brv.ini");
     },
     true},
    {"file over the cap",
     [](const ScratchDir& d) {
         writeFile(d / "brv.ini", "[Options]\nprecision=3\n");
         // The file grows to one byte past the cap without writing data, and its old text stays at
         // the front.
         fs::resize_file(d / "brv.ini", BasicIniConfig::maxFileSize + 1); // sparse
         return w(d / "brv.ini");
     },
     true},
    {"path with a nul",
     [](const ScratchDir& d) {
         writeFile(d / "brv.ini", "[S]\na=1\n");
         return w(d / "brv.ini") + std::wstring(1, L'\0') + L"x";
     },
     false},
    {"empty path", [](const ScratchDir&) { return std::wstring(); }, false},
};

class LoadFails : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(LoadFails, ReturnsFalseAndKeepsTheStore) {
    ScratchDir dir;
    const std::wstring path = GetParam().prepare(dir);
    BasicIniConfig store;
    store.sections[L"Options"][L"precision"] = {L"3", 3, 3.0f, T::Int};
    store.sectionOrder = {L"Options"};
    store.fileName = L"earlier.ini";
    const auto before = dump(store);
    // A failed load clears fileName but keeps sections and sectionOrder. unreadFile names the path
    // only when something stands there.
    EXPECT_FALSE(store.load(path));
    EXPECT_TRUE(store.fileName.empty());
    EXPECT_EQ(dump(store), before);
    EXPECT_EQ(store.sectionOrder, wstringlist_t{L"Options"});
    EXPECT_EQ(store.unreadFile, GetParam().standsThere ? path : std::wstring());
    if (!GetParam().standsThere) return;
    // What could not be read is never saved over.
    const fs::path native(path);
    // A directory or fifo counts as size 0.
    const auto size = fs::is_regular_file(native) ? fs::file_size(native) : 0;
    // A path that could not be read must refuse the save, leaving the size and first bytes as they
    // were.
    EXPECT_FALSE(store.save(path, false));
    EXPECT_EQ(fs::is_regular_file(native) ? fs::file_size(native) : 0, size);
    if (fs::is_regular_file(native)) {
        std::ifstream in(native, std::ios::binary);
        std::string head(oldContent.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, oldContent);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadFails, ::testing::ValuesIn(loadFailures), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

struct SaveFailure {
    const char* name;
    // Sets the scene; gives the path to save to and the file whose bytes must survive.
    std::function<std::pair<std::wstring, fs::path>(const ScratchDir&)> prepare;
    bool dropPrivileges; // the save runs as an unprivileged user
    bool limitFileSize;  // every write beyond a few bytes fails
};

// Permission cases drop privileges because root would ignore the modes. The scratch folder is set
// to 0755 so the unprivileged user can reach the folders inside.
const SaveFailure saveFailures[] = {
    {"folder without write permission",
     [](const ScratchDir& d) {
         fs::create_directory(d / "ro");
         writeFile(d / "ro" / "brv.ini", oldContent);
         fs::permissions(d.path(), fs::perms(0755));
         fs::permissions(d / "ro", fs::perms(0555));
         return std::make_pair(w(d / "ro" / "brv.ini"), d / "ro" / "brv.ini");
     },
     true, false},
    {"old file without write permission",
     [](const ScratchDir& d) {
         writeFile(d / "brv.ini", oldContent);
         fs::permissions(d / "brv.ini", fs::perms(0444));
         // The folder allows a new file to be made, yet the read-only old file must still make the
         // save fail.
         fs::permissions(d.path(), fs::perms(0777)); // the folder itself is writable
         return std::make_pair(w(d / "brv.ini"), d / "brv.ini");
     },
     true, false},
    {"write fails",
     [](const ScratchDir& d) {
         writeFile(d / "brv.ini", oldContent);
         return std::make_pair(w(d / "brv.ini"), d / "brv.ini");
     },
     false, true},
    {"parent is a regular file",
     [](const ScratchDir& d) {
         writeFile(d / "plain", oldContent);
         // The parent is a plain file, which must survive.
         return std::make_pair(w(d / "plain" / "brv.ini"), d / "plain");
     },
     false, false},
    {"directory in place of the file",
     [](const ScratchDir& d) {
         fs::create_directory(d / "brv.ini");
         writeFile(d / "brv.ini" / "inner", oldContent);
         return std::make_pair(w(d / "brv.ini"), d / "brv.ini" / "inner");
     },
     false, false},
    {"missing folder",
     [](const ScratchDir& d) {
         writeFile(d / "other", oldContent);
         return std::make_pair(w(d / "none" / "brv.ini"), d / "other");
     },
     false, false},
    {"path with a nul",
     [](const ScratchDir& d) {
         writeFile(d / "brv.ini", oldContent);
         return std::make_pair(w(d / "brv.ini") + std::wstring(1, L'\0') + L"x", d / "brv.ini");
     },
     false, false},
};

class SaveFails : public ::testing::TestWithParam<SaveFailure> {};

// Runs the save in a child process, so that the limits it sets die with it.
bool saveInChild(const BasicIniConfig& store, const std::wstring& path, bool dropPrivileges,
                 bool limitFileSize) {
    // The child exits with 1 when saved, 0 when the save failed, and 3 when the failure could not
    // be set up.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (limitFileSize) {
            // With SIGXFSZ ignored, writing past the 8-byte limit fails instead of killing the
            // child.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8, 8};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        }
        if (dropPrivileges && ::geteuid() == 0) {
            // Groups are cleared and the group id set before the user id, since after setuid the
            // process may no longer change them. Privileges are dropped only when running as root.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        }
        BasicIniConfig copy = store;
        ::_exit(copy.save(path, false) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 3) << "could not set up the failure";
    return WEXITSTATUS(status) == 1;
}

TEST_P(SaveFails, ReturnsFalseAndLeavesTheOldFile) {
    ScratchDir dir;
    const auto [path, kept] = GetParam().prepare(dir);
    std::set<std::string> before;
    // Every entry is listed before and after; equal sets show nothing was added or removed.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        before.insert(e.path().string());
    const BasicIniConfig store = programDefaultStore();
    EXPECT_FALSE(saveInChild(store, path, GetParam().dropPrivileges, GetParam().limitFileSize));
    EXPECT_EQ(readFile(kept), oldContent);
    std::set<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        after.insert(e.path().string());
    EXPECT_EQ(after, before); // no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFails, ::testing::ValuesIn(saveFailures), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(SettingsFile, AFolderThatCannotBeWrittenStillSavesIntoAWritableFileInPlace) {
    // Longer and shorter than the new text: what stands after it is cut away.
    for (const std::size_t oldSize : {std::size_t(10), std::size_t(5000)}) {
        ScratchDir dir;
        fs::create_directory(dir / "ro");
        writeFile(dir / "ro" / "brv.ini", std::string(oldSize, ';'));
        fs::permissions(dir / "ro" / "brv.ini", fs::perms(0666));
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(dir / "ro", fs::perms(0555));
        const BasicIniConfig store = programDefaultStore();
        EXPECT_TRUE(saveInChild(store, w(dir / "ro" / "brv.ini"), true, false));
        EXPECT_EQ(readFile(dir / "ro" / "brv.ini"), programDefaultFile);
        EXPECT_EQ(fs::status(dir / "ro" / "brv.ini").permissions(), fs::perms(0666));
        EXPECT_EQ(testsupport::entries(dir / "ro"), std::set<std::string>{"brv.ini"});
    }
}

TEST(SettingsFile, SaveWithoutAnyFailureSucceedsInTheChildToo) {
    // The child harness itself must not turn a good save into a failure.
    ScratchDir dir;
    // Control case for the harness: a writable folder with privileges dropped must still report
    // success.
    fs::permissions(dir.path(), fs::perms(0777));
    const BasicIniConfig store = programDefaultStore();
    EXPECT_TRUE(saveInChild(store, w(dir / "brv.ini"), true, false));
    EXPECT_EQ(readFile(dir / "brv.ini"), programDefaultFile);
}

} // namespace
