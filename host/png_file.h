#pragma once

#include <cairo.h>

#include <string>

namespace wh_host {

// Writes the surface as a PNG file through an OutputFile, whole or not at
// all. Throws HostError(EXIT_FILE) naming the file and the cause.
void writePngFile(cairo_surface_t* surface, const std::string& path);

} // namespace wh_host
