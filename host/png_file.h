#pragma once

#include <cairo.h>

#include <string>

namespace wh_host {

// Writes the surface as PNG through a temporary file beside path, renamed
// into place, so a failure leaves no partial file. False on failure.
bool writePngAtomically(cairo_surface_t* surface, const std::string& path);

} // namespace wh_host
