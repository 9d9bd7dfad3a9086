/*
 * Tests it_enum_list, which turns comma-separated text into numbered entries with values, trimmed
 * text and a kind, or expands a lowercase "range a,b" into one entry per integer. Table rows drive
 * parameterized tests. One test walks the list with First, IsDone, Next and CurrentItem and checks
 * every field, then checks the end state and a restart. Another calls FindValue, FindIndex or
 * FindItem and checks where the cursor lands, or calls the static IsValidValue and
 * ForceValidValue. Further tests cover Next after a find and the clamped number parsing of
 * StringToInt.
 */
#include "it_enum_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Holds the four fields read from each enum_entry, so the entries a list yields and the expected
// ones compare field by field.
struct Entry {
    std::int32_t index;
    std::int32_t value;
    std::wstring text;
    // The integer getType returns: 0 for ordinary text, and 1 to 4 for the marked forms in the
    // special_kinds row.
    std::int32_t kind;
};

// One row: the input text, the size the list must report and the entries its iteration must yield,
// in order.
struct ListCase {
    const char* name;
    std::wstring text;
    std::int32_t size;
    std::vector<Entry> entries;
};

// Lets the parameterized test print a failing row by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const ListCase& c) { return os << c.name; }

// The non-BMP note symbol is two units with a 2-byte wchar_t and one with a 4-byte one;
// either way it must come back unchanged.
const std::wstring kNote = L"\U0001F3B5";

// Counted values go on from the previous one: in "a,b=5,c" c gets 5+1=6, and after INT_MAX the
// count stays at INT_MAX. Size and entry count can differ: "a," reports 2 but yields one entry,
// and "range 6,3" reports 4 but yields none.
const ListCase kListCases[] = {
    {"counted_and_explicit", L"a,b=5,c", 3, {{0, 0, L"a", 0}, {1, 5, L"b", 0}, {2, 6, L"c", 0}}},
    {"blanks_trimmed_around_text", L" x = 3 ,y", 2, {{0, 3, L"x", 0}, {1, 4, L"y", 0}}},
    {"all_blank_kinds", L"\t a \r\n,\v\fb\f", 2, {{0, 0, L"a", 0}, {1, 1, L"b", 0}}},
    {"trailing_comma", L"a,", 2, {{0, 0, L"a", 0}}},
    {"leading_comma", L",a", 2, {{0, 0, L"", 0}, {1, 1, L"a", 0}}},
    {"only_commas", L",,", 3, {{0, 0, L"", 0}, {1, 1, L"", 0}}},
    {"blank_entry", L"  ,x", 2, {{0, 0, L"", 0}, {1, 1, L"x", 0}}},
    {"empty_text", L"", 0, {}},
    {"equals_without_number", L"a=,b", 2, {{0, 0, L"a", 0}, {1, 1, L"b", 0}}},
    {"value_not_a_number", L"x=abc,y", 2, {{0, 0, L"x", 0}, {1, 1, L"y", 0}}},
    {"first_equals_splits", L"a=1=2,b", 2, {{0, 1, L"a", 0}, {1, 2, L"b", 0}}},
    {"signed_values", L"a=+7,b=-3,c", 3, {{0, 7, L"a", 0}, {1, -3, L"b", 0}, {2, -2, L"c", 0}}},
    {"counted_value_saturates",
     L"a=2147483647,b",
     2,
     {{0, INT_MAX, L"a", 0}, {1, INT_MAX, L"b", 0}}},
    {"values_clamped_to_32_bits",
     L"a=99999999999,b=-99999999999,c=4294967296",
     3,
     {{0, INT_MAX, L"a", 0}, {1, INT_MIN, L"b", 0}, {2, INT_MAX, L"c", 0}}},
    {"special_kinds",
     L"----,---,---x,||||col,>>>>Sub,<<<<,-- --,****,====",
     9,
     {{0, 0, L"----", 1},
      {1, 1, L"---", 0},
      {2, 2, L"---x", 0},
      {3, 3, L"||||col", 2},
      {4, 4, L">>>>Sub", 3},
      {5, 5, L"<<<<", 4},
      {6, 6, L"-- --", 0},
      {7, 7, L"****", 0},
      {8, 0, L"", 0}}}, // the first equals sign ends the text
    {"special_with_value",
     L"a,----=9,b",
     3,
     {{0, 0, L"a", 0}, {1, 9, L"----", 1}, {2, 10, L"b", 0}}},
    {"beyond_u_ffff",
     kNote + L" note=2, caf\u00e9",
     2,
     {{0, 2, kNote + L" note", 0}, {1, 3, L"caf\u00e9", 0}}},
    {"capital_range_is_a_list", L"Range 1,2", 2, {{0, 0, L"Range 1", 0}, {1, 1, L"2", 0}}},

    {"range",
     L"range 3,6",
     4,
     {{0, 3, L"3", 0}, {1, 4, L"4", 0}, {2, 5, L"5", 0}, {3, 6, L"6", 0}}},
    {"range_single_bound", L"range 5", 1, {{0, 5, L"5", 0}}},
    {"range_reversed", L"range 6,3", 4, {}},
    {"range_bare", L"range", 1, {{0, 0, L"0", 0}}},
    {"range_negative",
     L"range -3,-1",
     3,
     {{0, -3, L"-3", 0}, {1, -2, L"-2", 0}, {2, -1, L"-1", 0}}},
    {"range_any_separator", L"rangeX2,3", 2, {{0, 2, L"2", 0}, {1, 3, L"3", 0}}},
    {"range_empty_upper", L"range 1,", 2, {}},
    {"range_blank_bounds", L"range  7 , 8", 2, {{0, 7, L"7", 0}, {1, 8, L"8", 0}}},
    {"range_at_int_max",
     L"range 2147483646,2147483647",
     2,
     {{0, INT_MAX - 1, L"2147483646", 0}, {1, INT_MAX, L"2147483647", 0}}},
    {"range_at_int_min",
     L"range -2147483648,-2147483647",
     2,
     {{0, INT_MIN, L"-2147483648", 0}, {1, INT_MIN + 1, L"-2147483647", 0}}},
    {"range_bounds_clamped", L"range 99999999999,99999999999", 1, {{0, INT_MAX, L"2147483647", 0}}},
    {"range_reversed_full_span", L"range 2147483647,-2147483648", INT_MAX, {}},
};

