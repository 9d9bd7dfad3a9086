// Parts of the stand-in host used by module tests: the block runner, the
// clone iterator, the reference ledger and the description reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block_runner.h"
#include "description.h"
#include "driven_probe.h"
#include "value_print.h"

namespace {

using wh_host::AudioHost;

// Seven 32-frame blocks run first, then two more, so the module's process count and the held
// output show when the runner skips a sleeping module.
TEST(BlockRunner, SleepingModuleIsNotCalledAndItsOutputsHold) {
    fw_test::ProbeInstance pass(L"Probe Pass", 32);
    ASSERT_NE(pass.plugin, nullptr);
    wh_host::BlockRunner runner(*pass.plugin, pass.host, {0}, {1});
    ASSERT_EQ(runner.prepare(), wh::MP_OK);
    wh_host::EventListBuilder events;
    std::vector<float> out;
    // Each call fills input 0 with one constant and runs 32 frames starting at the number of
    // frames already collected (0, 32, 64 and so on). It passes the built events only when asked
    // and always clears them, so no event is delivered twice. It then appends the 32 output frames
    // to out.
    auto block = [&](float input, bool withEvents) {
        std::fill(runner.input(0), runner.input(0) + 32, input);
        runner.runBlock(static_cast<wh::int64>(out.size()), 32,
                        withEvents ? events.list() : nullptr);
        events.clear();
        out.insert(out.end(), runner.output(0), runner.output(0) + 32);
    };
    // A constant input: the output stops streaming at once, so the module
    // runs one host block more (all of the first) and then asks for sleep.
    events.streaming(0, 0, false).graphStart(0);
    // The first block carries a not-streaming event at offset 0 plus the graph start, so the
    // module processes this one block and then asks to sleep.
    block(0.5f, true);
    for (int i = 0; i < 6; ++i) block(0.9f, false);
    // Seven blocks ran but process was called once, so the six 0.9 blocks were skipped.
    EXPECT_EQ(runner.processCalls(), 1);
    EXPECT_EQ(runner.blocksAsleep(), 6);
    // All 224 frames still read 0.5: while the module sleeps, the runner repeats its last output
    // rather than passing through the new 0.9 input.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.5f) << "frame " << i;

    // An event wakes it; the frames in front of the event run too.
    events.streaming(8, 0, true);
    // The streaming event sits at offset 8, yet the test checks all 32 frames of this block,
    // including frames 0 to 7 ahead of the event.
    block(0.25f, true);
    EXPECT_EQ(runner.processCalls(), 2);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(out[out.size() - 32 + i], 0.25f) << "frame " << i;
    // This block has no events, but process is still called because the output is marked streaming
    // again.
    block(0.125f, false);
    EXPECT_EQ(runner.processCalls(), 3);
    EXPECT_EQ(out.back(), 0.125f);
}

// The host puts each pin message at the block start plus the offset given in its first argument.
TEST(AudioHost, RecordsFramesFromTheStartOfTheRun) {
    wh_host::RefLedger ledger;
    AudioHost host(ledger, 16, 8000.0f);
    // With the block start at 48, offsets 3 and 5 are recorded as frames 51 and 53.
    host.setBlockStart(48);
    const float v = 1.5f;
    EXPECT_EQ(host.sendPinValue(3, 7, 4, &v), wh::MP_OK);
    EXPECT_EQ(host.sendPinStreaming(5, 2, 9), wh::MP_OK);
    // A negative offset and a null data pointer both return MP_FAIL and add no record, so only two
    // records remain.
    EXPECT_EQ(host.sendPinValue(0, 1, -1, &v), wh::MP_FAIL);
    EXPECT_EQ(host.sendPinValue(0, 1, 4, nullptr), wh::MP_FAIL);
    ASSERT_EQ(host.records().size(), 2u);
    EXPECT_EQ(host.records()[0].frame, 51);
    // The recorded bytes are the four raw bytes of the float as passed in.
    EXPECT_EQ(host.bytes(host.records()[0]), std::string(reinterpret_cast<const char*>(&v), 4));
    EXPECT_EQ(host.records()[1].frame, 53);
    EXPECT_EQ(host.records()[1].streaming, 1);
    wh::int32 frames = 0;
    float rate = 0;
    EXPECT_EQ(host.readBlockSize(&frames), wh::MP_OK);
    EXPECT_EQ(host.readSampleRate(&rate), wh::MP_OK);
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(rate, 8000.0f);
    // A null out-pointer makes the read fail instead of being written through.
    EXPECT_EQ(host.readBlockSize(nullptr), wh::MP_FAIL);
}

// The clone iterator is opened through the host, and the scope ends before the ledger check so
// that the host's destructor runs first.
TEST(AudioHost, CloneIteratorHandsOutTheVoicesWithoutReferences) {
    wh_host::RefLedger ledger;
    {
        AudioHost host(ledger, 16, 8000.0f);
        fw_test::ProbeInstance a(L"Probe Pass"), b(L"Probe Pass");
        host.addClone(a.unknown);
        host.addClone(b.unknown);
        wh::IMpUnknown* it = nullptr;
        ASSERT_EQ(host.openCloneIterator(&it), wh::MP_OK);
        void* p = nullptr;
        ASSERT_EQ(it->queryInterface(wh::MP_IID_CLONE_ITERATOR, &p), wh::MP_OK);
        auto* clones = static_cast<wh::IMpCloneIterator*>(p);
        // The list is walked twice to show that firstClone rewinds the iterator to the start.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(clones->firstClone(), wh::MP_OK);
            std::vector<wh::IMpUnknown*> seen;
            wh::IMpUnknown* clone = nullptr;
            while (clones->nextClone(&clone) == wh::MP_OK) seen.push_back(clone);
            // When the list is exhausted, nextClone returns something other than MP_OK and sets
            // its out-pointer to null.
            EXPECT_EQ(clone, nullptr);
            // The clones come back in the order addClone received them, as the same pointers.
            EXPECT_EQ(seen, (std::vector<wh::IMpUnknown*>{a.unknown, b.unknown}));
        }
        // The two interface pointers, it and clones, are counted as two references held by the
        // iterator until both are released below.
        EXPECT_EQ(ledger.heldBy("clone iterator"), 2);
        clones->release();
        it->release();
    }
    // Balance can only be checked after the host has been destroyed, since the ledger also tracks
    // the host's own reference.
    EXPECT_TRUE(ledger.balanced()) << ledger.report();
}

