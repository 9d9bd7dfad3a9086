// The list joiners through the module file: joins on item values, splits of
// a notified list, the re-send one tick later, hostile item pins, and
// numbers that keep the C locale's form under any process locale.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "decimal_comma_locale.h"
#include "tevra_gui.h"
#include "platform_timers.h"

namespace {

using namespace tevra_test;
using wh_host::PlatformTimers;

// An item value as the module reads and sends it: text, or a float in its
// C-locale fixed form so that NaN compares.
using Item = std::wstring;

bool isFloatModule(const std::wstring& id) { return id == L"Tevra-Animations to List"; }

// Formats with "%.4f" and widens each char, so 0.5 gives "0.5000" and any NaN gives "nan". Because
// snprintf follows the process locale, the results match the module only while the C locale is in
// force.
std::wstring fixedC(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
    return std::wstring(text, text + std::strlen(text));
}

// Wraps a GuiFixture for one module id and fixes floatItems once, in the constructor; setItem and
// items both branch on it, so the two always agree on how item values are written and read.
struct Joiner : GuiFixture {
    explicit Joiner(const std::wstring& id) : GuiFixture(id), floatItems(isFloatModule(id)) {}

    // Sets item pin `pin` from its text form (a float module reads it with strtod
    // in the C locale, which is in force in these tests unless one says otherwise).
    int32 setItem(int32 pin, const std::wstring& value) {
        if (floatItems) {
            // With no end pointer, text that does not parse becomes 0; the float goes to the pin
            // as its 4 bytes.
            const float f = std::strtof(wh::utf8FromWide(value).c_str(), nullptr);
            return module->setPin(pin, &f, 4);
        }
        // The size is in bytes, with no terminator: the wide string's length times
        // sizeof(wchar_t).
        return module->setPin(pin, value.data(),
                              static_cast<int32>(value.size() * sizeof(wchar_t)));
    }
    // Pin 0 is the list. An ASSERT in a void helper returns only from this helper, not from the
    // calling test.
    void setList(const std::wstring& list) { ASSERT_EQ(module->setText(0, list), 0); }
    // What was sent on the item pins, in order, as text.
    std::vector<std::pair<int32, Item>> items() const {
        std::vector<std::pair<int32, Item>> sent;
        // Transmissions on pin 0 are the list and are left out. Floats become fixedC text, because
        // NaN never equals itself as a float but "nan" does as text.
        for (const auto& t : host->transmissions)
            if (t.pinId != 0)
                sent.push_back({t.pinId, floatItems ? fixedC(t.asFloat()) : t.asText()});
        return sent;
    }

