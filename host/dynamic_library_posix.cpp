#include "dynamic_library.h"

#include <dlfcn.h>

namespace wh_host {

LibraryHandle openLibrary(const std::string& path, std::string& why) {
    // A name without a folder is a file in the current folder, not a name
    // for dlopen to search the library path for.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : "unknown error";
    }
    return handle;
}

void* findSymbol(LibraryHandle library, const char* name) { return dlsym(library, name); }

void closeLibrary(LibraryHandle library) { dlclose(library); }

} // namespace wh_host
