// A de_DE.UTF-8 locale (decimal mark ",") made with localedef in a folder of
// its own and put in force for the whole process; the object's end puts the
// C locale back and removes the folder. Tests that numbers keep their point
// whatever the process locale use it.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_dir.h"

namespace wh_test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const std::filesystem::path& dir = dir_.path();
        const std::string make =
            "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8")) return;
        setenv("LOCPATH", dir.c_str(), 1);
        inForce_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // False when no such locale can be made here (the test skips).
    bool inForce() const { return inForce_; }

private:
    ScratchDir dir_{"wh-locale"};
    bool inForce_ = false;
};

} // namespace wh_test