class EnumListTexts : public ::testing::TestWithParam<ListCase> {};

TEST_P(EnumListTexts, YieldsTheEntries) {
    const ListCase& c = GetParam();
    // The list is built once from the row's text, and every later call reads that parse.
    it_enum_list list(c.text);
    EXPECT_EQ(list.size(), c.size);

    std::vector<Entry> got;
    // Starts the walk, so the first CurrentItem is the first entry, or the end state when there is
    // none.
    list.First();
    // More steps than expected entries means the iteration does not stop.
    for (size_t steps = 0; !list.IsDone() && steps <= c.entries.size(); ++steps, list.Next()) {
        const enum_entry& e = list.CurrentItem();
        got.push_back({e.index, e.value, e.text, e.getType()});
    }
    // A list that never stops gives entries.size()+1 items, because the loop allows one step more,
    // so this fails rather than hanging.
    ASSERT_EQ(got.size(), c.entries.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].index, c.entries[i].index);
        EXPECT_EQ(got[i].value, c.entries[i].value);
        EXPECT_EQ(got[i].text, c.entries[i].text);
        EXPECT_EQ(got[i].kind, c.entries[i].kind);
    }
    ASSERT_TRUE(list.IsDone());
    // Past the end CurrentItem still gives an entry, marked by index -1.
    EXPECT_EQ(list.CurrentItem().index, -1);
    list.Next(); // stepping past the end stays at the end
    EXPECT_TRUE(list.IsDone());

    // A restart yields the same first entry again.
    list.First();
    // For an empty or reversed list a restart goes straight to the end.
    if (c.entries.empty()) {
        EXPECT_TRUE(list.IsDone());
    } else {
        EXPECT_EQ(list.CurrentItem().index, 0);
        EXPECT_EQ(list.CurrentItem().text, c.entries[0].text);
    }
}

// Each test is named after its row, so row names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(All, EnumListTexts, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Picks the call a lookup row makes: the three finds move the list's cursor, and the last two are
// static checks on the text.
enum class Op { FindValue, FindIndex, FindItem, IsValid, ForceValid };

struct LookupCase {
    const char* name;
    std::wstring text;
    Op op;
    int arg;
    int expected;              // found (0/1) or the forced value
    std::int32_t currentIndex; // after FindValue / FindIndex
    // Empty, with index -1, when the find fails, because the cursor is then left at the end.
    std::wstring currentText;
};

