// Drives the enum-list parser with arbitrary texts and checks what must hold for any of
// them: indices count from 0, the entry count agrees with size(), lookups agree with the
// iteration, and nothing reads outside the text.
#include "it_enum_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Bytes below 0xF0 are characters as they are (the grammar is ASCII); 0xF0..0xFF take the
// next two bytes as well, to reach every code unit of either wchar_t width.
std::wstring Decode(const std::uint8_t* p, size_t n) {
    std::wstring s;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < 0xF0 || i + 2 >= n) {
            s.push_back(static_cast<wchar_t>(p[i]));
            continue;
        }
        const std::uint32_t code = ((p[i] & 0x0Fu) << 16 | p[i + 1] << 8 | p[i + 2]) % 0x110000u;
        s.push_back(static_cast<wchar_t>(code));
        i += 2;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int base = static_cast<std::int8_t>(data[0]);
    const int probe = static_cast<std::int8_t>(data[1]);
    const std::wstring text = Decode(data + 2, size - 2);

    it_enum_list list(text);
    const std::int32_t count = list.size();
    Check(count >= 0);

    constexpr std::int32_t kSteps = 4096;
    std::vector<enum_entry> seen;
    std::int32_t steps = 0;
    for (list.First(); !list.IsDone() && steps < kSteps; list.Next(), ++steps) {
        const enum_entry& e = list.CurrentItem();
        Check(e.index == steps);
        Check(e.getType() >= 0 && e.getType() <= 4);
        if (seen.size() < 16) seen.push_back(e);
    }
    const bool finished = list.IsDone();
    const bool isRange = text.compare(0, 5, L"range") == 0;
    if (finished && !isRange) {
        const bool trailingComma = !text.empty() && text.back() == L',';
        Check(steps == count - (trailingComma ? 1 : 0));
    }
    if (isRange) Check(steps <= count);

    for (const enum_entry& e : seen) {
        if (e.getType() != enum_entry::Plain) continue;
        Check(list.FindValue(e.value));
        Check(list.CurrentItem().value == e.value && list.CurrentItem().index <= e.index);
        Check(list.FindIndex(e.index));
        Check(list.CurrentItem().text == e.text && list.CurrentItem().value == e.value);
    }
    const int forced = it_enum_list::ForceValidValue(text, probe);
    Check(it_enum_list::IsValidValue(text, forced) || forced == (seen.empty() ? 0 : seen[0].value));
    it_enum_list::StringToInt(text, base);
    return 0;
}
