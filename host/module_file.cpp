#include "module_file.h"

#include "dynamic_library.h"

namespace wh_host {

ModuleFile::ModuleFile(const std::string& path) : path_(path) {
    std::string why;
    handle_ = openLibrary(path, why);
    if (!handle_) throw HostError(EXIT_MODULE, "cannot load module file " + path + ": " + why);
    entry_ = reinterpret_cast<GetFactoryFunction>(findSymbol(handle_, "MP_GetFactory"));
    if (!entry_) {
        closeLibrary(handle_);
        throw HostError(EXIT_MODULE, "module file " + path + " has no MP_GetFactory");
    }
    void* unknown = nullptr;
    void* factory = nullptr;
    if (entry_(&unknown) != wh::MP_OK || !unknown ||
        static_cast<wh::IMpUnknown*>(unknown)->queryInterface(wh::MP_IID_FACTORY2, &factory) !=
            wh::MP_OK ||
        !factory) {
        if (unknown) static_cast<wh::IMpUnknown*>(unknown)->release();
        closeLibrary(handle_);
        throw HostError(EXIT_MODULE, "module file " + path + " hands out no factory");
    }
    static_cast<wh::IMpUnknown*>(unknown)->release();
    factory_ = static_cast<wh::IMpFactory2*>(factory);
}

ModuleFile::~ModuleFile() {
    if (factory_) factory_->release();
    if (handle_) closeLibrary(handle_);
}

} // namespace wh_host
