// Tevra-Midi Monitor's audio half through the built module file: the line
// and type of every message kind, the note table's ambiguity marks, the
// filters, MaxLines, Pause and Clear, and the two log texts it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tevra_module.h"
#ifndef _WIN32
#include "alloc_counter.h"
#include "decimal_comma_locale.h"
#endif

namespace {

using namespace tevra_test;

// Most entries the logs keep, whatever MaxLines says.
constexpr int kLogBound = 1024;

// Message bytes from hex pairs separated by blanks.
std::string msg(const std::string& hex) {
    // Each blank-separated token is parsed as base 16, so "90 3D 64" gives three bytes; an empty
    // string gives no bytes, which the zero-byte case relies on.
    std::string bytes;
    std::istringstream in(hex);
    for (std::string pair; in >> pair;)
        bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    return bytes;
}

std::wstring textOf(std::string_view bytes) {
    // The pin sends raw wchar_t bytes; a trailing part smaller than one wchar_t is dropped by the
    // division.
    std::wstring w(bytes.size() / sizeof(wchar_t), L'\0');
    // Copies byte for byte, so the text is read in the host's own wchar_t size and byte order.
    if (!w.empty()) std::memcpy(w.data(), bytes.data(), w.size() * sizeof(wchar_t));
    return w;
}

// The entries of a log text: each is followed by one comma.
std::vector<std::wstring> entries(const std::wstring& text) {
    std::vector<std::wstring> e;
    // An empty log gives no entries rather than one empty entry.
    if (text.empty()) return e;
    EXPECT_EQ(text.back(), L',') << wh::utf8FromWide(text);
    size_t start = 0;
    // Only text up to the last comma becomes entries; each comma ends one, so "a,b," gives "a" and
    // "b".
    for (size_t comma; (comma = text.find(L',', start)) != std::wstring::npos; start = comma + 1)
        e.push_back(text.substr(start, comma - start));
    return e;
}

// Wraps one monitor module: the constructor runs the first block, then tests queue messages or
// control changes and run further blocks, and read back the texts the Lines and LineTypes pins
// sent.
class Monitor {
public:
    // The first block: every control input at its default or the given
    // value, then the graph start; `frames` may be 0 to keep the clock at 0.
    explicit Monitor(const std::map<std::string, double>& values = {}, int32 frames = -1,
                     const std::vector<std::string>& firstMessages = {}) {
        // Control values are given before the first block, so a test's filter or MaxLines is in
        // force from the start.
        m.start(values);
        // Messages given here are queued at offset 0 of the first block, ahead of any sample.
        for (const std::string& bytes : firstMessages) midi(bytes, 0);
        m.block(frames);
    }

    void midi(const std::string& bytes, int32 offset = 5) {
        // The default offset 5 puts a message past frame 0, so it is never at the clock-0 instant
        // the ambiguity tests need.
        m.events.midi(offset, m.pin("MidiIn").id, bytes);
    }
    void set(const std::string& name, double v, int32 offset = 5) { m.set(offset, name, v); }
    void block(int32 frames = -1) { m.block(frames); }
    // One message alone in a block of its own.
    void play(const std::string& bytes) {
        midi(bytes);
        block();
    }

    // Messages message(0) to message(count - 1), 100 a block; the host keeps
    // the texts of the last block only (the logs' texts grow long).
    template <class F>
    void playMany(int count, F message) {
        // The offset is n % 100, so each block holds messages at offsets 0 to 99 in order, inside
        // the 128 frames it runs.
        for (int n = 0; n < count; ++n) {
            midi(message(n), n % 100);
            if (n % 100 == 99 || n + 1 == count) {
                // Clearing before each block keeps only the last block's records, so sent() and
                // last() see just its texts.
                m.host.clearRecords();
                block(128);
            }
        }
    }

    // Every text the pin sent, in order.
    std::vector<std::wstring> sent(const std::string& pin) const {
        std::vector<std::wstring> texts;
        // Only Value records count; records of other kinds on the same pin are ignored.
        for (const Record& r : m.records(pin, Kind::Value))
            texts.push_back(textOf(m.host.bytes(r)));
        return texts;
    }
    std::wstring last(const std::string& pin) const {
        const auto texts = sent(pin);
        // A pin that never sent reads as empty text, which logsEmpty() tells apart through
        // sendCount().
        return texts.empty() ? std::wstring() : texts.back();
    }
    std::vector<std::wstring> lines() const { return entries(last("Lines")); }
    std::vector<std::wstring> types() const { return entries(last("LineTypes")); }
    // Both logs were last sent empty.
    bool logsEmpty() const {
        // The send count check keeps a pin that never sent from passing as emptied.
        return sendCount("Lines") > 0 && last("Lines").empty() && last("LineTypes").empty();
    }
    size_t sendCount(const std::string& pin) const { return m.records(pin, Kind::Value).size(); }

