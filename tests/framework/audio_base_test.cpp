// The audio module base through the boundary: the event walk, handlers and
// onSetPins, graph start, block functions, streaming flags and sleep.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driven_probe.h"

using fw_test::DrivenProbe;
using fw_test::hexOfValue;
using Lines = std::vector<std::string>;
using namespace probe;

namespace {

// The log probe after a first block that carried only the graph start.
class LogProbe : public ::testing::Test {
protected:
    LogProbe() : d(L"Probe Log", {LOG_AUDIO_IN, LOG_AUDIO_OUT}) {}
    // ASSERT in SetUp stops the test when the module could not be made, so test bodies can use
    // d.probe.plugin freely.
    void SetUp() override {
        ASSERT_NE(d.probe.plugin, nullptr);
        d.events.graphStart(0);
        d.block();
    }
    DrivenProbe d;
};

// The expected order: graphStart, then the audio output's streaming state and flag, then one value
// for each output pin 8 to 12 in rising id order. Each carries its default: zero float, zero int,
// false bool as 00, empty text and empty blob. The block function comes last, over all 64 frames.
TEST(GraphStart, EveryOutputSendsItsFirstUpdateInIdOrder) {
    DrivenProbe d(L"Probe Log", {LOG_AUDIO_IN, LOG_AUDIO_OUT});
    d.events.graphStart(0);
    EXPECT_EQ(d.block(), (Lines{"graphStart", "streaming 1", "flag 1 1",
                                "value 8 " + hexOfValue(0.0f), "value 9 " + hexOfValue(0),
                                "value 10 00", "value 11 ", "value 12 ", "block 0 64"}));
}

// The time-0 values set before the graph start run their handlers ahead of graphStart. onSetPins
// comes after the outputs' first updates, so the float output is sent first as 0 and then again as
// 0.25.
TEST(GraphStart, WithInitialValuesTheHandlersAndOnSetPinsFollow) {
    DrivenProbe d(L"Probe Log", {LOG_AUDIO_IN, LOG_AUDIO_OUT});
    d.events.floatValue(0, LOG_FLOAT_IN, 0.25f).streaming(0, LOG_AUDIO_IN, false).graphStart(0);
    const Lines lines = d.block();
    const Lines expected = {
        "handler 2 u=1 f=0.25 i=0",
        "handler 0 u=1 f=0.25 i=0",
        "graphStart",
        "streaming 1",
        "flag 1 1",
        "value 8 " + hexOfValue(0.0f),
        "value 9 " + hexOfValue(0),
        "value 10 00",
        "value 11 ",
        "value 12 ",
        "onSetPins in=0/1 f=0.25/1 i=0/0 b=0/0 t=/0 tbytes=0 blob=/0",
        "value 8 " + hexOfValue(0.25f),
        "block 0 64",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(LogProbe, BlockWithoutEventsRunsOnceOverAllFrames) {
    // Without events the block function is called once from offset 0: over 64 frames by default,
    // or over the 17 frames asked for.
    EXPECT_EQ(d.block(), Lines{"block 0 64"});
    EXPECT_EQ(d.block(17), Lines{"block 0 17"});
}

TEST_F(LogProbe, ValuesOfOneTimeStampAreAllStoredBeforeAnyHandlerRuns) {
    // Both values at frame 10 are stored before handler 2 runs, so it already sees i=42. A single
    // onSetPins then reports both as updated. The block splits into 0..10 and 10 plus the 54
    // frames left.
    d.events.floatValue(10, LOG_FLOAT_IN, 1.5f).intValue(10, LOG_INT_IN, 42);
    const Lines expected = {
        "block 0 10",
        "handler 2 u=1 f=1.5 i=42",
        "handler 3 u=1 f=1.5 i=42",
        "onSetPins in=0/1 f=1.5/1 i=42/1 b=0/0 t=/0 tbytes=0 blob=/0",
        "value 8 " + hexOfValue(1.5f),
        "value 9 " + hexOfValue(42),
        "block 10 54",
    };
    EXPECT_EQ(d.block(), expected);
}

TEST_F(LogProbe, UpdatedFlagsHoldOnlyForTheirOwnTimeStamp) {
    // At frame 5 only the int is flagged. At frame 20 the int reads i=1/0: its value is kept but
    // its flag is cleared. The pieces are 5, 15 (20-5) and 44 (64-20) frames.
    d.events.intValue(5, LOG_INT_IN, 1).floatValue(20, LOG_FLOAT_IN, 2.0f);
    const Lines lines = d.block();
    const Lines expected = {
        "block 0 5",
        "handler 3 u=1 f=0 i=1",
        "onSetPins in=0/1 f=0/0 i=1/1 b=0/0 t=/0 tbytes=0 blob=/0",
        "value 9 " + hexOfValue(1),
        "block 5 15",
        "handler 2 u=1 f=2 i=1",
        "onSetPins in=0/1 f=2/1 i=1/0 b=0/0 t=/0 tbytes=0 blob=/0",
        "value 8 " + hexOfValue(2.0f),
        "block 20 44",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(LogProbe, AudioInputIsUpdatedUntilItsFirstStreamingEventHasBeenApplied) {
    // Before the streaming event, every onSetPins reports the audio input as updated (in=0/1
    // elsewhere). At frame 8 it reads in=1/1, and from frame 30 it reads in=1/0.
    d.events.streaming(8, LOG_AUDIO_IN, true).intValue(30, LOG_INT_IN, 4);
    const Lines lines = d.block();
    const Lines expected = {
        "block 0 8",
        "streaming 1",
        "handler 0 u=1 f=0 i=0",
        "onSetPins in=1/1 f=0/0 i=0/0 b=0/0 t=/0 tbytes=0 blob=/0",
        "block 8 22",
        "handler 3 u=1 f=0 i=4",
        "onSetPins in=1/0 f=0/0 i=4/1 b=0/0 t=/0 tbytes=0 blob=/0",
        "value 9 " + hexOfValue(4),
        "block 30 34",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(LogProbe, MidiAloneRunsItsHandlerButNotOnSetPins) {
    // The MIDI event at 12 splits the block and runs the MIDI handler, which echoes the three
    // bytes to pin 13. No onSetPins line appears.
    d.events.midi(12, LOG_MIDI_IN, std::string("\x90\x3c\x40", 3));
    EXPECT_EQ(d.block(), (Lines{"block 0 12", "midi 7 903c40", "value 13 903c40", "block 12 52"}));
}

TEST_F(LogProbe, GraphStartAloneDoesNotCallOnSetPins) {
    // Only the first two lines are fixed: the split at 3 and graphStart. After that, it is enough
    // that no onSetPins line appears anywhere.
    d.events.graphStart(3);
    const Lines lines = d.block();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "block 0 3");
    EXPECT_EQ(lines[1], "graphStart");
    for (const std::string& l : lines) EXPECT_EQ(l.find("onSetPins"), std::string::npos) << l;
}

struct WalkCase {
    const char* name;
    std::vector<wh::int32> offsets; // of int value events, in list order
    wh::int32 frames;
    Lines blocks; // the block calls, in order
    // How many handler lines the block is expected to produce.
    size_t handlers;
};

// The traced rules. An event at 63 splits the block into 63 and 1 frames. An event at 64 or beyond
// is not applied in this block. Negative offsets are applied at frame 0 without a split. With 20
// then 10, both are applied at 20. Zero frames still applies an event at 0 but calls no block
// function. Negative frames call nothing.
TEST_F(LogProbe, EventTimesNeverTakeTheBlockFunctionPastTheBlock) {
    const WalkCase cases[] = {
        {"at frame 0", {0}, 64, {"block 0 64"}, 1},
        {"at the last frame", {63}, 64, {"block 0 63", "block 63 1"}, 1},
        {"at the end", {64}, 64, {"block 0 64"}, 0},
        {"beyond the end", {1000}, 64, {"block 0 64"}, 0},
        {"far beyond", {std::numeric_limits<wh::int32>::max()}, 64, {"block 0 64"}, 0},
        {"negative", {-5}, 64, {"block 0 64"}, 1},
        {"most negative", {std::numeric_limits<wh::int32>::min()}, 64, {"block 0 64"}, 1},
        {"out of order", {20, 10}, 64, {"block 0 20", "block 20 44"}, 2},
        {"one inside one beyond", {30, 90}, 64, {"block 0 30", "block 30 34"}, 1},
        {"no frames", {0}, 0, {}, 1},
        {"negative frames", {5}, -8, {}, 0},
    };
    for (const WalkCase& c : cases) {
        wh::int32 value = 100;
        for (wh::int32 offset : c.offsets) {
            wh::MpEvent e{};
            e.timeOffset = offset;
            e.eventKind = wh::EVENT_PIN_SET;
            e.pinId = LOG_INT_IN;
            e.dataSize = 4;
            // Each event in a case carries its own value, counting up from 100.
            e.inlineData = value++;
            d.events.raw(e);
        }
        Lines blocks;
        size_t handlers = 0;
        for (const std::string& l : d.block(c.frames, true)) {
            // rfind with position 0 is a starts-with test: it only matches at the front of the
            // line.
            if (l.rfind("block", 0) == 0) blocks.push_back(l);
            if (l.rfind("handler", 0) == 0) ++handlers;
        }
        EXPECT_EQ(blocks, c.blocks) << c.name;
        EXPECT_EQ(handlers, c.handlers) << c.name;
    }
}

// Reads "key=value" fields of the probe's onSetPins report.
std::string field(const std::string& line, const std::string& key) {
    // The leading space and the trailing '=' keep key "i" from matching inside " in=". For
    // example, field("onSetPins in=0/1 f=2/1", "f") finds " f=", skips its 3 characters and
    // returns "2/1". When no space follows, substr takes the rest of the line.
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "?";
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// Returns the first onSetPins line, or an empty string, on which field then answers "?".
std::string onSetPinsOf(const Lines& lines) {
    for (const std::string& l : lines)
        if (l.rfind("onSetPins", 0) == 0) return l;
    return "";
}

struct RawCase {
    const char* name;
    wh::int32 pin;
    std::string bytes;    // the event's data
    bool inlineOnly;      // carry it inline even when longer than 4 bytes
    wh::int32 dataSize;   // as the event states it
    const char* key;      // the field of the report
    std::string expected; // its value, and "/1" for updated
};

std::string asBytes(const std::wstring& w) { return fw_test::wideBytes(w); }
template <class T>
std::string asBytes(T v) {
    // Copies the object representation byte for byte. Wide strings use the overload above instead.
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// The cases share one fixture in sequence, so values carry over: "int negative size" expects the
// -7 left by the case before it, still flagged as updated. A float stated as 8 bytes still reads
// its 4 inline bytes. The text sizes assume 4-byte wide characters: 14 bytes keep only the 3 whole
// characters, and a lone 0xD800 becomes the UTF-8 replacement character.
TEST_F(LogProbe, RawValuesOfEveryPinType) {
    const RawCase cases[] = {
        {"float", LOG_FLOAT_IN, asBytes(-2.5f), false, 4, "f", "-2.5/1"},
        {"float stated 8 inline", LOG_FLOAT_IN, asBytes(0.75f), true, 8, "f", "0.75/1"},
        {"int", LOG_INT_IN, asBytes(-7), false, 4, "i", "-7/1"},
        {"int negative size", LOG_INT_IN, asBytes(99), false, -4, "i", "-7/1"},
        {"bool 4 bytes holding 2", LOG_BOOL_IN, asBytes(2), false, 4, "b", "1/1"},
        {"bool 1 byte holding 0", LOG_BOOL_IN, std::string(1, '\0'), false, 1, "b", "0/1"},
        {"bool 1 byte holding 0x7f", LOG_BOOL_IN, std::string(1, '\x7f'), false, 1, "b", "1/1"},
        {"bool 4 bytes holding 0x100", LOG_BOOL_IN, asBytes(0x100), false, 4, "b", "1/1"},
        {"bool 2 bytes", LOG_BOOL_IN, std::string("\0\1", 2), false, 2, "b", "0/1"},
        {"bool no bytes keeps", LOG_BOOL_IN, "", false, 0, "b", "0/1"},
        {"text of 12 bytes", LOG_TEXT_IN, asBytes(std::wstring(L"xyz")), false, 12, "t", "xyz/1"},
        {"text of 14 bytes", LOG_TEXT_IN, asBytes(std::wstring(L"uvw")) + "??", false, 14, "t",
         "uvw/1"},
        {"text larger than inline", LOG_TEXT_IN, asBytes(std::wstring(L"q")), true, 100, "t",
         "q/1"},
        {"text not UTF-32", LOG_TEXT_IN, asBytes(std::wstring(1, wchar_t(0xD800))), false, 4, "t",
         "\xEF\xBF\xBD/1"},
        {"text negative size", LOG_TEXT_IN, "", false, -12, "t", "/1"},
        {"blob", LOG_BLOB_IN, std::string("\x01\x02\x03\x04\x05", 5), false, 5, "blob",
         "0102030405/1"},
        {"blob inline", LOG_BLOB_IN, std::string("\x0a\x0b\x0c", 3), true, 3, "blob", "0a0b0c/1"},
        {"blob larger than inline", LOG_BLOB_IN, std::string("\x0a\x0b\x0c\x0d", 4), true, 10,
         "blob", "0a0b0c0d/1"},
        {"blob negative size", LOG_BLOB_IN, "", false, -5, "blob", "/1"},
    };
    for (const RawCase& c : cases) {
        wh::MpEvent e{};
        e.timeOffset = 0;
        e.eventKind = wh::EVENT_PIN_SET;
        e.pinId = c.pin;
        e.dataSize = c.dataSize;
        // Data of up to 4 bytes, or data marked inline-only, goes into inlineData, with at most 4
        // bytes copied. Longer data is passed to raw as a separate pointer and length.
        if (c.inlineOnly || c.bytes.size() <= 4) {
            std::memcpy(&e.inlineData, c.bytes.data(), std::min<size_t>(c.bytes.size(), 4));
            d.events.raw(e);
        } else {
            d.events.raw(e, c.bytes.data(), c.bytes.size());
        }
        const std::string line = onSetPinsOf(d.block());
        EXPECT_EQ(field(line, c.key), c.expected) << c.name << ": " << line;
    }
}

TEST_F(LogProbe, TextRawSizeIsCharactersTimesTheirWidth) {
    // With "abc", tbytes is 3 * sizeof(wchar_t): 12 where wchar_t has 4 bytes, 6 where it has 2.
    d.events.textValue(0, LOG_TEXT_IN, L"abc");
    EXPECT_EQ(field(onSetPinsOf(d.block()), "tbytes"), std::to_string(3 * sizeof(wchar_t)));
}

TEST_F(LogProbe, BoolOutputSendsOnlyZeroOrOne) {
    // The byte 0x55 on the bool input comes back on bool output 10 as 01.
    d.events.value(0, LOG_BOOL_IN, std::string(1, '\x55'));
    const Lines lines = d.block();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "value 10 01"), lines.end());
}

// The inline data always holds 90 11 22 33. A stated size of 1000 is cut to those 4 bytes, a
// negative size to none, and 2 to the first two. Each event sits at offset 0, so its midi line is
// lines[0].
TEST_F(LogProbe, MidiDataIsBoundedByWhatTheEventHolds) {
    const struct {
        const char* name;
        wh::int32 dataSize;
        const char* expected;
    } cases[] = {
        {"stated larger than inline", 1000, "midi 7 90112233"},
        {"negative", -3, "midi 7 "},
        {"two bytes", 2, "midi 7 9011"},
    };
    for (const auto& c : cases) {
        wh::MpEvent e{};
        e.eventKind = wh::EVENT_MIDI;
        e.pinId = LOG_MIDI_IN;
        e.dataSize = c.dataSize;
        const unsigned char bytes[4] = {0x90, 0x11, 0x22, 0x33};
        std::memcpy(&e.inlineData, bytes, 4);
        d.events.raw(e);
        const Lines lines = d.block();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.expected) << c.name;
    }
}

struct ChangeCase {
    const char* name;
    wh::int32 inPin, outPin;
    std::string first, second;
};

TEST_F(LogProbe, OutputsSendOnlyWhenTheAssignedValueChanges) {
    const ChangeCase cases[] = {
        {"float", LOG_FLOAT_IN, LOG_FLOAT_OUT, asBytes(0.5f), asBytes(0.625f)},
        {"int", LOG_INT_IN, LOG_INT_OUT, asBytes(5), asBytes(6)},
        {"bool", LOG_BOOL_IN, LOG_BOOL_OUT, std::string(1, '\1'), std::string(1, '\0')},
        {"text", LOG_TEXT_IN, LOG_TEXT_OUT, asBytes(std::wstring(L"ab")),
         asBytes(std::wstring(L"ac"))},
        {"text length", LOG_TEXT_IN, LOG_TEXT_OUT, asBytes(std::wstring(L"abc")),
         asBytes(std::wstring(L"ab"))},
        {"blob", LOG_BLOB_IN, LOG_BLOB_OUT, "\x01\x02\x03\x04\x05\x06", "\x01\x02\x03\x04\x05\x07"},
    };
    for (const ChangeCase& c : cases) {
        // Lines for the output pin start with "value <pin> ". The lambda keeps what follows that
        // prefix.
        const std::string sent = "value " + std::to_string(c.outPin) + " ";
        auto sends = [&](const Lines& lines) {
            Lines out;
            for (const std::string& l : lines)
                if (l.rfind(sent, 0) == 0) out.push_back(l.substr(sent.size()));
            return out;
        };
        // The first value is set twice. The repeat must send nothing, and the second value must be
        // sent exactly once. "text length" checks that a shorter prefix counts as a change, and
        // "blob" that a change in only the last byte counts.
        d.events.value(0, c.inPin, c.first);
        d.block();
        d.events.value(0, c.inPin, c.first);
        EXPECT_EQ(sends(d.block()), Lines{}) << c.name << ": an equal value is not sent again";
        d.events.value(0, c.inPin, c.second);
        EXPECT_EQ(sends(d.block()), Lines{fw_test::hexOf(c.second)}) << c.name;
    }
}

TEST_F(LogProbe, NegativeZeroEqualsTheZeroAnOutputHolds) {
    // The float output holds 0 from the graph start. Since -0.0 compares equal to 0, no line for
    // pin 8 may appear.
    d.events.floatValue(0, LOG_FLOAT_IN, -0.0f);
    const Lines lines = d.block();
    for (const std::string& l : lines) EXPECT_NE(l.rfind("value 8", 0), 0u) << l;
}

TEST_F(LogProbe, NaNIsSentOnEveryAssignment) {
    // A NaN never compares equal, so each of the three assignments sends it exactly once.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 3; ++i) {
        d.events.floatValue(0, LOG_FLOAT_IN, nan);
        const Lines lines = d.block();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "value 8 " + hexOfValue(nan)), 1) << i;
    }
    // A NaN held in the input is assigned again whenever onSetPins runs.
    d.events.intValue(0, LOG_INT_IN, 9);
    const Lines lines = d.block();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "value 8 " + hexOfValue(nan)), 1);
}

