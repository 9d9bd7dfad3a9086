// A de_DE.UTF-8 locale (decimal mark ",") made with localedef in a folder of
// its own and put in force for the whole process; the object's end puts the
// C locale back and removes the folder. Tests that numbers keep their point
// whatever the process locale use it.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace wh_test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
        : dir_(std::filesystem::temp_directory_path() / ("wh-locale-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_);
        const std::string make =
            "localedef -i de_DE -f UTF-8 " + (dir_ / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0 && !std::filesystem::exists(dir_ / "de_DE.UTF-8"))
            return;
        setenv("LOCPATH", dir_.c_str(), 1);
        inForce_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // False when no such locale can be made here (the test skips).
    bool inForce() const { return inForce_; }

private:
    std::filesystem::path dir_;
    bool inForce_ = false;
};

} // namespace wh_test
