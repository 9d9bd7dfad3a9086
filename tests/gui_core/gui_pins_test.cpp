// GUI pins through the module boundary: ids and dispatch, the host's setPin
// against the module's own assignment, text conversion and voices.
#include <cmath>
#include <cstring>

#include "probe_fixture.h"

using namespace gui_core_test;
using namespace gui_probe;
using wh_host::GuiHost;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Each test gets a fresh host and a Pins probe module built on that host's unknown interface.
// SetUp stops the test if the module could not be created.
struct PinsProbeTest : ::testing::Test {
    wh_host::Ref<GuiHost> host = GuiHost::create();
    std::unique_ptr<wh_host::GuiModule> probe = createProbe(ids::Pins, host->unknown());

    void SetUp() override { ASSERT_TRUE(probe); }

    // Goes straight to the module's setPin on voice 0 with raw bytes and the host-stated size,
    // bypassing the typed setters.
    std::int32_t setRaw(std::int32_t pin, const void* data, std::int32_t size) {
        return probe->second()->setPin(pin, 0, size, data);
    }
    // The stored value of a target pin, as the module transmits it.
    Bytes stored(std::int32_t pin) {
        // Clearing before the echo makes the last transmission on the pin the echo itself.
        // Clearing after leaves the caller an empty log.
        host->transmissions.clear();
        probe->setBool(pins::Echo, true);
        auto t = lastOn(*host, pin);
        EXPECT_TRUE(t) << "no echo of pin " << pin;
        host->transmissions.clear();
        return t ? t->bytes : Bytes{};
    }
};

// Automatic ids follow the largest id so far; a taken id keeps its first pin.
TEST_F(PinsProbeTest, PinIdsAndDispatch) {
    // setPin and notifyPin both return 0 for a registered id and -1 for anything else. That covers
    // gaps between registered ids, such as 2 or 21, ids past the last one, such as 35 and 99, and
    // -1.
    const struct {
        std::int32_t pinId;
        bool registered;
    } cases[] = {{0, true},  {1, true},  {2, false},  {9, false},  {10, true},  {11, true},
                 {12, true}, {13, true}, {20, true},  {21, false}, {29, false}, {30, true},
                 {31, true}, {34, true}, {35, false}, {99, false}, {-1, false}};
    for (const auto& c : cases) {
        // A 4-byte zero is given to every pin, whatever its type.
        const std::int32_t value = 0;
        const std::int32_t expected = c.registered ? 0 : -1;
        EXPECT_EQ(setRaw(c.pinId, &value, 4), expected) << "setPin " << c.pinId;
        EXPECT_EQ(probe->notifyPin(c.pinId), expected) << "notifyPin " << c.pinId;
    }
}

// Setting BoolTarget must reach the first pin registered with that id. Shadowed's handler
// transmits nothing, and the echo reads 1.
TEST_F(PinsProbeTest, TakenIdKeepsTheFirstPin) {
    ASSERT_EQ(probe->setBool(pins::BoolTarget, true), 0);
    EXPECT_TRUE(on(*host, pins::Shadowed).empty()) << "the later pin's handler ran";
    EXPECT_EQ(stored(pins::BoolTarget), Bytes{1});
}

// The host's setPin stores the value and transmits nothing back; a pin
// without a handler runs none on notifyPin.
TEST_F(PinsProbeTest, HostSetStoresWithoutTransmitting) {
    // The typed setters all return 0 and leave the log empty; the values only appear once stored()
    // asks for the echo.
    const std::int32_t i = 77;
    const float f = 2.5f;
    const std::wstring text = L"set by host";
    EXPECT_EQ(probe->setInt(pins::IntTarget, i), 0);
    EXPECT_EQ(probe->setFloat(pins::FloatTarget, f), 0);
    EXPECT_EQ(probe->setText(pins::TextTarget, text), 0);
    EXPECT_EQ(probe->setBlob(pins::BlobTarget, {9, 8, 7}), 0);
    EXPECT_TRUE(host->transmissions.empty());
    EXPECT_EQ(stored(pins::IntTarget), bytesOf(i));
    EXPECT_EQ(stored(pins::FloatTarget), bytesOf(f));
    EXPECT_EQ(stored(pins::TextTarget), bytesOf(text));
    EXPECT_EQ(stored(pins::BlobTarget), (Bytes{9, 8, 7}));
}