std::ostream& operator<<(std::ostream& os, const LookupCase& c) { return os << c.name; }

// Specials never match: in "----=3,a=3" FindValue(3) skips index 0 and lands on a at index 1.
// FindItem counts plain entries only, so item 1 of "a,----,||||,b,c" is b at index 3.
// ForceValidValue keeps a valid value and otherwise returns the first entry's value, even a
// special's, or 0 when nothing is listed.
const LookupCase kLookupCases[] = {
    {"value_skips_separator", L"----=3,a=3", Op::FindValue, 3, 1, 1, L"a"},
    {"value_only_on_separator", L"a,----=3", Op::FindValue, 3, 0, -1, L""},
    {"value_skips_submenu_marks", L">>>>Sub,<<<<,x=1", Op::FindValue, 1, 1, 2, L"x"},
    {"value_first_of_duplicates", L"a=2,b=2", Op::FindValue, 2, 1, 0, L"a"},
    {"value_absent", L"a,b", Op::FindValue, 7, 0, -1, L""},
    {"value_in_range", L"range 3,6", Op::FindValue, 5, 1, 2, L"5"},
    {"value_above_range", L"range 3,6", Op::FindValue, 7, 0, -1, L""},
    {"value_below_range", L"range 3,6", Op::FindValue, 2, 0, -1, L""},
    {"value_in_reversed_range", L"range 6,3", Op::FindValue, 4, 0, -1, L""},
    {"value_at_int_max", L"range 2147483640,2147483647", Op::FindValue, INT_MAX, 1, 7,
     L"2147483647"},
    // Entries past index INT32_MAX are not reached by the iteration either.
    {"value_last_countable", L"range -2147483648,2147483647", Op::FindValue, -1, 1, INT_MAX, L"-1"},
    {"value_past_countable", L"range -2147483648,2147483647", Op::FindValue, 0, 0, -1, L""},
    {"index_plain", L"a,----,b", Op::FindIndex, 2, 1, 2, L"b"},
    {"index_on_separator", L"a,----,b", Op::FindIndex, 1, 0, -1, L""},
    {"index_past_end", L"a,b", Op::FindIndex, 2, 0, -1, L""},
    {"index_negative", L"a,b", Op::FindIndex, -1, 0, -1, L""},
    {"index_in_range", L"range -2,2", Op::FindIndex, 4, 1, 4, L"2"},
    {"index_past_range", L"range -2,2", Op::FindIndex, 5, 0, -1, L""},
    {"index_negative_in_range", L"range -2,2", Op::FindIndex, -1, 0, -1, L""},
    // Items are counted among the plain entries only.
    {"item_after_specials", L"a,----,||||,b,c", Op::FindItem, 1, 1, 3, L"b"},
    {"item_first", L"----,a", Op::FindItem, 0, 1, 1, L"a"},
    {"item_past_end", L"a,----", Op::FindItem, 1, 0, -1, L""},
    {"item_negative", L"a,b", Op::FindItem, -1, 0, -1, L""},
    {"item_in_huge_range", L"range 1,2000000000", Op::FindItem, 1999999999, 1, 1999999999,
     L"2000000000"},
    {"item_past_range", L"range 1,3", Op::FindItem, 3, 0, -1, L""},
    {"item_in_reversed_range", L"range 6,3", Op::FindItem, 0, 0, -1, L""},
    {"valid_plain", L"a=2,b", Op::IsValid, 3, 1, 0, L""},
    {"valid_not_separator", L"----=4,a", Op::IsValid, 4, 0, 0, L""},
    {"valid_range", L"range 3,6", Op::IsValid, 3, 1, 0, L""},
    {"force_keeps_valid", L"a=2,b", Op::ForceValid, 3, 3, 0, L""},
    {"force_to_first", L"a=2,b", Op::ForceValid, 9, 2, 0, L""},
    {"force_to_first_special", L"----=4,a=7", Op::ForceValid, 5, 4, 0, L""},
    {"force_separator_value", L"----=4,a=7", Op::ForceValid, 4, 4, 0, L""},
    {"force_empty_text", L"", Op::ForceValid, 7, 0, 0, L""},
    {"force_trailing_comma_only", L",", Op::ForceValid, 7, 0, 0, L""},
    {"force_range", L"range 3,6", Op::ForceValid, 9, 3, 0, L""},
    {"force_reversed_range", L"range 6,3", Op::ForceValid, 9, 0, 0, L""},
};

class EnumListLookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(EnumListLookups, FindsPlainEntries) {
    const LookupCase& c = GetParam();
    it_enum_list list(c.text);
    switch (c.op) {
    case Op::FindValue:
    case Op::FindIndex:
    case Op::FindItem: {
        // Runs exactly one of the three finds, chosen by the row's op.
        const bool found = c.op == Op::FindValue   ? list.FindValue(c.arg)
                           : c.op == Op::FindIndex ? list.FindIndex(c.arg)
                                                   : list.FindItem(c.arg);
        // expected holds 0 or 1 for the finds and is compared as a flag.
        EXPECT_EQ(found, c.expected != 0);
        EXPECT_EQ(list.CurrentItem().index, c.currentIndex);
        EXPECT_EQ(list.CurrentItem().text, c.currentText);
        if (found) {
            // A find may only land on a plain entry.
            EXPECT_EQ(list.CurrentItem().getType(), enum_entry::Plain);
        }
        // The value is checked only for FindValue, since the index and item finds take a position,
        // not a value.
        if (found && c.op == Op::FindValue) {
            EXPECT_EQ(list.CurrentItem().value, c.arg);
        }
        break;
    }
    // IsValidValue and ForceValidValue take the text themselves, so the list built above plays no
    // part in them.
    case Op::IsValid: EXPECT_EQ(it_enum_list::IsValidValue(c.text, c.arg), c.expected != 0); break;
    case Op::ForceValid: EXPECT_EQ(it_enum_list::ForceValidValue(c.text, c.arg), c.expected); break;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EnumListLookups, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a find, Next must go on from the found entry: in "a,b=5,c" 5 is at index 1 and the next
// entry is c, valued 6 at index 2; in "range 3,6" 4 is at index 1 and Next gives 5 at index 2.
TEST(EnumListLookups, NextContinuesAfterAFoundEntry) {
    struct Case {
        std::wstring text;
        int value;
        std::int32_t nextValue;
    };
    const Case cases[] = {{L"a,b=5,c", 5, 6}, {L"range 3,6", 4, 5}};
    for (const Case& c : cases) {
        it_enum_list list(c.text);
        ASSERT_TRUE(list.FindValue(c.value));
        list.Next();
        EXPECT_EQ(list.CurrentItem().value, c.nextValue);
        EXPECT_EQ(list.CurrentItem().index, 2);
    }
}

// Base 0 reads a 0x prefix as hex and a leading 0 as octal, so "019" stops at the 9 and gives 1.
// Bases 1, 37 and negative ones give 0. Out-of-range results are clamped, so "ffffffff" in base 16
// gives INT_MAX. Reading stops at an embedded null, and a leading no-break space is not skipped.
TEST(EnumListNumbers, StringToIntReadsLikeWcstolClamped) {
    struct Case {
        std::wstring text;
        int base;
        int expected;
    };
    const Case cases[] = {
        {L"42", 10, 42},
        {L"  \t-12abc", 10, -12},
        {L"+7", 10, 7},
        {L"", 10, 0},
        {L"abc", 10, 0},
        {L"-", 10, 0},
        {L"ff", 16, 255},
        {L"0x1A", 16, 26},
        {L"0X1a", 0, 26},
        {L"0x", 16, 0},
        {L"0xg", 0, 0},
        {L"017", 0, 15},
        {L"019", 0, 1},
        {L"17", 8, 15},
        {L"101", 2, 5},
        {L"z", 36, 35},
        {L"12", 1, 0},
        {L"12", 37, 0},
        {L"12", -3, 0},
        {L"2147483647", 10, INT_MAX},
        {L"2147483648", 10, INT_MAX},
        {L"-2147483648", 10, INT_MIN},
        {L"-2147483649", 10, INT_MIN},
        {L"99999999999999999999999999", 10, INT_MAX},
        {L"-99999999999999999999999999", 10, INT_MIN},
        {L"ffffffff", 16, INT_MAX},
        {std::wstring(L"1\0005", 3), 10, 1},
        {L"\u00a05", 10, 0},
    };
    for (const Case& c : cases) {
        // Names the failing row by its position, found from the pointer difference into the array.
        SCOPED_TRACE(testing::Message() << "base " << c.base << " case " << (&c - cases));
        EXPECT_EQ(it_enum_list::StringToInt(c.text, c.base), c.expected);
    }
}

} // namespace
