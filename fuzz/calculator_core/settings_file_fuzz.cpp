// Parses arbitrary bytes as a settings file, writes the result back and checks
// that the writer's output is clean UTF-8 without NUL bytes that parses again.

#include "BasicIniConfig.h"
#include "IniText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Renders the store into memory through open_memstream, writing its sections in order.
std::string written(const BasicIniConfig& store, bool align) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    if (f == nullptr) std::abort();
    std::size_t width = 0;
    // With align set, the width is the longest key across all sections, counted in UTF-8
    // characters.
    if (align)
        for (const auto& [name, keys] : store.sections)
            for (const auto& [key, v] : keys) width = std::max(width, utf8Length(key));
    wstringlist_t order;
    store.getSectionOrder(order, false);
    for (std::size_t i = 0; i < order.size(); ++i) {
        store.writeSection(f, order[i], width);
        // A blank line goes between sections, with none after the last.
        if (i + 1 < order.size()) std::fputc('\n', f);
    }
    std::fclose(f);
    std::string out(buffer, size);
    // The buffer comes from open_memstream and is freed only after fclose has finished it.
    std::free(buffer);
    return out;
}

void checkClean(const std::string& bytes) {
    std::size_t pos = 0;
    std::string line;
    std::wstring text;
    // The output may hold no NUL anywhere, and every line must decode as UTF-8.
    if (bytes.find('\0') != std::string::npos) __builtin_trap();
    while (readLine(bytes.data(), bytes.size(), pos, line))
        if (!utf8ToWide(line, text)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BasicIniConfig store;
    // A substitution and a key alias make parsing take those paths too.
    store.substitutions[L"$v"] = L"<$v>";
    store.keyAliases[L"old"] = L"new";
    store.parse(reinterpret_cast<const char*>(data), size);
    // Both layouts are written, checked and parsed again.
    for (bool align : {false, true}) {
        const std::string out = written(store, align);
        checkClean(out);
        BasicIniConfig again;
        again.parse(out.data(), out.size());
    }
    return 0;
}
