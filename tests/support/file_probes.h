// What a test of file saving looks at: a file's bytes, its inode, the names
// in a folder and an extended attribute (POSIX), and the bytes of a POSIX ACL
// to set as one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace wh_test {

inline std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// 0 where there is no file.
inline ino_t inodeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::optional<std::string> attributeOf(const std::filesystem::path& p, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access or
// system.posix_acl_default: a version, then tag, permissions and id per entry.
enum AclTag : std::uint32_t {
    AclUserObj = 1,
    AclUser = 2,
    AclGroupObj = 4,
    AclMask = 0x10,
    AclOther = 0x20
};
constexpr std::uint32_t aclNoId = 0xFFFFFFFF;

inline std::string aclBytes(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    std::string bytes;
    const auto put = [&](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}

} // namespace wh_test
