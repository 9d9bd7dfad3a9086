// A folder of one test's own, named by process and test, removed with all it
// holds when the test ends, also when an assertion ends it early.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tevra_test {

struct ScratchDir {
    ScratchDir() { std::filesystem::create_directories(dir); }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The path of a file in the folder.
    std::string operator/(const char* name) const { return (dir / name).string(); }

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tevra_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

} // namespace tevra_test