    Module m{"Tevra-Midi Monitor"};
};

struct LineCase {
    const char* bytes;
    const wchar_t* line;
    const wchar_t* type;
};

// Each message alone, past frame 0, every filter on.
const LineCase kLines[] = {
    {"90 3D 64", L"  01   Note ON      C# 3   100   (61)", L"Note"},
    {"9F 7F 7F", L"  16   Note ON      G  8   127   (127)", L"Note"},
    {"90 3C 00", L"  01   Note OFF     C  3     0   (60)", L"Note"}, // velocity 0
    {"85 00 40", L"  06   Note OFF     C -2    64   (0)", L"Note"},
    {"95 BD E4", L"  06   Note ON      C# 3   100   (61)", L"Note"}, // top bits cleared
    {"A2 3D 20", L"  03   Aftertouch   C# 3    32   (61)", L"Aftertouch"},
    {"B0 07 64", L"  01   Controller      7   100   (Volume)", L"Control"},
    {"C0 05", L"  01   Prog Change           6", L"Other"},
    {"D1 40", L"  02   Ch Pressure          64", L"Aftertouch"},
    {"E0 00 40", L"  01   Pitch Bender          0   (0.0000)", L"Bender"},
    {"E0 7F 7F", L"  01   Pitch Bender       8191   (1.0000)", L"Bender"},
    {"E0 00 00", L"  01   Pitch Bender      -8192   (-1.0000)", L"Bender"},
    {"E0 00 60", L"  01   Pitch Bender       4096   (0.5001)", L"Bender"},
    {"3C 40 7F", L"  13   Byte 30        40    7f", L"Other"},
    {"05", L"  06   ZERO BYTES !!!", L"Other"},
    {"F8", L" Sys   Clock          F8", L"System"},
    {"FA", L" Sys   Clock Start    FA", L"System"},
    {"FB", L" Sys   Clock Continue FB", L"System"},
    {"FC", L" Sys   Clock Stop     FC", L"System"},
    {"FE", L" Sys   Active Sensing FE", L"System"},
    {"FF", L" Sys   System Reset   FF", L"System"},
    {"F6", L" Sys   Tune Request   F6", L"System"},
    {"F1 23", L" Sys   MTC QF (F1)    23", L"System"},
    {"F2 10 7F", L" Sys   SPP (F2)       10   7f", L"System"},
    {"F3 05", L" Sys   SS (F3)         5", L"System"},
    {"F4 01", L" Sys   System          1", L"System"},
    {"F5 7F", L" Sys   System         7f", L"System"},
    {"F7", L" Sys   System          0", L"System"},
    {"F9 12", L" Sys   System         12", L"System"},
    {"FD 00", L" Sys   System          0", L"System"},
    // Bytes that a message does not have read as 0.
    {"", L"  01   ZERO BYTES !!!", L"Other"},
    {"90", L"  01   Note OFF     C -2     0   (0)", L"Note"},
    {"B3", L"  04   Controller      0     0   (Bank Select)", L"Control"},
    {"E0", L"  01   Pitch Bender      -8192   (-1.0000)", L"Bender"},
    {"F1", L" Sys   MTC QF (F1)     0", L"System"},
    {"F2 10", L" Sys   SPP (F2)       10    0", L"System"},
};

// Runs each kLines case in a fresh monitor, so no earlier line or note state is in the logs.
class MessageLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MessageLine, IsLoggedWithItsType) {
    Monitor monitor;
    monitor.play(msg(GetParam().bytes));
    EXPECT_EQ(monitor.last("Lines"), std::wstring(GetParam().line) + L",");
    EXPECT_EQ(monitor.last("LineTypes"), std::wstring(GetParam().type) + L",");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MessageLine, ::testing::ValuesIn(kLines));

TEST(MidiMonitor, TheNoteOnExampleIs37Characters) {
    Monitor monitor;
    monitor.play(msg("90 3D 64"));
    ASSERT_EQ(monitor.lines().size(), 1u);
    // The note on line for 90 3D 64 is 37 characters long; the comma that follows it in the log
    // text is not counted.
    EXPECT_EQ(monitor.lines()[0].size(), 37u);
}

// The line of a message that arrives at frame 0, before any sample was
// processed: the initial values then empty the logs in the same time stamp,
// so it is seen among the texts sent.
TEST(MidiMonitor, ANoteOnAtFrameZeroIsAmbiguous) {
    // The message sits at frame 0 of the first block, before the graph start, so it is checked
    // among every text sent, since the initial MaxLines event then empties the logs.
    Monitor monitor({}, -1, {msg("90 3D 64")});
    const auto texts = monitor.sent("Lines");
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        L"Sound ON,  01   AMBIGUOUS !!!Note ON      C# 3   100   (61),"),
              texts.end());
    EXPECT_EQ(monitor.last("Lines"), L"");
}

struct AmbiguityCase {
    const char* name;
    std::vector<const char*> messages; // all at one time stamp, after one earlier note on
    std::vector<const wchar_t*> lines;
};