TEST(RefLedger, CatchesLeaksAndOverReleases) {
    wh_host::RefLedger ledger;
    AudioHost host(ledger, 16, 8000.0f);
    EXPECT_TRUE(ledger.balanced());
    // An extra addRef leaves one reference unreleased, and the report names it by owner.
    host.addRef();
    EXPECT_FALSE(ledger.balanced());
    EXPECT_NE(ledger.report().find("audio host: 1 reference(s) not released"), std::string::npos);
    // Releasing the extra reference returns 1, the count of the host's own reference.
    EXPECT_EQ(host.release(), 1);
    EXPECT_TRUE(ledger.balanced());
    // A second release still returns 1 but is logged as an over-release, so the ledger becomes
    // unbalanced again.
    EXPECT_EQ(host.release(), 1) << "the host's own reference stays";
    EXPECT_FALSE(ledger.balanced());
    EXPECT_NE(ledger.report().find("audio host: released 1 time(s) more"), std::string::npos);
}

// Events are added out of order and linked by time offset. At equal offsets they keep the order in
// which they were added: the text value at 2 was added before the graph start at 2 and comes
// first.
TEST(EventListBuilder, LinksInTimeOrderAndCarriesLongDataByPointer) {
    wh_host::EventListBuilder b;
    b.intValue(9, 1, 5).textValue(2, 3, L"long text").graphStart(2).midi(0, 4, "\x90\x01");
    const wh::MpEvent* e = b.list();
    std::vector<std::pair<wh::int32, wh::int32>> order;
    for (; e; e = e->next) order.push_back({e->timeOffset, e->eventKind});
    EXPECT_EQ(order, (std::vector<std::pair<wh::int32, wh::int32>>{
                         {0, 103}, {2, 100}, {2, 104}, {9, 100}}));
    // The head of the list is the MIDI event at offset 0, so the next event is the text value at
    // offset 2.
    const wh::MpEvent* text = b.list()->next;
    ASSERT_NE(text->dataPointer, nullptr);
    // The size is exactly nine wide characters with no terminator counted.
    EXPECT_EQ(text->dataSize, static_cast<wh::int32>(9 * sizeof(wchar_t)));
    EXPECT_EQ(std::memcmp(text->dataPointer, L"long text", 9 * sizeof(wchar_t)), 0);
    EXPECT_EQ(b.list()->dataPointer, nullptr) << "two MIDI bytes travel inline";
    b.clear();
    // After clear, the list is empty and list() returns null.
    EXPECT_EQ(b.list(), nullptr);
}

