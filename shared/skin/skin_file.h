// Reading a whole skin text from a file the host opened.
#pragma once

#include <cstdint>
#include <string>

namespace wh {
class IProtectedFile2;
}

namespace wh_skin {

// Skin texts are a few kilobytes; anything larger is not a skin text.
inline constexpr std::int64_t kMaxSkinTextBytes = 1 << 20;

// The file's bytes, or false (text empty) when its size is negative or above
// the cap, a read fails or throws, or memory runs out.
bool readSkinFile(wh::IProtectedFile2* file, std::string& text) noexcept;

} // namespace wh_skin
