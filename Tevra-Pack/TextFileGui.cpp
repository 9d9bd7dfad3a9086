// Tevra-Text File: loads a whole text file into a text pin and saves the pin
// into a file, the file chosen in the host's file dialog. A dialog opens when
// a trigger is released; a change of the choice pin re-reads the file.
#include <string>

#include "TextFileIo.h"
#include "mp_gui_services.h"
#include "mp_sdk_gui2.h"
#include "mp_string.h"

namespace {

using wh::int32;

// The Windows build pulses after every dialog shown, whatever its outcome;
// the others only after a save made before the show returned.
#if defined(_WIN32)
constexpr bool everyDialogPulses = true;
#else
constexpr bool everyDialogPulses = false;
#endif

class TextFileGui : public WhGuiInvisibleBase {
public:
    TextFileGui() {
        initializePin(text, &TextFileGui::onSetText);              // 0
        initializePin(path);                                       // 1
        initializePin(extensionPin, &TextFileGui::onSetExtension); // 2
        initializePin(loadTrigger, &TextFileGui::onSetDialog);     // 3
        initializePin(saveTrigger, &TextFileGui::onSetDialog);     // 4
        initializePin(done);                                       // 5
        initializePin(choice, &TextFileGui::onSetChoice);          // 6
    }
    // The dialog member releases a dialog still open and drops its completion.
    ~TextFileGui() override = default;

private:
    void onSetText() { content = text.getUtf8(); }
    void onSetExtension() { extension = extensionPin.getUtf8(); }

    void onSetDialog() {
        const bool load = loadTrigger, save = saveTrigger;
        // Only a release opens one; loadHeld and saveHeld are still the
        // pressed states, which a modal completion sees.
        if ((!load && loadHeld) || (!save && saveHeld)) showDialog();
        loadHeld = load;
        saveHeld = save;
    }

    void showDialog() {
        wh::IMpUserInterfaceHost2* host = getHost();
        if (!host) return;
        void* answer = nullptr;
        if (host->queryInterface(wh_gui::WH_IID_GRAPHICS_HOST_BASE, &answer) != wh::MP_OK ||
            !answer)
            return;
        auto* dialogs = static_cast<wh_gui::IMpGraphicsHostBase*>(answer);
        WhGui::FileDialog opened;
        dialogs->openFileDialog(saveHeld ? 1 : 0, opened.put());
        dialogs->release();
        if (opened.isNull()) return;
        // A dialog still open from an earlier trigger goes, and its completion
        // with it.
        dialog = std::move(opened);
        dialog.AddExtensionList(extensionPin.getValue());
        dialog.SetInitialFullPath(path.getUtf8());
        dialog.ShowAsync([this](int32 result) { onDialogComplete(result); });
        if (everyDialogPulses) donePending = true;
        if (donePending && (everyDialogPulses || saveHeld)) {
            done = true;
            done = false;
            donePending = false;
        }
    }

    void onDialogComplete(int32 result) {
        if (result == 0) {
            std::string chosen = dialog.GetSelectedFilename();
            if (GetExtension(chosen) == extension) {
                // A file where the host looks for its name and type anyway is
                // kept by its bare name.
                const auto separator = chosen.find_last_of("/\\");
                const std::string name =
                    separator == std::string::npos ? chosen : chosen.substr(separator + 1);
                if (resolved(name) == chosen) chosen = name;
            }
            path = chosen;
            // The pin holds text: bytes of a name that are not UTF-8 are
            // replaced there, and would name another file. The chosen bytes
            // stay the file while the pin shows what they became.
            chosenBytes = chosen;
            chosenShown = path.getUtf8();
            // Both held: a file that is not there yet is what the save makes.
            if (loadHeld) readFile(saveHeld ? Faults::Silent : Faults::Reported);
            if (saveHeld) {
                saveFile();
                if (!everyDialogPulses) donePending = true; // also when nothing was written
            }
        }
        dialog.reset();
    }

    void onSetChoice() {
        if (choice != lastChoice) readFile(Faults::Reported);
        lastChoice = choice;
    }

    enum class Faults { Reported, Silent };

    // A file that cannot be read changes neither pin 0 nor content. An empty
    // pin 1 names no file: there is nothing to read.
    void readFile(Faults faults) {
        if (path.getValue().empty()) return;
        const auto file = fileNamed();
        if (!file) {
            if (faults == Faults::Reported) cannot("load", path.getUtf8(), noFolder);
            return;
        }
        auto read = tevra_text_file::readWholeFile(*file);
        if (!read.bytes) {
            if (faults == Faults::Reported) cannot("load", *file, read.cause);
            return;
        }
        content = std::move(*read.bytes);
        text = content;
    }

    void saveFile() {
        const auto file = fileNamed();
        if (!file) return cannot("save", path.getUtf8(), noFolder);
        const auto saved = tevra_text_file::saveWholeFile(*file, content);
        if (!saved.stored) cannot("save", *file, saved.cause);
    }

    // Tells the host; the pins go on as if nothing was said.
    void cannot(const char* what, const std::string& file, const std::string& cause) const {
        reportFault(("cannot " + std::string(what) + " \"" + file + "\": " + cause).c_str());
    }
    static constexpr const char* noFolder = "the host gives no folder for a bare file name";

    // Pin 1's file: a bare name only through the host's resolution (none:
    // no file), anything else as it stands.
    std::optional<std::string> fileNamed() {
        std::string named = path.getUtf8();
        if (named == chosenShown) named = chosenBytes;
        if (named.find_first_of("/\\") != std::string::npos) return named;
        std::string full = resolved(named);
        if (full.empty()) return std::nullopt;
        return full;
    }

    // The host's full path for a bare name of the extension; empty for none.
    std::string resolved(const std::string& name) {
        wh::IMpUserInterfaceHost2* host = getHost();
        wh_sdk::MpString full;
        if (!host || host->resolveFilePath(name.c_str(), extension.c_str(), &full) != wh::MP_OK)
            return std::string();
        return full.str();
    }

    StringGuiPin text;
    StringGuiPin path;
    StringGuiPin extensionPin;
    MpGuiPin<bool> loadTrigger;
    MpGuiPin<bool> saveTrigger;
    MpGuiPin<bool> done;
    MpGuiPin<int32> choice;

    std::string content;                  // UTF-8: what a save writes
    std::string extension;                // UTF-8
    std::string chosenBytes, chosenShown; // the dialog's last answer, and the pin's text of it
    int32 lastChoice = 0;
    bool loadHeld = false;
    bool saveHeld = false;
    bool donePending = false;
    WhGui::FileDialog dialog;
};

const bool registered = wh::Register<TextFileGui>::withId(L"Tevra-Text File");

} // namespace