TEST_F(LogProbe, ExceptionsStayInsideProcess) {
    // The throw at frame 4 makes process answer MP_FAIL. The next block runs whole and answers
    // MP_OK.
    d.events.intValue(4, LOG_COMMAND, CMD_THROW);
    d.block();
    EXPECT_EQ(d.result, wh::MP_FAIL);
    EXPECT_EQ(d.block(), Lines{"block 0 64"}) << "the module goes on";
    EXPECT_EQ(d.result, wh::MP_OK);
}

TEST_F(LogProbe, EventsForUnknownPinsAndKindsAreIgnored) {
    // Pins 77 and -1 and event kind 99 reach no handler, yet the block still splits into 3 and 61
    // frames.
    d.events.intValue(3, 77, 1).intValue(3, -1, 1);
    wh::MpEvent odd{};
    odd.timeOffset = 3;
    odd.eventKind = 99;
    odd.pinId = LOG_INT_IN;
    d.events.raw(odd);
    // Unknown pins still count as pin values for the time stamp.
    const Lines lines = d.block();
    EXPECT_EQ(lines.front(), "block 0 3");
    EXPECT_EQ(lines.back(), "block 3 61");
    for (const std::string& l : lines) EXPECT_EQ(l.find("handler"), std::string::npos) << l;
}

