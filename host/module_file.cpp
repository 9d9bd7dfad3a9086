#include "module_file.h"

#include <dlfcn.h>

namespace wh_host {

ModuleFile::ModuleFile(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        throw HostError(EXIT_MODULE,
                        "cannot load module file " + path + ": " + (why ? why : "unknown error"));
    }
    entry_ = reinterpret_cast<GetFactoryFunction>(dlsym(handle_, "MP_GetFactory"));
    if (!entry_) {
        dlclose(handle_);
        throw HostError(EXIT_MODULE, "module file " + path + " has no MP_GetFactory");
    }
    void* unknown = nullptr;
    void* factory = nullptr;
    if (entry_(&unknown) != wh::MP_OK || !unknown ||
        static_cast<wh::IMpUnknown*>(unknown)->queryInterface(wh::MP_IID_FACTORY2, &factory) !=
            wh::MP_OK ||
        !factory) {
        if (unknown) static_cast<wh::IMpUnknown*>(unknown)->release();
        dlclose(handle_);
        throw HostError(EXIT_MODULE, "module file " + path + " hands out no factory");
    }
    static_cast<wh::IMpUnknown*>(unknown)->release();
    factory_ = static_cast<wh::IMpFactory2*>(factory);
}

ModuleFile::~ModuleFile() {
    if (factory_) factory_->release();
    if (handle_) dlclose(handle_);
}

}  // namespace wh_host
