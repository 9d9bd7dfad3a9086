#pragma once
// Helpers shared by the calculator core tests: scratch folders, whole-file
// reading and writing, and wide texts built from code points for either size of
// wchar_t.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>

#include "scratch_dir.h"

namespace testsupport {

// A wide text holding the given code points (surrogate pairs where wchar_t is 16 bits).
inline std::wstring wide(std::initializer_list<char32_t> codePoints) {
    std::wstring out;
    for (char32_t cp : codePoints) {
        if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

inline std::wstring widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::set<std::string> entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A fresh folder under the system's temporary folder, removed with its content.
using ScratchDir = wh_test::ScratchDir;

} // namespace testsupport
