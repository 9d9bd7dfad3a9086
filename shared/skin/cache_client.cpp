#include "cache_client.h"

#include "mp_sdk_gui_gfx.h"

namespace wh_skin {

ModuleHosts SkinCacheClient::moduleHosts() const {
    // The module derives from its drawn base and from its clients side by side.
    const auto* module = dynamic_cast<const wh_gui::MpGuiGfxBase*>(this);
    if (!module) return {};
    return {module->getHost(), module->getGraphicsHost()};
}

} // namespace wh_skin
