/*
 * Turns a module file into a factory, and an id the file does not describe into a message.
 * ModuleFile opens the library, looks up MP_GetFactory, calls it for an unknown object and asks
 * that object for the factory interface, keeping only the factory and the library handle. The
 * destructor gives back the factory, then the handle. describedModule looks an id up at one
 * sub-type and otherwise hands over to throwUndescribedModule, which builds its message from every
 * module the description lists.
 */
#include "module_file.h"

#include <vector>

#include "description.h"
#include "dynamic_library.h"
#include "value_print.h"

namespace wh_host {

namespace {

// An id from the command line as a message shows it: escaped, and cut to a
// readable length at a character's start.
std::string quotedId(const std::string& id) {
    // The escaped text is cut at 60 bytes, then stepped back over UTF-8 continuation bytes
    // (10xxxxxx). If byte 60 continues a two-byte character that starts at byte 59, cut becomes
    // 59, so that character is dropped whole before "..." is added.
    constexpr size_t LIMIT = 60;
    std::string text = escapeText(id);
    if (text.size() > LIMIT) {
        size_t cut = LIMIT;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return "\"" + text + "\"";
}

std::string kindOf(wh::int32 subType) {
    if (subType == wh::SUB_TYPE_AUDIO) return "audio module";
    return "GUI module of sub-type " + std::to_string(subType);
}

std::string aKindOf(wh::int32 subType) {
    return (subType == wh::SUB_TYPE_AUDIO ? "an " : "a ") + kindOf(subType);
}

} // namespace

void throwUndescribedModule(const Description& description, const std::string& moduleFile,
                            const std::string& id, std::optional<wh::int32> subType) {
    std::string message = "module file " + moduleFile + " describes no " +
                          (subType ? kindOf(*subType) : std::string("module")) + " " + quotedId(id);
    // otherKinds gathers every kind the id is described as. ids gathers the ids at the asked
    // sub-type, or every id when none was asked, as candidates for closestNames.
    std::vector<std::string> otherKinds;
    std::vector<std::string> ids;
    for (const ModuleDescription& m : description.modules) {
        if (m.id == id) otherKinds.push_back(aKindOf(m.subType));
        if (!subType || m.subType == *subType) ids.push_back(m.id);
    }
    if (!otherKinds.empty()) {
        message += " (it describes that id as ";
        for (size_t i = 0; i < otherKinds.size(); ++i)
            message += (i ? " and " : "") + otherKinds[i];
        // A GUI id of the other sub-type: the option that asks for it.
        for (const ModuleDescription& m : description.modules)
            if (m.id == id && subType && *subType != wh::SUB_TYPE_AUDIO &&
                m.subType != wh::SUB_TYPE_AUDIO)
                message += "; wh-host gui --subtype " + std::to_string(m.subType) + " drives it";
        message += ")";
    } else {
        const std::vector<std::string> closest = closestNames(id, ids);
        for (size_t i = 0; i < closest.size(); ++i)
            message += (i ? ", " : "; the closest: ") + quotedId(closest[i]);
    }
    throw HostError(EXIT_MODULE, message + "; `wh-host list " + moduleFile + "` lists every id");
}

const ModuleDescription& describedModule(const Description& description,
                                         const std::string& moduleFile, const std::string& id,
                                         wh::int32 subType) {
    if (const ModuleDescription* m = description.find(id, subType)) return *m;
    // throwUndescribedModule is [[noreturn]], so nothing has to be returned after it.
    throwUndescribedModule(description, moduleFile, id, subType);
}

ModuleFile::ModuleFile(const std::string& path) : path_(path) {
    std::string why;
    handle_ = openLibrary(path, why);
    if (!handle_) throw HostError(EXIT_MODULE, "cannot load module file " + path + ": " + why);
    entry_ = reinterpret_cast<GetFactoryFunction>(findSymbol(handle_, "MP_GetFactory"));
    // A constructor that throws runs no destructor, so each failure here closes the library itself
    // (and releases the unknown object) before throwing.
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
    // Only the factory is kept; the unknown object that the entry handed out is given back once
    // the factory is in hand.
    static_cast<wh::IMpUnknown*>(unknown)->release();
    factory_ = static_cast<wh::IMpFactory2*>(factory);
}

ModuleFile::~ModuleFile() {
    // The factory is released before the library is closed, since its code lives in that library.
    if (factory_) factory_->release();
    if (handle_) closeLibrary(handle_);
}

} // namespace wh_host