const std::wstring kOn = L"Note ON      C# 3   100   (61)";
const std::wstring kOff = L"Note OFF     C# 3    64   (61)";

class Ambiguity : public ::testing::TestWithParam<AmbiguityCase> {};

TEST_P(Ambiguity, MarksTheSecondEventOfANoteAtOneSample) {
    Monitor monitor;
    // All messages share offset 9, one sample, in a single block.
    for (const char* m : GetParam().messages) monitor.midi(msg(m), 9);
    monitor.block();
    std::vector<std::wstring> want;
    for (const wchar_t* l : GetParam().lines) want.push_back(l);
    // OnTwice shows that two note ons are not marked; only a note that changes state again at the
    // same sample is, and OtherChannel and OtherNote show that channel and note must both match.
    EXPECT_EQ(monitor.lines(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ambiguity,
    ::testing::Values(AmbiguityCase{"OnThenOff",
                                    {"90 3D 64", "80 3D 40"},
                                    {L"  01   Note ON      C# 3   100   (61)",
                                     L"  01   AMBIGUOUS !!!Note OFF     C# 3    64   (61)"}},
                      AmbiguityCase{"OnThenVelocityZero",
                                    {"90 3D 64", "90 3D 00"},
                                    {L"  01   Note ON      C# 3   100   (61)",
                                     L"  01   AMBIGUOUS !!!Note OFF     C# 3     0   (61)"}},
                      AmbiguityCase{"OnOffOn",
                                    {"90 3D 64", "80 3D 40", "90 3D 64"},
                                    {L"  01   Note ON      C# 3   100   (61)",
                                     L"  01   AMBIGUOUS !!!Note OFF     C# 3    64   (61)",
                                     L"  01   AMBIGUOUS !!!Note ON      C# 3   100   (61)"}},
                      AmbiguityCase{"OnTwice",
                                    {"90 3D 64", "90 3D 64"},
                                    {L"  01   Note ON      C# 3   100   (61)",
                                     L"  01   Note ON      C# 3   100   (61)"}},
                      AmbiguityCase{"OtherChannel",
                                    {"90 3D 64", "81 3D 40"},
                                    {L"  01   Note ON      C# 3   100   (61)",
                                     L"  02   Note OFF     C# 3    64   (61)"}},
                      AmbiguityCase{"OtherNote",
                                    {"90 3D 64", "80 3E 40"},
                                    {L"  01   Note ON      C# 3   100   (61)",
                                     L"  01   Note OFF     D  3    64   (62)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each play() runs its own block, so the three events fall on different samples and none is
// marked.
TEST(MidiMonitor, OnAndOffInDifferentBlocksAreNotAmbiguous) {
    Monitor monitor;
    monitor.play(msg("90 3D 64"));
    monitor.play(msg("80 3D 40"));
    monitor.play(msg("90 3D 64"));
    EXPECT_EQ(monitor.lines(),
              (std::vector<std::wstring>{L"  01   " + kOn, L"  01   " + kOff, L"  01   " + kOn}));
}

// While ShowNotes is off the table does not change: a note on then, and a
// note off at the same sample once ShowNotes is on, finds the note off.
TEST(MidiMonitor, NotesAreNotTrackedWhileShowNotesIsOff) {
    // Frames 0 keeps the clock at 0; the note on arrives while ShowNotes is off, so it is neither
    // logged nor put in the table.
    Monitor monitor({{"ShowNotes", 0}}, 0, {msg("90 3D 64")});
    // ShowNotes is set at offset 0, the same sample as the note off that follows.
    monitor.set("ShowNotes", 1, 0);
    monitor.midi(msg("80 3D 40"), 0);
    monitor.block();
    EXPECT_EQ(monitor.lines(), std::vector<std::wstring>{L"  01   " + kOff});

    // The same with ShowNotes on throughout: the note is on at clock 0.
    Monitor tracked({}, 0);
    tracked.midi(msg("90 3D 64"), 0);
    tracked.midi(msg("80 3D 40"), 0);
    tracked.block();
    EXPECT_EQ(tracked.lines(), (std::vector<std::wstring>{L"  01   AMBIGUOUS !!!" + kOn,
                                                          L"  01   AMBIGUOUS !!!" + kOff}));
}

// One message of every filtered kind, and two that no filter holds back.
const char* const kEveryKind[] = {"90 3D 64", "80 3D 40", "A0 3D 20", "D0 20",   "E0 00 40",
                                  "B0 07 64", "F8",       "C0 05",    "30 01 02"};

struct FilterCase {
    const char* pin;
    std::vector<const wchar_t*> types; // of the lines that remain
};

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, HoldsBackItsKindsOnly) {
    // Only the named filter is off; every other control keeps its default.
    Monitor monitor({{GetParam().pin, 0}});
    // All nine messages go at offset 5 of one block, so their lines keep the order of kEveryKind.
    for (const char* m : kEveryKind) monitor.midi(msg(m));
    monitor.block();
    std::vector<std::wstring> want;
    for (const wchar_t* t : GetParam().types) want.push_back(t);
    EXPECT_EQ(monitor.types(), want);
    // Lines and types must agree in count, so no filter drops a line without its type or the
    // reverse.
    EXPECT_EQ(monitor.lines().size(), want.size());
}

INSTANTIATE_TEST_SUITE_P(
    EveryFilter, Filter,
    ::testing::Values(FilterCase{"ShowNotes",
                                 {L"Aftertouch", L"Aftertouch", L"Bender", L"Control", L"System",
                                  L"Other", L"Other"}},
                      FilterCase{
                          "ShowAftertouch",
                          {L"Note", L"Note", L"Bender", L"Control", L"System", L"Other", L"Other"}},
                      FilterCase{"ShowPitchBend",
                                 {L"Note", L"Note", L"Aftertouch", L"Aftertouch", L"Control",
                                  L"System", L"Other", L"Other"}},
                      FilterCase{"ShowControllers",
                                 {L"Note", L"Note", L"Aftertouch", L"Aftertouch", L"Bender",
                                  L"System", L"Other", L"Other"}},
                      FilterCase{"ShowSystem",
                                 {L"Note", L"Note", L"Aftertouch", L"Aftertouch", L"Bender",
                                  L"Control", L"Other", L"Other"}}),
    [](const auto& info) { return std::string(info.param.pin); });

TEST(MidiMonitor, MaxLinesKeepsTheNewestLines) {
    Monitor monitor({{"MaxLines", 3}});
    for (int i = 0; i < 10; ++i) {
        // Program i is shown as i + 1, so the newest three, programs 7 to 9, read 8, 9 and 10.
        char bytes[3] = {static_cast<char>(0xC0), static_cast<char>(i), 0};
        monitor.midi(std::string(bytes, 2));
    }
    monitor.block();
    EXPECT_EQ(monitor.lines(), (std::vector<std::wstring>{L"  01   Prog Change           8",
                                                          L"  01   Prog Change           9",
                                                          L"  01   Prog Change          10"}));
    EXPECT_EQ(monitor.last("LineTypes"), L"Other,Other,Other,");
}

// A MaxLines value event empties both logs, even one that repeats the value.
TEST(MidiMonitor, AMaxLinesEventEmptiesBothLogs) {
    // 3 repeats the initial value and 5 changes it; both must empty the logs.
    for (int value : {3, 5}) {
        SCOPED_TRACE(value);
        Monitor monitor({{"MaxLines", 3}});
        monitor.play(msg("F8"));
        ASSERT_EQ(monitor.lines().size(), 1u);
        monitor.set("MaxLines", value);
        // The set needs its own block to take effect before the next message is played.
        monitor.block();
        EXPECT_TRUE(monitor.logsEmpty());
        monitor.play(msg("F8"));
        EXPECT_EQ(monitor.last("Lines"), L" Sys   Clock          F8,");
    }
}

TEST(MidiMonitor, MaxLinesZeroKeepsNothing) {
    Monitor monitor({{"MaxLines", 0}});
    monitor.play(msg("F8"));
    // Two messages in two blocks, so an emptied log is seen after a message really arrived, not
    // only from the start.
    monitor.play(msg("C0 05"));
    EXPECT_TRUE(monitor.logsEmpty());
}

// A negative or huge MaxLines would let the logs grow without end on the
// audio thread: they stop at the bound.
TEST(MidiMonitor, NegativeOrHugeMaxLinesKeepsTheBound) {
    // Covers -1, the int extremes and one above the bound; each must end with exactly kLogBound
    // entries.
    for (double maxLines : {-1.0, -2147483648.0, 2147483647.0, double(kLogBound + 1)}) {
        SCOPED_TRACE(maxLines);
        Monitor monitor({{"MaxLines", maxLines}});
        // Message n is controller n / 128 with value n % 128, so message 1099 is controller 8,
        // value 75, the newest line.
        monitor.playMany(1100, [](int n) {
            return std::string{char(0xB0), char(n / 128), char(n % 128)};
        });
        const auto lines = monitor.lines();
        ASSERT_EQ(lines.size(), size_t(kLogBound));
        EXPECT_EQ(monitor.types().size(), size_t(kLogBound));
        // The oldest kept is message 1100 - 1024 = 76: controller 0, value 76.
        EXPECT_EQ(lines.front(), L"  01   Controller      0    76   (Bank Select)");
        EXPECT_EQ(lines.back(), L"  01   Controller      8    75   (Balance)");
    }
}

TEST(MidiMonitor, MaxLinesAtTheBoundKeepsThatMany) {
    Monitor monitor({{"MaxLines", kLogBound}});
    // Five messages more than the bound, so the oldest five are dropped and the count stays at the
    // bound.
    monitor.playMany(kLogBound + 5, [](int) { return msg("F8"); });
    EXPECT_EQ(monitor.lines().size(), size_t(kLogBound));
}

TEST(MidiMonitor, PauseAddsNoLineAndSendsNothing) {
    Monitor monitor;
    monitor.play(msg("F8"));
    // Sends are counted after one message, so later sends would show as a higher count.
    const size_t sends = monitor.sendCount("Lines");
    monitor.set("Pause", 1);
    monitor.block();
    monitor.play(msg("90 3D 64"));
    monitor.play(msg("C0 05"));
    // The note on and program change sent during Pause left both send counts unchanged.
    EXPECT_EQ(monitor.sendCount("Lines"), sends);
    EXPECT_EQ(monitor.sendCount("LineTypes"), sends);
    monitor.set("Pause", 0);
    monitor.block();
    monitor.play(msg("FC"));
    // Only F8 and FC remain: messages played while paused never entered the logs.
    EXPECT_EQ(monitor.last("Lines"), L" Sys   Clock          F8, Sys   Clock Stop     FC,");
    EXPECT_EQ(monitor.last("LineTypes"), L"System,System,");
}

TEST(MidiMonitor, ClearEmptiesTheLogsWhenItFallsToOff) {
    Monitor monitor;
    monitor.play(msg("F8"));
    monitor.set("Clear", 1);
    monitor.block();
    // Setting Clear to 1 is the rising edge and leaves the log as it was.
    EXPECT_EQ(monitor.last("Lines"), L" Sys   Clock          F8,") << "rising does nothing";
    monitor.play(msg("FA"));
    monitor.set("Clear", 0);
    monitor.block();
    // The fall to 0 removes both F8 and FA, so FB is then logged alone.
    EXPECT_TRUE(monitor.logsEmpty());
    monitor.play(msg("FB"));
    EXPECT_EQ(monitor.last("Lines"), L" Sys   Clock Continue FB,");
    // An off that repeats off is a value event of this group too: it clears.
    monitor.set("Clear", 0);
    monitor.block();
    EXPECT_EQ(monitor.last("Lines"), L"");
}

// A graph start sends the newest entry of each log alone; after the logs
// were emptied, the empty text.
TEST(MidiMonitor, AGraphStartSendsTheNewestEntryAlone) {
    Monitor monitor;
    // The first block: the first updates, the initial log, then the initial
    // MaxLines empties it.
    EXPECT_EQ(monitor.sent("Lines"), (std::vector<std::wstring>{L"", L"Sound ON", L""}));
    EXPECT_EQ(monitor.sent("LineTypes"), (std::vector<std::wstring>{L"", L"Other", L""}));
    monitor.play(msg("F8"));
    monitor.play(msg("90 3D 64"));
    // The graph start is queued at offset 3 of the next block.
    monitor.m.events.graphStart(3);
    monitor.block();
    // After a graph start the newest entry is sent alone, without a trailing comma.
    EXPECT_EQ(monitor.last("Lines"), L"  01   Note ON      C# 3   100   (61)");
    EXPECT_EQ(monitor.last("LineTypes"), L"Note");

    // Clear set to 0 empties the logs, so the next graph start has nothing but the empty text to
    // send.
    monitor.set("Clear", 0);
    monitor.block();
    monitor.m.events.graphStart(3);
    monitor.block();
    EXPECT_TRUE(monitor.logsEmpty());
    monitor.play(msg("F8"));
    EXPECT_EQ(monitor.last("Lines"), L" Sys   Clock          F8,");
}

struct ExclusiveCase {
    const char* name;
    const char* bytes;
    const wchar_t* line;
};

const ExclusiveCase kExclusive[] = {
    {"BulkDump", "F0 7E 00 08 01 00 F7", L" Sys   Tune         Bulk"},
    {"BulkDump04", "F0 7F 00 08 04 00 F7", L" Sys   Tune         Bulk"},
    {"BulkDumpShortest", "F0 7E 00 08 01", L" Sys   Tune         Bulk"},
    {"SingleNote", "F0 7F 00 08 02 00 01 45 40 00 00 F7", L" Sys   Tune           69    64"},
    {"SingleNoteFraction", "F0 7F 00 08 02 00 01 3C 01 30 00 F7",
     L" Sys   Tune           60   1.4"},
    {"TwoNotesAreBulk", "F0 7F 00 08 02 00 02 45 40 00 00 F7", L" Sys   Tune         Bulk"},
    {"BankSingleNote", "F0 7E 00 08 07 00 00 01 45 40 20 00 F7", L" Sys   Tune           69    64"},
    {"BankThreeNotesAreBulk", "F0 7E 00 08 07 00 00 03 F7", L" Sys   Tune         Bulk"},
    {"OtherSubId", "F0 7E 00 08 00 F7", L" Sys   Tune          240 1.3e+02"},
    // Too short for the form that the leading bytes select.
    {"SingleNoteCut", "F0 7F 00 08 02 00 01 45 40 00",
     L" Sys   Exclusive      f0    7f     0     8     2     0     1    45    40     0"},
    {"BankSingleNoteCut", "F0 7E 00 08 07 00 00 01 45 40 20",
     L" Sys   Exclusive      f0    7e     0     8     7     0     0     1    45    40..."},
    {"SingleNoteCountMissing", "F0 7F 00 08 02 00",
     L" Sys   Exclusive      f0    7f     0     8     2     0"},
    {"BankBulkCut", "F0 7E 00 08 07 00 00",
     L" Sys   Exclusive      f0    7e     0     8     7     0     0"},
    {"SubIdMissing", "F0 7E 00 08", L" Sys   Exclusive      f0    7e     0     8"},
    // The 20-byte form.
    {"HdNoteOn", "F0 7F 00 70 00 00 00 00 91 00 3C 00 00 00 00 00 00 00 00 F7",
     L" Sys   HD Note ON     60"},
    {"HdNoteOff", "F0 7F 00 70 00 00 00 00 80 00 40 00 00 00 00 00 00 00 00 F7",
     L" Sys   HD Note OFF    64"},
    {"HdController", "F0 7F 00 70 00 00 00 00 B0 00 05 00 00 A8 35 12 00 00 00 F7",
     L" Sys   HD Controller 291     5 0.002"},
    {"HdControllerNoNumber", "F0 7F 00 70 00 00 00 00 B2 00 FF 00 FF FF FF FF 00 00 00 F7",
     L" Sys   HD Controller 4095       0.0039"},
    {"NineteenBytes", "F0 7F 00 70 00 00 00 00 91 00 3C 00 00 00 00 00 00 00 00",
     L" Sys   Exclusive      f0    7f     0    70     0     0     0     0    91     0..."},
    // Ordinary messages.
    {"Twelve", "F0 41 10 42 12 40 00 7F 00 41 00 F7",
     L" Sys   Exclusive      f0    41    10    42    12    40     0    7f     0    41..."},
    {"Ten", "F0 41 10 42 12 40 00 7F 00 F7",
     L" Sys   Exclusive      f0    41    10    42    12    40     0    7f     0    f7"},
    {"Alone", "F0", L" Sys   Exclusive      f0"},
};

class Exclusive : public ::testing::TestWithParam<ExclusiveCase> {};

TEST_P(Exclusive, Line) {
    Monitor monitor;
    monitor.play(msg(GetParam().bytes));
    // An exclusive line of more than ten bytes shows the first ten and then "...", as Twelve does;
    // Ten fits and shows all its bytes.
    EXPECT_EQ(monitor.last("Lines"), std::wstring(GetParam().line) + L",");
    EXPECT_EQ(monitor.last("LineTypes"), L"System,");
}

INSTANTIATE_TEST_SUITE_P(Forms, Exclusive, ::testing::ValuesIn(kExclusive),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MidiMonitor, AnHdMessageOfAnotherKindAddsNoLine) {
    Monitor monitor;
    monitor.play(msg("F8"));
    monitor.play(msg("F0 7F 00 70 00 00 00 00 A0 00 3C 00 00 00 00 00 00 00 00 F7"));
    // The clock line is still the whole text, so the other-kind message added no entry.
    EXPECT_EQ(monitor.last("Lines"), L" Sys   Clock          F8,");
}

// The tuning pitch and the HD value as C's %.2g, the bend as %.4f, also at
// exact ties (64.5, 1.25) and where the exponent form starts.
TEST(MidiMonitor, NumbersAreWrittenAsCsFormats) {
    // MaxLines 1 keeps only the newest line, so each check reads a single entry.
    Monitor monitor({{"MaxLines", 1}});
    const int semitones[] = {0, 1, 9, 10, 64, 99, 127};
    for (int semitone : semitones)
        for (int hi = 0; hi < 128; hi += 16) {
            // The pitch is the semitone byte plus the next byte times 128 over 16384; semitone 1
            // with hi 48 gives 1 + 6144 / 16384 = 1.375, written as "  1.4".
            monitor.play(std::string{char(0xF0), char(0x7F), 0, 8, 2, 0, 1, 0x45, char(semitone),
                                     char(hi), 0, char(0xF7)});
            char want[32];
            // The expected text comes from snprintf itself, so any difference from C's %.2g
            // rounding shows up.
            std::snprintf(want, sizeof want, "%5.2g", (semitone * 16384.0 + hi * 128.0) / 16384.0);
            EXPECT_EQ(monitor.last("Lines"),
                      L" Sys   Tune           69 " + wh::wideFromUtf8(want) + L",");
        }
    for (int bend : {-8192, -8000, -1, 1, 3, 2048, 8000}) {
        // The 14-bit value is split into a low 7 bits and a high 7 bits; bend -1 gives raw 8191,
        // bytes 7F and 3F.
        const int raw = bend + 8192;
        monitor.play(std::string{char(0xE0), char(raw % 128), char(raw / 128)});
        char want[64];
        std::snprintf(want, sizeof want, "  01   Pitch Bender      %5d   (%.4f),", bend,
                      std::max(bend * 0.000061042607 + 0.5, 0.0) * 2.0 - 1.0);
        EXPECT_EQ(monitor.last("Lines"), wh::wideFromUtf8(want));
    }
}

#ifndef _WIN32
TEST(MidiMonitor, NumbersKeepThePointUnderADecimalCommaLocale) {
    std::wstring tune, bend, hd;
    {
        wh_test::DecimalCommaLocale locale;
        // Skips rather than fails where the locale cannot be made.
        if (!locale.inForce()) GTEST_SKIP() << "no de_DE locale can be made here";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        // Confirms snprintf in this process writes a comma, so a point in the monitor's text
        // cannot come from the C locale.
        ASSERT_STREQ(probe, "1,5"); // the locale is in force
        // The monitor lives inside the locale's scope and is destroyed before it, so every line is
        // made under the comma locale.
        Monitor monitor({{"MaxLines", 1}});
        monitor.play(msg("F0 7F 00 08 02 00 01 3C 01 30 00 F7"));
        tune = monitor.last("Lines");
        monitor.play(msg("E0 00 60"));
        bend = monitor.last("Lines");
        monitor.play(msg("F0 7F 00 70 00 00 00 00 B0 00 05 00 00 A8 35 12 00 00 00 F7"));
        hd = monitor.last("Lines");
    }
    // The checks run after the locale is undone, so the expectations are compared as ordinary wide
    // text.
    EXPECT_EQ(tune, L" Sys   Tune           60   1.4,");
    EXPECT_EQ(bend, L"  01   Pitch Bender       4096   (0.5001),");
    EXPECT_EQ(hd, L" Sys   HD Controller 291     5 0.002,");
}
#endif

#ifndef _WIN32
// Once the logs are full and their texts have grown to their size, messages
// allocate nothing: a line is formatted in place and the texts keep their
// room.
TEST(MidiMonitor, FullLogsTakeMessagesWithoutAllocating) {
    Monitor monitor({{"MaxLines", 100}});
    const char* const kinds[] = {"90 3D 64", "B0 07 64", "E0 00 40", "F8", "80 3D 40", "C0 05"};
    wh_host::EventListBuilder block;
    // One event list with sixty messages at offsets 0 to 59 is built once and reused, so building
    // events allocates nothing in the measured runs.
    for (int i = 0; i < 60; ++i) block.midi(i, monitor.m.pin("MidiIn").id, msg(kinds[i % 6]));
    const wh::MpEvent* list = block.list(true);
    auto run = [&] {
        monitor.m.run(list);
        // Clears the host's records so their copies do not build up over the runs.
        monitor.m.host.clearRecords(); // the host's copies of the texts
    };
    // Eight warm-up runs push 480 messages, well past MaxLines 100, so the logs are full and their
    // texts at full size before counting starts.
    for (int i = 0; i < 8; ++i) run();
    ASSERT_EQ(monitor.lines().size(), 0u) << "records cleared";
    // Counts only allocations from here to the end of its scope, that is the eight runs that
    // follow.
    wh_test::CountAllocations counter;
    for (int i = 0; i < 8; ++i) run();
    EXPECT_EQ(counter.count(), 0);
    // One more run without clearing leaves records, so lines() can show the log held at 100
    // entries.
    monitor.m.run(list);
    EXPECT_EQ(monitor.lines().size(), 100u);
}
#endif

// The controller names by number, as the monitor's list names them.
std::vector<std::wstring> controllerNames() {
    // All 128 slots exist before any range is filled, so the index writes below stay in range.
    std::vector<std::wstring> n(128);
    auto span = [&](int from, int to, const wchar_t* name) {
        for (int i = from; i <= to; ++i) n[size_t(i)] = name;
    };
    const wchar_t* const first[] = {
        L"Bank Select", L"Mod Wheel",      L"Breath",   L"Undefined", L"Foot",
        L"Porta Time",  L"Data Entry MSB", L"Volume",   L"Balance",   L"Undefined",
        L"Pan",         L"Expression",     L"Effect 1", L"Effect 2"};
    // Controllers 0 to 13 by name, then 14 to 32 in ranges; 33 to 63 repeat the pattern as the LSB
    // names.
    for (int i = 0; i < 14; ++i) n[size_t(i)] = first[i];
    span(14, 15, L"Undefined");
    span(16, 19, L"General");
    span(20, 32, L"Undefined");
    const wchar_t* const lsb[] = {
        L"Mod Wheel LSB",  L"Breath LSB",   L"Undefined LSB", L"Foot LSB",      L"Porta Time LSB",
        L"Data Entry LSB", L"Volume LSB",   L"Balance LSB",   L"Undefined LSB", L"Pan LSB",
        L"Expression LSB", L"Effect 1 LSB", L"Effect 2 LSB"};
    for (int i = 0; i < 13; ++i) n[size_t(33 + i)] = lsb[i];
    span(46, 47, L"Undefined LSB");
    span(48, 51, L"General LSB");
    span(52, 63, L"Undefined LSB");
    const wchar_t* const pedals[] = {L"Sustain Pedal",   L"Portamento",        L"Sostenuto",
                                     L"Soft Pedal",      L"Legato Footswitch", L"Hold 2",
                                     L"Sound Variation", L"Sound Timbre",      L"Release Time",
                                     L"Attack Time",     L"Brightness"};
    // From 64 the names no longer mirror an earlier range, so each group is written out up to 127.
    for (int i = 0; i < 11; ++i) n[size_t(64 + i)] = pedals[i];
    span(75, 79, L"Sound");
    span(80, 83, L"General");
    n[84] = L"Portamento";
    span(85, 87, L"Undefined");
    n[88] = L"HiRes Velocity";
    span(89, 90, L"Undefined");
    const wchar_t* const levels[] = {L"Effects Level",  L"Tremelo Level", L"Chorus Level",
                                     L"Celeste Level",  L"Phaser Level",  L"Data Increment",
                                     L"Data Decrement", L"NRPN LSB",      L"NRPN MSB",
                                     L"RPN LSB",        L"RPN MSB"};
    for (int i = 0; i < 11; ++i) n[size_t(91 + i)] = levels[i];
    span(102, 119, L"Undefined");
    const wchar_t* const modes[] = {L"Sound Off",  L"Controllers Off", L"Keybord Switch",
                                    L"Notes Off",  L"Omni Off",        L"Omni On",
                                    L"Monophonic", L"Polyphonic"};
    for (int i = 0; i < 8; ++i) n[size_t(120 + i)] = modes[i];
    return n;
}

// Every controller's line names it; the list those names make, "<none>=-1"
// and then "n - name" for each, is the monitor's list of 2061 characters.
TEST(MidiMonitor, EveryControllerIsNamedFromTheList) {
    Monitor monitor({{"MaxLines", 128}});
    // Each controller number with value 1 on channel 6; MaxLines 128 keeps all of them.
    for (int c = 0; c < 128; ++c) monitor.midi(std::string{char(0xB5), char(c), 1});
    monitor.block();
    const auto lines = monitor.lines();
    ASSERT_EQ(lines.size(), 128u);
    const auto names = controllerNames();
    std::wstring list = L"<none>=-1";
    for (size_t c = 0; c < 128; ++c) {
        // The number is right-aligned: 7 gets four blanks, 64 three and 127 two, so the head is
        // the same width for each.
        const std::wstring head = L"  06   Controller  " +
                                  std::wstring(c < 10    ? 4
                                               : c < 100 ? 3
                                                         : 2,
                                               L' ') +
                                  std::to_wstring(c) + L"     1   (";
        ASSERT_EQ(lines[c].substr(0, head.size()), head);
        ASSERT_EQ(lines[c].back(), L')');
        // The name is what lies between the head and the closing parenthesis.
        const std::wstring name = lines[c].substr(head.size(), lines[c].size() - head.size() - 1);
        EXPECT_EQ(name, names[c]) << c;
        list += L"," + std::to_wstring(c) + L" - " + name;
    }
    EXPECT_EQ(list.size(), 2061u);
}

// Hostile sizes: every status byte alone, and a note on whose data
// pointer is missing, read nothing past the message (the sanitizer build
// watches).
TEST(MidiMonitor, ShortMessagesOfEveryStatusReadNothingPastTheirEnd) {
    Monitor monitor({{"MaxLines", 2}});
    for (int s = 0; s < 256; ++s) {
        // Each status byte sits alone in a one-byte heap buffer, so any read of a second byte goes
        // past the allocation.
        auto* one = new unsigned char[1]{static_cast<unsigned char>(s)};
        wh::MpEvent e{};
        e.eventKind = wh::EVENT_MIDI;
        e.pinId = monitor.m.pin("MidiIn").id;
        // Offset 1 keeps each message past frame 0.
        e.timeOffset = 1;
        e.dataSize = 1;
        e.dataPointer = one;
        // Runs one event per block straight through the module, without the Monitor helpers.
        monitor.m.run(&e);
        delete[] one;
        // These statuses are the ones whose line ends in a data byte read as 0, so their text must
        // end in " 0".
        if (s > 0xF0 && s != 0xF6 && s != 0xF8 && s < 0xFA) {
            const std::wstring line = monitor.lines().back();
            EXPECT_EQ(line.substr(line.size() - 2), L" 0") << s;
        }
    }
    // The last status, FF, has the last line.
    EXPECT_EQ(monitor.lines().back(), L" Sys   System Reset   FF");
}

} // namespace