// ---- Descriptions

TEST(Description, IdsFollowThePreviousAndDefaultsBecomePinBytes) {
    // The second module shares id "A" and is told apart only by subtype 2. The first module has no
    // subtype and defaults to 0.
    const auto d = wh_host::parseDescription(R"({ "modules": [
        { "id": "A", "pins": [
            { "name": "x", "type": "float", "direction": "in", "default": 0.5 },
            { "id": 7, "name": "m", "type": "int", "direction": "in", "default": 3,
              "choices": "a=0,b" },
            { "name": "y", "type": "bool", "direction": "out", "default": true },
            { "name": "t", "type": "text", "direction": "in", "default": "h\u00e9" },
            { "name": "z", "type": "blob", "direction": "in", "default": "0aff" },
            { "name": "q", "type": "audio", "direction": "in" } ] },
        { "id": "A", "subtype": 2 } ] })",
                                             "test");
    ASSERT_EQ(d.modules.size(), 2u);
    const wh_host::ModuleDescription& a = d.modules[0];
    EXPECT_EQ(a.subType, 0);
    ASSERT_EQ(a.pins.size(), 6u);
    std::vector<wh::int32> ids;
    for (const auto& p : a.pins) ids.push_back(p.id);
    // A pin without an id takes the previous pin's id plus one, and the first such pin takes 0.
    // After the explicit 7, the ids run 8, 9, 10, 11.
    EXPECT_EQ(ids, (std::vector<wh::int32>{0, 7, 8, 9, 10, 11}));
    const float half = 0.5f;
    const wh::int32 three = 3;
    EXPECT_EQ(a.pins[0].defaultBytes, std::string(reinterpret_cast<const char*>(&half), 4));
    EXPECT_EQ(a.pins[1].defaultBytes, std::string(reinterpret_cast<const char*>(&three), 4));
    EXPECT_EQ(a.pins[1].choices, "a=0,b");
    // A bool default is stored as a single byte with value 1.
    EXPECT_EQ(a.pins[2].defaultBytes, std::string(1, '\1'));
    EXPECT_TRUE(a.pins[2].output);
    // A text default is stored as wide-character bytes, not as the UTF-8 from the file.
    EXPECT_EQ(a.pins[3].defaultBytes, fw_test::wideBytes(L"h\u00e9"));
    // A blob default is hex text decoded two digits per byte, so "0aff" becomes two bytes.
    EXPECT_EQ(a.pins[4].defaultBytes, "\x0a\xff");
    // An audio pin without a default gets four zero bytes.
    EXPECT_EQ(a.pins[5].defaultBytes, std::string(4, '\0'));
    EXPECT_EQ(d.modules[1].subType, 2);
    // find matches on both id and subtype and returns null when nothing matches.
    EXPECT_EQ(d.find("A", 2), &d.modules[1]);
    EXPECT_EQ(d.find("B", 0), nullptr);
}

