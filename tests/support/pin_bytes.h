// Values as the raw bytes of a GUI pin: a value's own bytes, a wide text's
// characters without a terminator.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wh_test {

template <class T>
std::vector<std::uint8_t> bytesOf(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

inline std::vector<std::uint8_t> bytesOf(const std::wstring& text) {
    std::vector<std::uint8_t> bytes(text.size() * sizeof(wchar_t));
    if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

} // namespace wh_test