    bool floatItems; // the items are floats, not texts
};

// Every test shares the PlatformTimers singleton. TearDown fails if an interval is still
// registered, so each test must let its re-sends fire with clock.advance or destroy the module.
struct JoinerTest : ::testing::Test {
    PlatformTimers& clock = PlatformTimers::instance();
    void TearDown() override {
        EXPECT_TRUE(clock.runningIntervals().empty()) << "a re-send outlived its module";
    }
};

// Setting an item answers -1, yet the list on pin 0 is joined all the same. The list reaches the
// highest item set, with the gaps empty for texts and 0.0000 for floats: pin 4 alone gives ", , ,
// x".
TEST_F(JoinerTest, ItemValuesJoin) {
    const struct {
        const wchar_t* id;
        std::vector<std::pair<int32, std::wstring>> items; // pin, value in order
        std::wstring list;
    } cases[] = {
        {L"Tevra-Texts to List", {{1, L"a"}, {2, L"b"}, {3, L"c"}}, L"a, b, c"},
        {L"Tevra-List of Lists", {{1, L"a"}, {2, L"b"}, {3, L"c"}}, L"a; b; c"},
        {L"Tevra-Texts to List", {{4, L"x"}}, L", , , x"},
        {L"Tevra-Texts to List", {{2, L"b"}, {1, L"a, z"}}, L"a, z, b"},
        {L"Tevra-Animations to List",
         {{1, L"0.5"}, {2, L"-1.25"}, {3, L"12"}},
         L"0.5000, -1.2500, 12.0000"},
        {L"Tevra-Animations to List", {{3, L"2"}}, L"0.0000, 0.0000, 2.0000"},
        {L"Tevra-Animations to List",
         {{1, L"nan"}, {2, L"inf"}, {3, L"-inf"}, {4, L"-nan"}},
         L"nan, inf, -inf, nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wh::utf8FromWide(c.id) + " -> " + wh::utf8FromWide(c.list));
        Joiner j(c.id);
        for (const auto& [pin, value] : c.items) EXPECT_EQ(j.setItem(pin, value), -1);
        const auto lists = j.texts(0);
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists.back(), c.list);
        EXPECT_TRUE(j.items().empty()) << "a join sends no item";
        // Checked inside the loop, because each Joiner ends within its own iteration.
        EXPECT_TRUE(clock.runningIntervals().empty()) << "only a split re-sends";
    }
}

// The module's text for each float must match snprintf's, whatever the digits are: -0 as
// "-0.0000", 1e-40 as "0.0000", 3e38 with all its digits.
TEST_F(JoinerTest, FloatsWriteAsTheCLibraryDoes) {
    const float values[] = {0.0f,  -0.0f, 1.0f / 3,       2.5e-5f, 9.99995f, -123456.789f,
                            1e10f, 3e38f, -3.4028235e38f, 1e-40f,  0.00015f};
    for (const float v : values) {
        SCOPED_TRACE(v);
        Joiner j(L"Tevra-Animations to List");
        j.module->setPin(1, &v, 4);
        EXPECT_EQ(j.texts(0).back(), fixedC(v));
    }
}

// Setting pins 1 to c.items first gives the split exactly that many items to fill. A shorter list
// repeats its last entry ("a" into 4 gives a, a, a, a), a longer one drops the rest, and 0 items
// send nothing.
TEST_F(JoinerTest, ListsSplitIntoTheItemsThereAre) {
    const struct {
        const wchar_t* id;
        int32 items;
        std::wstring list;
        std::vector<Item> sent; // item 1, 2, ...
        std::wstring joined;
    } cases[] = {
        {L"Tevra-Texts to List", 2, L"a,b,c", {L"a", L"b"}, L"a, b"},
        {L"Tevra-Texts to List", 3, L"a,b", {L"a", L"b", L"b"}, L"a, b, b"},
        {L"Tevra-Texts to List", 4, L"a", {L"a", L"a", L"a", L"a"}, L"a, a, a, a"},
        {L"Tevra-Texts to List", 2, L"a, b", {L"a", L" b"}, L"a,  b"},
        {L"Tevra-Texts to List", 3, L"a,b,", {L"a", L"b", L""}, L"a, b, "},
        {L"Tevra-Texts to List", 2, L"a,b,", {L"a", L"b"}, L"a, b"},
        {L"Tevra-Texts to List", 2, L",x", {L"", L"x"}, L", x"},
        {L"Tevra-Texts to List", 2, L"a;b", {L"a;b", L"a;b"}, L"a;b, a;b"},
        {L"Tevra-Texts to List", 0, L"a,b", {}, L""},
        {L"Tevra-List of Lists", 2, L"a,b;c", {L"a,b", L"c"}, L"a,b; c"},
        {L"Tevra-Animations to List",
         3,
         L"0.5,abc,2",
         {L"0.5000", L"0.0000", L"2.0000"},
         L"0.5000, 0.0000, 2.0000"},
        {L"Tevra-Animations to List", 2, L"0.5,", {L"0.5000", L"0.0000"}, L"0.5000, 0.0000"},
        {L"Tevra-Animations to List", 1, L" 7e1", {L"70.0000"}, L"70.0000"},
        {L"Tevra-Animations to List", 2, L",3", {L"0.0000", L"3.0000"}, L"0.0000, 3.0000"},
        {L"Tevra-Animations to List", 0, L"1,2", {}, L""},
        // Prefixes as wcstod reads them in the C locale.
        {L"Tevra-Animations to List",
         8,
         L"\t\n+3,--3,1.5x,0x1p3,0xg,.5e,-.25e+1,1e",
         {L"3.0000", L"0.0000", L"1.5000", L"8.0000", L"0.0000", L"0.5000", L"-2.5000", L"1.0000"},
         L"3.0000, 0.0000, 1.5000, 8.0000, 0.0000, 0.5000, -2.5000, 1.0000"},
        // NaN and the infinities; beyond the float range, an infinity of the sign.
        {L"Tevra-Animations to List",
         9,
         L"nan,-INF,Infinity,nan(0x1),1e39,-1e39,1e400,-1e-400,3.4028235e38",
         {L"nan", L"-inf", L"inf", L"nan", L"inf", L"-inf", L"inf", L"-0.0000",
          fixedC(std::numeric_limits<float>::max())},
         L"nan, -inf, inf, nan, inf, -inf, inf, -0.0000, " +
             fixedC(std::numeric_limits<float>::max())},
        {L"Tevra-Animations to List",
         3,
         L"1" + std::wstring(400, L'0') + L",0." + std::wstring(400, L'0') + L"1,-0x1p99999",
         {L"inf", L"0.0000", L"-inf"},
         L"inf, 0.0000, -inf"},
        {L"Tevra-Animations to List",
         2,
         L"\u0663,\u00a05",
         {L"0.0000", L"0.0000"},
         L"0.0000, 0.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wh::utf8FromWide(c.id) + ": " + wh::utf8FromWide(c.list));
        Joiner j(c.id);
        for (int32 k = 1; k <= c.items; ++k) j.setItem(k, j.floatItems ? L"9" : L"old");
        // Drops the sends of the set-up, so only the split's sends are compared.
        j.clear();
        j.setList(c.list);
        std::vector<std::pair<int32, Item>> expected;
        for (size_t k = 0; k < c.sent.size(); ++k)
            expected.push_back({static_cast<int32>(k) + 1, c.sent[k]});
        EXPECT_EQ(j.items(), expected) << "every item is sent, changed or not";
        // The list is sent when the join changed it, and once more on the next tick.
        std::vector<std::wstring> lists = j.texts(0);
        // A list goes out straight away only when rejoining it changes its text: "a,b,c" into 2
        // items becomes "a, b", which differs, so "a, b" is sent.
        EXPECT_EQ(lists, c.list == c.joined ? std::vector<std::wstring>{}
                                            : std::vector<std::wstring>{c.joined});
        // A split leaves exactly one running interval, which runningIntervals reports as 1.
        EXPECT_EQ(clock.runningIntervals(), std::vector<int32>{1});
        j.clear();
        // One tick fires the re-send: the joined list once, and no items.
        clock.advance(1);
        EXPECT_EQ(j.texts(0), std::vector<std::wstring>{c.joined});
        EXPECT_TRUE(j.items().empty());
        // Five more ticks add nothing, so the re-send fires once and ends.
        clock.advance(5);
        EXPECT_EQ(j.texts(0).size(), 1u) << "one re-send per split";
    }
}

TEST_F(JoinerTest, ReSendAfterSplits) {
    Joiner j(L"Tevra-Texts to List");
    j.setItem(1, L"a");
    j.setList(L"b");
    // The second split before the tick adds no second interval, and the tick sends the latest list
    // alone.
    j.setList(L"c"); // registered once
    j.clear();
    clock.advance(1);
    EXPECT_EQ(j.texts(0), std::vector<std::wstring>{L"c"});

    // A module destroyed before its tick leaves the timer.
    j.setList(L"d");
    // Destroying the module must unregister its pending re-send. Advancing afterwards shows the
    // timer calls nothing on the destroyed module.
    j.module.reset();
    EXPECT_TRUE(clock.runningIntervals().empty());
    clock.advance(1);
}

// Ids outside 1 to 1024, a negative size, and null data with a size all answer -1 and send
// nothing. Setting item 2 back to the same "8" then sends nothing either, since an unchanged value
// changes no list.
TEST_F(JoinerTest, HostileItemPinsChangeNothing) {
    const std::wstring text = L"zz";
    const float one = 1.0f;
    const struct {
        const char* name;
        int32 pin;
        const void* data;
        int32 size;
    } cases[] = {
        {"largest id", std::numeric_limits<int32>::max(), &one, 4},
        {"above the bound", 1025, &one, 4},
        {"lowest id", std::numeric_limits<int32>::min(), &one, 4},
        {"negative id", -1, &one, 4},
        {"negative size", 1, &one, -4},
        {"null data", 1, nullptr, 4},
        {"huge size, null data", 2, nullptr, std::numeric_limits<int32>::max()},
    };
    for (const wchar_t* id : {L"Tevra-Texts to List", L"Tevra-Animations to List"})
        for (const auto& c : cases) {
            SCOPED_TRACE(wh::utf8FromWide(id) + ": " + c.name);
            Joiner j(id);
            j.setItem(1, L"7");
            j.setItem(2, L"8");
            const std::wstring before = j.texts(0).back();
            j.clear();
            EXPECT_EQ(j.module->setPin(c.pin, c.data, c.size), -1);
            EXPECT_TRUE(j.host->transmissions.empty());
            j.setItem(2, L"8"); // the items are as they were
            EXPECT_TRUE(j.host->transmissions.empty());
        }

    // A float under 4 bytes, and text data of a partial character.
    Joiner floats(L"Tevra-Animations to List");
    floats.setItem(1, L"7");
    floats.clear();
    // A float needs 4 bytes; 3 are refused and nothing is sent.
    EXPECT_EQ(floats.module->setPin(1, &one, 3), -1);
    EXPECT_TRUE(floats.host->transmissions.empty());
    Joiner texts(L"Tevra-Texts to List");
    // Only whole characters are read: sizeof(wchar_t) + 1 bytes keep just the "z".
    EXPECT_EQ(texts.module->setPin(1, text.data(), sizeof(wchar_t) + 1), -1);
    EXPECT_EQ(texts.texts(0).back(), L"z");
    // Zero bytes with null data make the item empty, so the list becomes "".
    EXPECT_EQ(texts.module->setPin(1, nullptr, 0), -1);
    EXPECT_EQ(texts.texts(0).back(), L"");
}

TEST_F(JoinerTest, TheBoundIdStillWorks) {
    Joiner j(L"Tevra-Texts to List");
    // 1024 is the highest id taken (1025 is refused above), so the list is 1023 empty entries,
    // then "last".
    EXPECT_EQ(j.setItem(1024, L"last"), -1);
    const std::wstring list = j.texts(0).back();
    EXPECT_EQ(list, [] {
        std::wstring s;
        for (int k = 0; k < 1023; ++k) s += L", ";
        return s + L"last";
    }());
    EXPECT_EQ(j.module->notifyPin(1024), -1) << "item pins take no notification";
}

// Under a locale whose decimal mark is ",", numbers keep the point.
TEST_F(JoinerTest, NumbersIgnoreTheProcessLocale) {
    std::vector<wh_host::Transmission> items;
    std::wstring joined;
    {
        // The locale holds only inside this block. Results are copied out and compared after it,
        // while the C locale is back.
        wh_test::DecimalCommaLocale locale;
        if (!locale.inForce()) GTEST_SKIP() << "no de_DE locale can be made here";
        char probe[16];
        // Proves the comma really reaches snprintf before the module is tried under it.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5"); // the locale is in force

        Joiner j(L"Tevra-Animations to List");
        const float a = 1.5f, b = -0.25f;
        j.module->setPin(1, &a, 4);
        j.module->setPin(2, &b, 4);
        joined = j.texts(0).back();
        j.clear();
        // The comma here separates entries; the numbers themselves use the point.
        j.setList(L"2.25,7.5");
        items = j.host->transmissions;
    }

    EXPECT_EQ(joined, L"1.5000, -0.2500");
    // Two items, then the joined list.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].asFloat(), 2.25f);
    EXPECT_EQ(items[1].asFloat(), 7.5f);
    EXPECT_EQ(items[2].asText(), L"2.2500, 7.5000");
    // Fires the split's pending re-send, so TearDown finds no interval still running.
    clock.advance(1);
}

} // namespace
