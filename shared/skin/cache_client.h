// Common base of the skin cache clients. A client is part of a drawn module
// (wh_gui::MpGuiGfxBase) and draws through that module's hosts, so a module
// needs no host functions of its own for its caches. [ui]
#pragma once

namespace wh {
class IMpUserInterfaceHost2;
}
namespace wh_gui {
class IMpGraphicsHost;
}

namespace wh_skin {

struct ModuleHosts {
    wh::IMpUserInterfaceHost2* host = nullptr;
    wh_gui::IMpGraphicsHost* graphics = nullptr;
};

class SkinCacheClient {
public:
    virtual ~SkinCacheClient() = default;

protected:
    // The hosts of the drawn module this client is part of; none while it
    // has not received them, or when the client is part of no drawn module.
    ModuleHosts moduleHosts() const;
};

} // namespace wh_skin