// How each type reads a host value of a given size, hostile sizes included.
struct HostValueCase {
    const char* name;
    std::int32_t pin;
    Bytes before; // set first (when not empty)
    Bytes given;
    std::int32_t size; // the size the host states
    // When set, nullptr is passed with the stated size instead of given's bytes.
    bool nullData;
    Bytes expected;
};

// An int takes at most 4 bytes, and fewer overwrite only the low ones: {9,9,9,9} then {1,2} at
// size 2 gives {1,2,9,9}. Negative sizes or null data leave ints and bools untouched, but they
// empty text and blobs. A bool is stored as one byte that is 1 if any given byte is nonzero, so
// {0,0,0,1} is true. NaN bits are kept exactly.
const HostValueCase hostValueCases[] = {
    {"int 4 bytes", pins::IntTarget, {}, {1, 2, 3, 4}, 4, false, {1, 2, 3, 4}},
    {"int 2 bytes overwrite the low bytes",
     pins::IntTarget,
     {9, 9, 9, 9},
     {1, 2},
     2,
     false,
     {1, 2, 9, 9}},
    {"int 6 bytes take 4", pins::IntTarget, {}, {1, 2, 3, 4, 5, 6}, 6, false, {1, 2, 3, 4}},
    {"int negative size reads nothing",
     pins::IntTarget,
     {5, 0, 0, 0},
     {1, 2, 3, 4},
     -4,
     false,
     {5, 0, 0, 0}},
    {"int null data reads nothing", pins::IntTarget, {5, 0, 0, 0}, {}, 4, true, {5, 0, 0, 0}},
    {"float NaN bits kept",
     pins::FloatTarget,
     {},
     {0x01, 0x00, 0xC0, 0x7F},
     4,
     false,
     {0x01, 0x00, 0xC0, 0x7F}},
    {"bool 4 bytes of 2 is true", pins::BoolTarget, {}, {2, 0, 0, 0}, 4, false, {1}},
    {"bool 4 bytes high byte only is true", pins::BoolTarget, {}, {0, 0, 0, 1}, 4, false, {1}},
    {"bool 4 bytes of 0 is false", pins::BoolTarget, {1}, {0, 0, 0, 0}, 4, false, {0}},
    {"bool 1 byte of 7 is true", pins::BoolTarget, {}, {7}, 1, false, {1}},
    {"bool size 0 reads nothing", pins::BoolTarget, {1}, {0}, 0, false, {1}},
    {"bool null data reads nothing", pins::BoolTarget, {1}, {}, 1, true, {1}},
    {"bool 2 bytes take the first", pins::BoolTarget, {}, {1, 0}, 2, false, {1}},
    {"text size 0 is empty", pins::TextTarget, bytesOf(std::wstring(L"ab")), {}, 0, false, {}},
    {"text negative size is empty",
     pins::TextTarget,
     bytesOf(std::wstring(L"ab")),
     bytesOf(std::wstring(L"cd")),
     -8,
     false,
     {}},
    {"text partial character dropped",
     pins::TextTarget,
     {},
     [] {
         // Drops the last byte of "xy". With a 4-byte wchar_t this leaves 7 bytes, one whole 'x'
         // plus 3 stray bytes, and only the 'x' is kept.
         Bytes b = bytesOf(std::wstring(L"xy"));
         b.pop_back();
         return b;
     }(),
     static_cast<std::int32_t>(2 * sizeof(wchar_t) - 1),
     false,
     bytesOf(std::wstring(L"x"))},
    {"blob bytes", pins::BlobTarget, {}, {0, 255, 0, 7}, 4, false, {0, 255, 0, 7}},
    {"blob size 0 empties it", pins::BlobTarget, {1, 2}, {}, 0, false, {}},
    {"blob null data empties it", pins::BlobTarget, {1, 2}, {}, 5, true, {}},
};

// Lets gtest print the case name in failures instead of dumping the struct's bytes.
void PrintTo(const HostValueCase& c, std::ostream* os) { *os << c.name; }

class HostValueTest : public PinsProbeTest, public ::testing::WithParamInterface<HostValueCase> {};

TEST_P(HostValueTest, StoredAsTheTypeReadsIt) {
    const HostValueCase& c = GetParam();
    // The before-write happens only when the case has one, so cases without it start from the
    // module's initial value.
    if (!c.before.empty()) {
        ASSERT_EQ(setRaw(c.pin, c.before.data(), static_cast<std::int32_t>(c.before.size())), 0);
    }
    EXPECT_EQ(setRaw(c.pin, c.nullData ? nullptr : c.given.data(), c.size), 0);
    EXPECT_EQ(stored(c.pin), c.expected);
}

