// Tevra-Filename Split: a path split into folder, name and extension, and
// built again when a part is edited. Both separators count on every platform;
// the build always joins with a backslash and a dot.
#include <string>

#include "mp_gui_services.h"
#include "mp_sdk_gui2.h"

namespace {

class FilenameSplitGui : public WhGuiInvisibleBase {
public:
    FilenameSplitGui() {
        initializePin(pinFullPath, &FilenameSplitGui::onSetFullPath); // 0
        initializePin(pinFolder, &FilenameSplitGui::onSetPart);       // 1
        initializePin(pinName, &FilenameSplitGui::onSetPart);         // 2
        initializePin(pinExtension, &FilenameSplitGui::onSetPart);    // 3
    }
    ~FilenameSplitGui() override = default;

private:
    // Assigning the parts runs no handler, so the split does not build again.
    void onSetFullPath() {
        fullPath = pinFullPath.getUtf8();
        folder = StripFilename_implementation(fullPath);
        const auto separator = fullPath.find_last_of("/\\");
        const std::string file =
            separator == std::string::npos ? fullPath : fullPath.substr(separator + 1);
        name = file.substr(0, file.find_last_of('.'));
        extension = GetExtension(file);
        pinFolder = folder;
        pinName = name;
        pinExtension = extension;
    }

    void onSetPart() {
        folder = pinFolder.getUtf8();
        name = pinName.getUtf8();
        extension = pinExtension.getUtf8();
        pinFullPath = folder + '\\' + name + '.' + extension;
    }

    StringGuiPin pinFullPath;
    StringGuiPin pinFolder;
    StringGuiPin pinName;
    StringGuiPin pinExtension;
    std::string fullPath, folder, name, extension; // UTF-8
};

const bool registered = wh::Register<FilenameSplitGui>::withId(L"Tevra-Filename Split");

} // namespace
