// What both platforms' sources share: a whole content saved as a stream of
// one write. Where the folder takes no new file the content waits in the
// system's temporary folder, so that a whole save goes in place there too.
#include "safe_save.h"

namespace wh_safe_save {

Outcome saveFile(const std::string& path, std::string_view content, const Options& options,
                 const TemporaryWatch& watch) {
    Options whole = options;
    whole.systemTemporaryFolder = true;
    StreamingSave save(path, whole, watch);
    if (!save.ok()) return save.started();
    if (!save.write(content.data(), content.size())) {
        const Outcome failed{Result::Failed, save.lastError()};
        save.discard();
        return failed;
    }
    return save.commit();
}

} // namespace wh_safe_save
