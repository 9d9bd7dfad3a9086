#include "dynamic_library.h"

#include <dlfcn.h>

namespace wh_host {

LibraryHandle openLibrary(const std::string& path, std::string& why) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : "unknown error";
    }
    return handle;
}

void* findSymbol(LibraryHandle library, const char* name) { return dlsym(library, name); }

void closeLibrary(LibraryHandle library) { dlclose(library); }

} // namespace wh_host