// gtest parameter names must be alphanumeric or underscore, so "int 4 bytes" becomes
// "int_4_bytes".
INSTANTIATE_TEST_SUITE_P(Types, HostValueTest, ::testing::ValuesIn(hostValueCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// setPin2 runs the handler only when set reports a change: values compared
// bit for bit (so -0 differs from +0 and equal NaN bits do not).
TEST(GuiPinChange, HostComparisonIsBitwise) {
    // Pins 0 to 4 of the Change probe are int, float, bool, text and blob. The module transmits
    // the changed pin's id on pins::Changed. "bool 4 bytes always change" gives bytesOf(1) twice
    // and still expects a change.
    const struct {
        const char* name;
        std::int32_t pin;
        Bytes first, second;
        bool secondChanges;
        std::int32_t secondSize = -1; // the host's size when it is not the bytes'
    } cases[] = {
        {"int equal", 0, bytesOf(5), bytesOf(5), false},
        {"int differs", 0, bytesOf(5), bytesOf(6), true},
        {"float +0 then -0", 1, bytesOf(0.0f), bytesOf(-0.0f), true},
        {"float same NaN bits", 1, bytesOf(std::uint32_t{0x7FC00000}),
         bytesOf(std::uint32_t{0x7FC00000}), false},
        {"float other NaN bits", 1, bytesOf(std::uint32_t{0x7FC00000}),
         bytesOf(std::uint32_t{0x7FC00001}), true},
        {"bool same byte", 2, {1}, {1}, false},
        {"bool 4 bytes always change", 2, bytesOf(1), bytesOf(1), true},
        {"bool size 0 reads nothing", 2, {1}, {0}, false, 0},
        {"text equal", 3, bytesOf(std::wstring(L"ab")), bytesOf(std::wstring(L"ab")), false},
        {"text differs", 3, bytesOf(std::wstring(L"ab")), bytesOf(std::wstring(L"ac")), true},
        {"text empty again", 3, {}, {}, false},
        {"blob equal", 4, {1, 2, 3}, {1, 2, 3}, false},
        {"blob longer", 4, {1, 2, 3}, {1, 2, 3, 0}, true},
    };
    for (const auto& c : cases) {
        // A new host and module per case, so no value from an earlier case is held when the first
        // write happens.
        auto host = GuiHost::create();
        auto probe = createProbe(ids::Change, host->unknown());
        ASSERT_TRUE(probe);
        auto* ui = probe->second();
        // The first write sets the held value. The clear after it keeps any change report from
        // that write out of the count.
        ui->setPin(c.pin, 0, static_cast<std::int32_t>(c.first.size()), c.first.data());
        host->transmissions.clear();
        const auto size =
            c.secondSize >= 0 ? c.secondSize : static_cast<std::int32_t>(c.second.size());
        ui->setPin(c.pin, 0, size, c.second.data());
        // At most one report is expected, and it must name the pin that was written.
        const auto changed = on(*host, pins::Changed);
        EXPECT_EQ(changed.size(), c.secondChanges ? 1u : 0u) << c.name;
        if (!changed.empty()) {
            EXPECT_EQ(changed[0].asInt(), c.pin) << c.name;
        }
    }
}

// The module's own assignment transmits only a different value, compared as
// the type compares (ordered for floats: -0 equals +0, NaN always differs).
TEST_F(PinsProbeTest, AssignmentTransmitsOnlyChanges) {
    // A quiet NaN from nanf; the table uses it both as the held and as the assigned value.
    const float nan = std::nanf("");
    const struct {
        const char* name;
        std::int32_t target, source;
        Bytes held, assigned;
        bool transmits;
    } cases[] = {
        {"int same", pins::IntTarget, pins::IntSource, bytesOf(5), bytesOf(5), false},
        {"int other", pins::IntTarget, pins::IntSource, bytesOf(5), bytesOf(6), true},
        {"float -0 onto +0", pins::FloatTarget, pins::FloatSource, bytesOf(0.0f), bytesOf(-0.0f),
         false},
        {"float NaN onto NaN", pins::FloatTarget, pins::FloatSource, bytesOf(nan), bytesOf(nan),
         true},
        {"float NaN onto 1", pins::FloatTarget, pins::FloatSource, bytesOf(1.0f), bytesOf(nan),
         true},
        {"float 1 onto NaN", pins::FloatTarget, pins::FloatSource, bytesOf(nan), bytesOf(1.0f),
         true},
        {"bool same", pins::BoolTarget, pins::BoolSource, {1}, {1}, false},
        {"bool other", pins::BoolTarget, pins::BoolSource, {0}, {1}, true},
        {"text same", pins::TextTarget, pins::TextSource, bytesOf(std::wstring(L"a")),
         bytesOf(std::wstring(L"a")), false},
        {"text other", pins::TextTarget, pins::TextSource, bytesOf(std::wstring(L"a")),
         bytesOf(std::wstring(L"ab")), true},
        {"blob same", pins::BlobTarget, pins::BlobSource, {4, 5}, {4, 5}, false},
        {"blob other", pins::BlobTarget, pins::BlobSource, {4, 5}, {4, 6}, true},
    };
    // The target and source are written raw, then notifyPin on the source makes the module assign
    // the source to the target. Only that assignment can transmit after the clear, and when it
    // does, it sends the assigned bytes on the target at voice 0.
    for (const auto& c : cases) {
        ASSERT_EQ(setRaw(c.target, c.held.data(), static_cast<std::int32_t>(c.held.size())), 0);
        ASSERT_EQ(setRaw(c.source, c.assigned.data(), static_cast<std::int32_t>(c.assigned.size())),
                  0);
        host->transmissions.clear();
        ASSERT_EQ(probe->notifyPin(c.source), 0);
        ASSERT_EQ(host->transmissions.size(), c.transmits ? 1u : 0u) << c.name;
        if (c.transmits) {
            const auto& t = host->transmissions[0];
            EXPECT_EQ(t.pinId, c.target) << c.name;
            EXPECT_EQ(t.voice, 0) << c.name;
            EXPECT_EQ(t.bytes, c.assigned) << c.name;
        }
    }
}

// UTF-8 bytes on Utf8Source reach TextTarget as wide text, with each invalid piece replaced by
// U+FFFD. The truncated "\xE2\x82" gives one replacement, while each byte of the overlong
// "\xC0\xAF" gives its own.
TEST_F(PinsProbeTest, Utf8AssignmentReplacesInvalidInput) {
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"abc", L"abc"},
        {"\xC3\xA9", L"\u00E9"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\xE2\x82", L"\uFFFD"}, // truncated sequence
        {"a\xFF"
         "b",
         L"a\uFFFDb"},                 // a byte that never starts one
        {"\xC0\xAF", L"\uFFFD\uFFFD"}, // overlong form
    };
    // Going through setBlob keeps the bytes exactly, including invalid ones.
    for (const auto& c : cases) {
        probe->setBlob(pins::Utf8Source, bytesOf(c.utf8));
        EXPECT_EQ(stored(pins::TextTarget), bytesOf(c.wide)) << c.utf8;
    }
}

// Wide text on TextToUtf8 comes out as UTF-8 on Utf8Out. A lone surrogate becomes the three-byte
// encoding of U+FFFD.
TEST_F(PinsProbeTest, WideTextReadsAsUtf8) {
    const struct {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"abc", "abc"},
        {L"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"}, // lone surrogate
        {L"", ""},
    };
    for (const auto& c : cases) {
        probe->setText(pins::TextToUtf8, c.wide + L"x"); // a change, then the case itself
        // The clear discards the output of the "x" step, so the next transmission is this case's
        // own. It also guarantees that the empty-string case is still a change.
        host->transmissions.clear();
        probe->setText(pins::TextToUtf8, c.wide);
        const auto t = lastOn(*host, pins::Utf8Out);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->bytes, bytesOf(c.utf8));
    }
}

// Each voice is set and then notified with the same index, and the module reports that voice on
// LastVoice. In the order 0, 7, 3, each step after the first differs from the value before it.
TEST_F(PinsProbeTest, IndexedHandlerReceivesTheVoice) {
    const std::int32_t value = 1;
    for (const std::int32_t voice : {0, 7, 3}) {
        ASSERT_EQ(probe->second()->setPin(pins::VoiceProbe, voice, 4, &value), 0);
        ASSERT_EQ(probe->second()->notifyPin(pins::VoiceProbe, voice), 0);
        const auto t = lastOn(*host, pins::LastVoice);
        if (voice == 0) {
            EXPECT_FALSE(t) << "voice 0 equals the initial value: nothing to transmit";
        } else {
            ASSERT_TRUE(t);
            EXPECT_EQ(t->asInt(), voice);
        }
    }
}

} // namespace
