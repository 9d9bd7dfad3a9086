#include "module_file.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "description.h"
#include "dynamic_library.h"
#include "value_print.h"

namespace wh_host {

namespace {

// How many ids a failed lookup suggests.
constexpr size_t SUGGESTIONS = 3;

std::string lowered(std::string_view s) {
    std::string t(s);
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

// Edits (insert, delete, replace a byte) that turn a into b.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// An id from the command line as a message shows it: escaped, and cut to a
// readable length at a character's start.
std::string quotedId(const std::string& id) {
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
    std::vector<std::string> otherKinds;
    // Ranked: ids that hold what was typed first, then by edits, then by name.
    std::vector<std::tuple<bool, size_t, std::string>> ranked;
    // Only the start of a long id is compared: past the length of any id no
    // ranking changes, and the comparison stays short.
    const std::string typed = lowered(std::string_view(id).substr(0, 256));
    for (const ModuleDescription& m : description.modules) {
        if (m.id == id) otherKinds.push_back(aKindOf(m.subType));
        if (subType && m.subType != *subType) continue;
        // Only ids near what was typed: a far one is no hint.
        const std::string candidate = lowered(m.id);
        const bool holds = !typed.empty() && candidate.find(typed) != std::string::npos;
        const size_t edits = editDistance(typed, candidate);
        if (holds || edits <= std::max<size_t>(2, typed.size() / 3))
            ranked.emplace_back(!holds, edits, m.id);
    }
    if (!otherKinds.empty()) {
        message += " (it describes that id as ";
        for (size_t i = 0; i < otherKinds.size(); ++i)
            message += (i ? " and " : "") + otherKinds[i];
        message += ")";
    } else {
        std::sort(ranked.begin(), ranked.end());
        ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
        for (size_t i = 0; i < ranked.size() && i < SUGGESTIONS; ++i)
            message += (i ? ", " : "; the closest: ") + quotedId(std::get<2>(ranked[i]));
    }
    throw HostError(EXIT_MODULE, message + "; `wh-host list " + moduleFile + "` lists every id");
}

const ModuleDescription& describedModule(const Description& description,
                                         const std::string& moduleFile, const std::string& id,
                                         wh::int32 subType) {
    if (const ModuleDescription* m = description.find(id, subType)) return *m;
    throwUndescribedModule(description, moduleFile, id, subType);
}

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
