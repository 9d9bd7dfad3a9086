// The platform seam for loading a dynamic library: dlopen on POSIX systems,
// LoadLibraryW on Windows.
#pragma once

#include <string>

namespace wh_host {

// An opaque handle; null when loading failed.
using LibraryHandle = void*;

// Loads the library at a UTF-8 path, resolving all its symbols now and keeping
// them to itself. On failure returns null and sets `why`.
LibraryHandle openLibrary(const std::string& path, std::string& why);
// The address of an exported function, or null.
void* findSymbol(LibraryHandle library, const char* name);
void closeLibrary(LibraryHandle library);

} // namespace wh_host
