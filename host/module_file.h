// Loads a module file and hands out its factory.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "mp_sdk_common.h"

namespace wh_host {

// A failure with the exit code of the command line it maps to.
class HostError : public std::runtime_error {
public:
    HostError(int exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_MODULE = 3;
inline constexpr int EXIT_FILE = 4;

// A loaded module file (RTLD_NOW | RTLD_LOCAL). Unloads on destruction; every
// object made by its factory must be released before then.
class ModuleFile {
public:
    // Throws HostError(EXIT_MODULE) naming the file when it cannot be loaded
    // or has no usable factory.
    explicit ModuleFile(const std::string& path);
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    const std::string& path() const { return path_; }
    wh::IMpFactory2* factory() const { return factory_; }
    // The entry itself, for tests of its contract.
    using GetFactoryFunction = wh::int32 (*)(void**);
    GetFactoryFunction entry() const { return entry_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    GetFactoryFunction entry_ = nullptr;
    wh::IMpFactory2* factory_ = nullptr;
};

struct Description;
struct ModuleDescription;

// The description of `id` at `subType` in `description`, the description of
// the module file `moduleFile`. Throws HostError(EXIT_MODULE) when it has
// none; the message names the described ids close to `id` and `wh-host list`.
const ModuleDescription& describedModule(const Description& description,
                                         const std::string& moduleFile, const std::string& id,
                                         wh::int32 subType);
// The same failure for an id that is described at no sub-type (nullopt) or
// not at `subType`.
[[noreturn]] void throwUndescribedModule(const Description& description,
                                         const std::string& moduleFile, const std::string& id,
                                         std::optional<wh::int32> subType);

} // namespace wh_host
