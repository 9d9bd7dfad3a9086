// Enum-list texts: the wide text in which a pin carries a list of choices.
//
//   range form:  "range LOW,HIGH"    entries LOW, LOW+1, ... HIGH (texts in decimal)
//   list form:   "a,b=5,c"           entries a=0, b=5, c=6 (a missing value is previous + 1)
//
// An entry whose text starts with four equal characters out of - | > < is special
// (separator, column break, submenu start, submenu end). Nothing is kept but the text:
// every step scans it from a cursor. Numbers are read in 64 bits and clamped to the
// int32 range, so no text can make a value, an index or a count overflow.
//
// Texts are held in the platform's wchar_t (2 bytes on Windows, 4 elsewhere); the
// grammar is ASCII only, so characters beyond U+FFFF pass through as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct enum_entry {
    enum Kind : std::int32_t {
        Plain = 0,
        Separator = 1,
        ColumnBreak = 2,
        SubMenu = 3,
        SubMenuEnd = 4
    };

    std::int32_t index = -1; // position from 0; -1 once the iteration has ended
    std::int32_t value = 0;
    std::wstring text;

    // The kind from the first four characters; what follows them is not examined.
    std::int32_t getType() const;
};

class it_enum_list {
public:
    explicit it_enum_list(const std::wstring& text);

    // Restarts and moves to the first entry.
    void First();
    // Moves to the next entry; at the end the current entry's index becomes -1.
    void Next();
    bool IsDone() const { return current_.index < 0; }
    const enum_entry& CurrentItem() const { return current_; }

    // Range form: |HIGH - LOW| + 1; list form: 0 for an empty text, else commas + 1
    // (a trailing comma counts although it yields no entry). At most INT32_MAX.
    std::int32_t size() const;

    // Restart and stop at the first plain entry with that value (or index): true and
    // that entry current, or false with the iteration ended.
    bool FindValue(int value);
    bool FindIndex(int index);
    // Restart and stop at the plain entry counted `item` among the plain entries (from
    // 0): true and that entry current, or false with the iteration ended. The range
    // form has no special entries and gets there without walking.
    bool FindItem(std::int64_t item);

    static bool IsValidValue(const std::wstring& text, int value);
    // value when it is valid, else the value of the first entry of any kind, else 0.
    static int ForceValidValue(const std::wstring& text, int value);

    // Reads an integer as wcstol does (leading white space, sign, base 0 or 2..36, "0x"
    // for base 16), the result clamped to the int32 range; 0 for an unknown base.
    static int StringToInt(const std::wstring& text, int base = 10);

private:
    void NextInList();
    void NextInRange();
    void End();

    std::wstring text_;
    enum_entry current_;
    bool isRange_ = false;
    // Range form: the next value, kept in 64 bits so that stepping past INT32_MAX ends
    // the iteration instead of wrapping. List form: where the next entry begins.
    std::int64_t cursor_ = 0;
    std::int32_t rangeStart_ = 0;
    std::int32_t rangeEnd_ = 0;
};
