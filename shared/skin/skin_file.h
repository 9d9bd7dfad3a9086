// Reading a whole skin text from a file the host opened.
#pragma once

#include <cstdint>
#include <string>

#include "mp_limits.h"

namespace wh {
class IProtectedFile2;
}

namespace wh_skin {

using wh::kMaxSkinTextBytes;

// The file's bytes, or false (text empty) when its size is negative or above
// the cap, a read fails or throws, or memory runs out.
bool readSkinFile(wh::IProtectedFile2* file, std::string& text) noexcept;

} // namespace wh_skin
