#include "png_file.h"

#include <filesystem>

namespace wh_host {

bool writePngAtomically(cairo_surface_t* surface, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temp = target;
    temp += ".partial";
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, temp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    std::error_code error;
    fs::rename(temp, target, error);
    if (error) {
        fs::remove(temp, error);
        return false;
    }
    return true;
}

} // namespace wh_host
