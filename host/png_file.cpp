/*
 * Streams a cairo surface into an OutputFile as PNG bytes and turns any failure into the
 * OutputFile's fail, with a cause.
 */
#include "png_file.h"

#include "output_file.h"

namespace wh_host {

namespace {

extern "C" cairo_status_t writeToOutput(void* closure, const unsigned char* data,
                                        unsigned int length) {
    // The closure is the OutputFile passed below. A failed write becomes a cairo write error,
    // which ends the stream.
    return static_cast<OutputFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

void writePngFile(cairo_surface_t* surface, const std::string& path) {
    OutputFile output(path, "PNG");
    // The flush makes drawing that is still pending reach the pixels before they are read.
    cairo_surface_flush(surface);
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface, writeToOutput, &output);
    if (status != CAIRO_STATUS_SUCCESS)
        output.fail(output.lastError() ? output.cause() : cairo_status_to_string(status));
    output.commit();
}

} // namespace wh_host