// ---- Sleep

TEST_F(LogProbe, StoppedOutputRunsOneHostBlockThenSleepsOnce) {
    // The stop at 16 clears the output flag. The next call runs the 16 frames that complete one
    // 64-frame host block after the stop (48 + 16), then reports sleep.
    d.events.intValue(16, LOG_COMMAND, CMD_OUT_STOP);
    EXPECT_EQ(d.block(),
              (Lines{"block 0 16", "command 5", "streaming 0", "flag 1 0",
                     "onSetPins in=0/1 f=0/0 i=0/0 b=0/0 t=/0 tbytes=0 blob=/0", "block 16 48"}));
    EXPECT_EQ(d.block(), (Lines{"block 0 16", "sleep"}));
    // Called again without an event, it asks again at once.
    EXPECT_EQ(d.block(), (Lines{"sleep"}));
}

TEST_F(LogProbe, EventInTheCountdownIsAppliedBeforeTheModuleSleeps) {
    // The countdown ends at frame 16 of this block, but the walk runs on to the event at 40
    // (16..40 is 24 frames) and applies it. It then sleeps without running frames 40..64.
    d.events.intValue(16, LOG_COMMAND, CMD_OUT_STOP);
    d.block();
    d.events.intValue(40, LOG_INT_IN, 3);
    const Lines lines = d.block();
    const Lines expected = {
        "block 0 16",
        "block 16 24",
        "handler 3 u=1 f=0 i=3",
        "onSetPins in=0/1 f=0/0 i=3/1 b=0/0 t=/0 tbytes=0 blob=/0",
        "value 9 " + hexOfValue(3),
        "sleep",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(LogProbe, SetSubProcessDuringPreSleepDoesNotWakeTheModule) {
    d.events.intValue(16, LOG_COMMAND, CMD_OUT_STOP);
    d.block();
    // The command reports first. The switched block function then runs the 16 frames left of the
    // countdown, and the module still sleeps, so the switch leaves the countdown as it was.
    d.events.intValue(0, LOG_COMMAND, CMD_ALT_BLOCK);
    const Lines lines = d.block();
    EXPECT_EQ(lines.front(), "command 3");
    EXPECT_EQ(lines[lines.size() - 2], "alt 0 16");
    EXPECT_EQ(lines.back(), "sleep");
}

TEST_F(LogProbe, SetSleepFalseHandsOverToTheTargetAtTheNextCall) {
    d.events.intValue(16, LOG_COMMAND, CMD_OUT_STOP);
    d.block();
    // The wake at 8 comes inside the countdown. The block runs 0..8 and 8..64, and the blocks
    // after it run whole.
    d.events.intValue(8, LOG_COMMAND, CMD_WAKE);
    const Lines lines = d.block();
    EXPECT_EQ(lines.front(), "block 0 8");
    EXPECT_EQ(lines.back(), "block 8 56");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.block(), Lines{"block 0 64"});
}

TEST_F(LogProbe, SetSleepTrueSleepsAfterTheCountdown) {
    // The first block runs to the end after frame 9. The next one runs 9 frames and then sleeps.
    d.events.intValue(8, LOG_COMMAND, CMD_RESET_SLEEP);
    d.events.intValue(9, LOG_COMMAND, CMD_SLEEP);
    const Lines lines = d.block();
    EXPECT_EQ(lines.back(), "block 9 55");
    EXPECT_EQ(d.block(), (Lines{"block 0 9", "sleep"})) << "64 frames after the reset";
}

TEST_F(LogProbe, SetSleepTrueWithoutCountdownSleepsAtOnce) {
    // Without a countdown, frames up to 8 run and sleep follows at once.
    d.events.intValue(8, LOG_COMMAND, CMD_SLEEP);
    const Lines lines = d.block();
    EXPECT_EQ(lines.front(), "block 0 8");
    EXPECT_EQ(lines.back(), "sleep");
}

TEST_F(LogProbe, InputThatStartsStreamingWakesASleepingModule) {
    // The stop at frame 0 uses up the countdown in this block, so the next call only reports
    // sleep.
    d.events.intValue(0, LOG_COMMAND, CMD_OUT_STOP);
    d.block();
    EXPECT_EQ(d.block(), Lines{"sleep"});
    d.events.streaming(0, LOG_AUDIO_IN, true);
    const Lines lines = d.block();
    EXPECT_EQ(lines.front(), "streaming 1");
    EXPECT_EQ(lines.back(), "block 0 64");
    EXPECT_EQ(d.block(), Lines{"block 0 64"});
    // Its countdown ran out before: the input's stop gives it one frame.
    d.events.streaming(10, LOG_AUDIO_IN, false);
    EXPECT_EQ(d.block(), (Lines{"block 0 10", "streaming 0", "handler 0 u=1 f=0 i=0",
                                "onSetPins in=0/1 f=0/0 i=0/0 b=0/0 t=/0 tbytes=0 blob=/0",
                                "block 10 1", "sleep"}));
}

TEST_F(LogProbe, OutputStoppedWhileTheInputStreamsKeepsTheModuleAwake) {
    // The input streams first, so the output's stop leaves the module awake.
    d.events.streaming(0, LOG_AUDIO_IN, true);
    d.block();
    d.events.intValue(0, LOG_COMMAND, CMD_OUT_STOP);
    EXPECT_EQ(d.block(),
              (Lines{"command 5", "streaming 0", "flag 1 0",
                     "onSetPins in=1/0 f=0/0 i=0/0 b=0/0 t=/0 tbytes=0 blob=/0", "block 0 64"}));
    EXPECT_EQ(d.block(), Lines{"block 0 64"});
    // The input stops: the countdown the output's stop loaded runs first.
    d.events.streaming(10, LOG_AUDIO_IN, false);
    // The input stops at 10: the rest of the block (54 frames) and 10 more frames in the next one
    // make 64 frames before sleep.
    EXPECT_EQ(d.block().back(), "block 10 54");
    EXPECT_EQ(d.block(), (Lines{"block 0 10", "sleep"}));
}

// ---- The base whose block functions take a buffer offset

class OffsetProbe : public ::testing::Test {
protected:
    // In this probe, pin 2 carries both the values and the commands. Its onSetPins lines report
    // the buffer offset.
    OffsetProbe() : d(L"Probe Offset", {0, 1}) {}
    void SetUp() override {
        ASSERT_NE(d.probe.plugin, nullptr);
        d.events.graphStart(0);
        d.block();
    }
    DrivenProbe d;
};

TEST_F(OffsetProbe, WalkPassesTheBufferOffset) {
    EXPECT_EQ(d.block(), Lines{"block 0 64"});
    // Two events at 16 give a single onSetPins at 16, and the one at 40 gives another. Each block
    // call carries its start offset and frame count.
    d.events.intValue(16, 2, 0).intValue(16, 2, 0).intValue(40, 2, 0);
    EXPECT_EQ(d.block(),
              (Lines{"block 0 16", "onSetPins 16", "block 16 24", "onSetPins 40", "block 40 24"}));
}

TEST_F(OffsetProbe, StoppedOutputSleepsAfterOneHostBlock) {
    d.events.intValue(16, 2, CMD_OUT_STOP);
    EXPECT_EQ(d.block(), (Lines{"block 0 16", "flag 1 0", "onSetPins 16", "block 16 48"}));
    EXPECT_EQ(d.block(), (Lines{"block 0 16", "sleep"}));
    // While asleep, an event at 8 still runs frames 0..8 and its onSetPins, and then the module
    // sleeps again.
    d.events.intValue(8, 2, CMD_ALT_BLOCK);
    EXPECT_EQ(d.block(), (Lines{"block 0 8", "onSetPins 8", "sleep"}))
        << "the frames in front of an event run; asleep right after it";
}

TEST_F(OffsetProbe, EventInTheCountdownComesFirst) {
    d.events.intValue(16, 2, CMD_OUT_STOP);
    d.block();
    // The wake at 40 comes after the countdown ended at 16. Frames 16..40 run, the event is
    // applied, frames 40..64 run, and the next block runs whole.
    d.events.intValue(40, 2, CMD_WAKE);
    EXPECT_EQ(d.block(), (Lines{"block 0 16", "block 16 24", "onSetPins 40", "block 40 24"}));
    EXPECT_EQ(d.block(), Lines{"block 0 64"});
}

TEST_F(OffsetProbe, TakenPinIdKeepsItsFirstPin) {
    // A value on pin 1 produces no "shadow" line. setBuffer then accepts id 1 and refuses id 3.
    d.events.floatValue(5, 1, 1.0f);
    const Lines lines = d.block();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "shadow"), 0);
    float buffer[64] = {};
    EXPECT_EQ(d.probe.plugin->setBuffer(1, buffer), wh::MP_OK);
    EXPECT_EQ(d.probe.plugin->setBuffer(3, buffer), wh::MP_FAIL);
}

} // namespace
