// Tevra-Text File in the Windows build: a pulse on pin 5 after every dialog
// shown, load and save in text mode, files named by UTF-16 paths. The host
// here answers the user-interface host, the file dialog provider and a modal
// dialog, which is all the module asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module_driver.h"
#include "mp_sdk_gui2.h"
#include "mp_text_convert.h"

namespace {

using wh::int32;
namespace fs = std::filesystem;

enum Pin : int32 { Text, Path, Extension, Load, Save, Done, Choice };

// Completes inside its show call with the answer it was made with.
class ModalDialog final : public wh_gui::IMpFileDialog {
public:
    ModalDialog(int32 result, std::string path) : result_(result), path_(std::move(path)) {}
    int32 queryInterface(const wh::MpGuid&, void** object) override {
        if (object) *object = nullptr;
        return wh::MP_NOSUPPORT;
    }
    int32 addRef() override { return ++count_; }
    int32 release() override {
        const int32 count = --count_;
        if (count == 0) delete this;
        return count;
    }
    int32 addDialogExtension(const char*, const char*) override { return 0; }
    int32 setDialogFileName(const char*) override { return 0; }
    int32 setDialogFolder(const char*) override { return 0; }
    int32 showDialogAsync(wh_gui::ICompletionCallback* callback) override {
        callback->OnComplete(result_);
        return 0;
    }
    int32 readSelectedPath(wh::IString* path) override {
        return path->setData(path_.data(), int32(path_.size()));
    }

private:
    int32 count_ = 1;
    int32 result_;
    std::string path_;
};

class Host final : public wh::IMpUserInterfaceHost2, public wh_gui::IMpGraphicsHostBase {
public:
    int32 queryInterface(const wh::MpGuid& iid, void** object) override {
        *object = nullptr;
        if (iid == wh::MP_IID_UNKNOWN || iid == wh::MP_IID_UI_HOST2)
            *object = static_cast<wh::IMpUserInterfaceHost2*>(this);
        else if (iid == wh_gui::WH_IID_GRAPHICS_HOST_BASE)
            *object = static_cast<wh_gui::IMpGraphicsHostBase*>(this);
        return *object ? wh::MP_OK : wh::MP_NOSUPPORT;
    }
    int32 addRef() override { return 1; } // lives on the test's stack
    int32 release() override { return 1; }
    int32 pinTransmit(int32 pinId, int32 size, const void* data, int32) override {
        const auto* bytes = static_cast<const char*>(data);
        sent.push_back({pinId, std::string(bytes, bytes + size)});
        return 0;
    }
    int32 resolveResourcePath(const char*, const char*, wh::IString*) override { return -1; }
    int32 openResourceFile(const char*, wh::IMpUnknown**) override { return -1; }
    int32 resolveFilePath(const char*, const char*, wh::IString*) override { return -1; }
    int32 openFileDialog(int32, wh_gui::IMpFileDialog** dialog) override {
        *dialog = new ModalDialog(result, path);
        return 0;
    }

    int32 result = 0;
    std::string path; // UTF-8
    std::vector<std::pair<int32, std::string>> sent;
};

class WindowsTextFile : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir);
        void* object = nullptr;
        ASSERT_EQ(wh_test::builtModuleFile("Tevra-Pack")
                      .file.factory()
                      ->createInstance(L"Tevra-Text File", 2, nullptr, &object),
                  0);
        void* gui = nullptr;
        auto* unknown = static_cast<wh::IMpUnknown*>(object);
        ASSERT_EQ(unknown->queryInterface(wh::MP_IID_GUI_PLUGIN2, &gui), 0);
        unknown->release();
        module = static_cast<wh::IMpUserInterface2*>(gui);
        ASSERT_EQ(module->setHost(static_cast<wh::IMpUserInterfaceHost2*>(&host)), 0);
    }
    void TearDown() override {
        if (module) module->release();
        fs::remove_all(dir);
    }
    void set(int32 pin, const void* data, int32 size) {
        module->setPin(pin, 0, size, data);
        module->notifyPin(pin, 0);
    }
    void setBool(int32 pin, bool v) { set(pin, &v, 1); }
    void setText(int32 pin, const std::wstring& v) {
        set(pin, v.data(), int32(v.size() * sizeof(wchar_t)));
    }
    // A trigger pressed and released, with the dialog answered at once.
    void trigger(int32 pin, const fs::path& file, int32 result = 0) {
        const std::u8string p = file.u8string();
        host.path.assign(p.begin(), p.end());
        host.result = result;
        setBool(pin, true);
        setBool(pin, false);
    }
    std::vector<std::string> on(int32 pin) const {
        std::vector<std::string> v;
        for (const auto& [id, bytes] : host.sent)
            if (id == pin) v.push_back(bytes);
        return v;
    }
    std::wstring lastText() const {
        const auto all = on(Text);
        if (all.empty()) return L"(none)";
        std::wstring w(all.back().size() / sizeof(wchar_t), L'\0');
        std::memcpy(w.data(), all.back().data(), w.size() * sizeof(wchar_t));
        return w;
    }

    fs::path dir = fs::temp_directory_path() / L"tevra text file \u00FC\u4E2D";
    Host host;
    wh::IMpUserInterface2* module = nullptr;
};

TEST_F(WindowsTextFile, EveryDialogShownPulses) {
    const fs::path file = dir / L"caf\u00E9.txt";
    std::ofstream(file, std::ios::binary) << "one\r\ntwo\r\n";
    const std::vector<std::string> pulse{std::string(1, '\1'), std::string(1, '\0')};
    const struct {
        const char* name;
        int32 pin;
        int32 result;
        std::wstring text; // pin 0 afterwards
    } cases[] = {
        {"load", Load, 0, L"one\ntwo\n"},
        {"cancelled load", Load, -1, L"(none)"},
        {"cancelled save", Save, -1, L"(none)"},
    };
    for (const auto& c : cases) {
        host.sent.clear();
        trigger(c.pin, file, c.result);
        EXPECT_EQ(on(Done), pulse) << c.name;
        EXPECT_EQ(lastText(), c.text) << c.name;
    }
}

TEST_F(WindowsTextFile, SaveWritesCrLfThroughAUtf16Path) {
    const fs::path file = dir / L"\u00FCber \u4E2D.txt";
    std::ofstream(file, std::ios::binary) << "old";
    setText(Text, L"a\nb\n");
    trigger(Save, file);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb\r\n");
    EXPECT_EQ(on(Done).size(), 2u);
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
    EXPECT_EQ(left.size(), 1u) << "no temporary file is left";
}

} // namespace