// Each malformed description must throw HostError with the module exit code, and the message must
// name the file and contain the listed reason.
TEST(Description, HostileFilesAreRefusedWithAReason) {
    const struct {
        const char* name;
        const char* text;
        const char* reason;
    } cases[] = {
        {"empty", "", "not valid JSON"},
        {"truncated", R"({ "modules": [ { "id": "A")", "not valid JSON"},
        {"not an object", "[1, 2]", "no \"modules\" list"},
        {"modules not a list", R"({ "modules": 3 })", "no \"modules\" list"},
        {"module without id", R"({ "modules": [ {} ] })", "module 1 has no text id"},
        {"numeric id", R"({ "modules": [ { "id": 5 } ] })", "module 1 has no text id"},
        {"bad subtype", R"({ "modules": [ { "id": "A", "subtype": 7 } ] })", "subtype"},
        {"twice", R"({ "modules": [ { "id": "A" }, { "id": "A", "subtype": 0 } ] })",
         "described twice"},
        {"pins not a list", R"({ "modules": [ { "id": "A", "pins": {} } ] })", "not a list"},
        {"unknown type",
         R"({ "modules": [ { "id": "A", "pins": [ { "name": "p", "type": "double", "direction": "in" } ] } ] })",
         "unknown type \"double\""},
        {"bad direction",
         R"({ "modules": [ { "id": "A", "pins": [ { "name": "p", "type": "int", "direction": "up" } ] } ] })",
         "direction"},
        {"no name",
         R"({ "modules": [ { "id": "A", "pins": [ { "type": "int", "direction": "in" } ] } ] })",
         "has no name"},
        {"taken id",
         R"({ "modules": [ { "id": "A", "pins": [ { "id": 1, "name": "p", "type": "int", "direction": "in" },
             { "id": 1, "name": "q", "type": "int", "direction": "in" } ] } ] })",
         "id 1 is taken"},
        {"negative id",
         R"({ "modules": [ { "id": "A", "pins": [ { "id": -1, "name": "p", "type": "int", "direction": "in" } ] } ] })",
         "out of range"},
        {"huge id",
         R"({ "modules": [ { "id": "A", "pins": [ { "id": 2147483648, "name": "p", "type": "int", "direction": "in" } ] } ] })",
         "out of range"},
        {"text default for float",
         R"({ "modules": [ { "id": "A", "pins": [ { "name": "p", "type": "float", "direction": "in", "default": "1" } ] } ] })",
         "default is no float value"},
        {"fraction for int",
         R"({ "modules": [ { "id": "A", "pins": [ { "name": "p", "type": "int", "direction": "in", "default": 1.5 } ] } ] })",
         "default is no int value"},
        {"int out of range",
         R"({ "modules": [ { "id": "A", "pins": [ { "name": "p", "type": "int", "direction": "in", "default": 1e12 } ] } ] })",
         "default is no int value"},
        {"odd blob digits",
         R"({ "modules": [ { "id": "A", "pins": [ { "name": "p", "type": "blob", "direction": "in", "default": "abc" } ] } ] })",
         "default is no blob value"},
    };
    for (const auto& c : cases) {
        try {
            wh_host::parseDescription(c.text, "hostile.json");
            // Returning normally counts as a failure for that case, since every entry here must be
            // refused.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const wh_host::HostError& e) {
            EXPECT_EQ(e.exitCode(), wh_host::EXIT_MODULE) << c.name;
            EXPECT_NE(std::string(e.what()).find("hostile.json"), std::string::npos) << c.name;
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

// encodePinValue returns nullopt for text that does not fit the type, and otherwise returns the
// raw pin bytes.
TEST(Description, CommandLineValuesByType) {
    using wh_host::PinType;
    const float quarter = 0.25f;
    const wh::int32 minus = -12;
    const struct {
        PinType type;
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {PinType::Float, "0.25", std::string(reinterpret_cast<const char*>(&quarter), 4)},
        {PinType::Audio, "0.25", std::string(reinterpret_cast<const char*>(&quarter), 4)},
        {PinType::Float, "", std::nullopt},
        {PinType::Float, "0.25x", std::nullopt},
        {PinType::Int, "-12", std::string(reinterpret_cast<const char*>(&minus), 4)},
        {PinType::Int, "2147483648", std::nullopt},
        {PinType::Int, "1.0", std::nullopt},
        {PinType::Bool, "true", std::string(1, '\1')},
        {PinType::Bool, "0", std::string(1, '\0')},
        {PinType::Bool, "yes", std::nullopt},
        {PinType::Text, "", std::string()},
        {PinType::Blob, "00FFa0", std::string("\x00\xff\xa0", 3)},
        {PinType::Blob, "0g", std::nullopt},
        {PinType::Midi, "90", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wh_host::encodePinValue(c.type, c.text), c.bytes)
            << wh_host::pinTypeName(c.type) << " " << c.text;
}

TEST(Description, ValuesReadBackAsText) {
    using wh_host::PinType;
    // Each float text formats back to exactly the same string, including nan and -inf.
    for (const char* text : {"0.1", "-3.5", "1e-08", "nan", "-inf"}) {
        const auto bytes = wh_host::encodePinValue(PinType::Float, text);
        ASSERT_TRUE(bytes) << text;
        EXPECT_EQ(wh_host::formatPinValue(PinType::Float, *bytes), text);
    }
    for (const char* text : {"0", "-2147483648", "77"})
        EXPECT_EQ(
            wh_host::formatPinValue(PinType::Int, *wh_host::encodePinValue(PinType::Int, text)),
            text);
    // Any nonzero bool byte prints as true, not only 1.
    EXPECT_EQ(wh_host::formatPinValue(PinType::Bool, std::string(1, '\2')), "true");
    // Wide text bytes are printed as UTF-8.
    EXPECT_EQ(wh_host::formatPinValue(PinType::Text, fw_test::wideBytes(L"\u00e9t\u00e9")),
              "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(wh_host::formatPinValue(PinType::Blob, std::string("\x01\xab", 2)), "01ab");
    // Data shorter than a float is padded with zero bytes before it is read as a float.
    EXPECT_EQ(wh_host::formatPinValue(PinType::Float, "\x01"), "1e-45") << "short data is padded";
}

// The text and JSON forms of a value agree, -0 included, and the JSON form
// reads back as the same bytes (the audio half's values reach a GUI pin of
// another type that way).
TEST(ValuePrint, FloatsPrintAlikeInBothFormsAndReadBack) {
    using wh_host::PinType;
    // nan and -inf are quoted strings in the JSON form because JSON has no number for them. Finite
    // values, -0 included, appear as bare numbers.
    const std::pair<const char*, const char*> cases[] = {{"-0", "-0"},       {"0", "0"},
                                                         {"-1.5", "-1.5"},   {"1e-08", "1e-08"},
                                                         {"nan", "\"nan\""}, {"-inf", "\"-inf\""}};
    for (const auto& [text, json] : cases) {
        const std::string bytes = *wh_host::encodePinValue(PinType::Float, text);
        EXPECT_EQ(wh_host::printedValue(PinType::Float, bytes), text);
        EXPECT_EQ(wh_host::jsonValueText(PinType::Float, bytes), json) << text;
        const auto back =
            wh_host::pinBytesFromJson(PinType::Float, wh_host::jsonValue(PinType::Float, bytes));
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(wh_host::printedValue(PinType::Float, *back), text);
    }
}

} // namespace
