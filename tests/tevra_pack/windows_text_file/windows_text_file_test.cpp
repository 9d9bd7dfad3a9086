// Tevra-Text File in the Windows build: a pulse on pin 5 after every dialog
// shown, load and save in text mode, files named by UTF-16 paths, saves that
// fail at chosen file calls or are refused. The host here answers the
// user-interface host, the file dialog provider and a modal dialog, which is
// all the module asks for.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module_driver.h"
#include "mp_sdk_gui2.h"
#include "mp_text_convert.h"
#include "windows_file_probes.h"
#include "../text_file_faults.h"

namespace {

using text_file_faults::Fault;
using text_file_faults::Faulting;
using wh::int32;
namespace fs = std::filesystem;
using wh_test::fileIndex;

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
    explicit WindowsTextFile(const char* moduleFile = "Tevra-Pack") : moduleFile_(moduleFile) {}
    void SetUp() override {
        fs::create_directories(dir);
        void* object = nullptr;
        ASSERT_EQ(wh_test::builtModuleFile(moduleFile_)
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

    std::string bytesOf(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<fs::path> names() const {
        std::vector<fs::path> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename());
        std::sort(v.begin(), v.end());
        return v;
    }

    const char* moduleFile_;
    fs::path dir = fs::temp_directory_path() / L"tevra text file \u00FC\u4E2D";
    Host host;
    wh::IMpUserInterface2* module = nullptr;
};

// The same through the tests' own module file, whose file calls fail where a
// test asks.
class WindowsTextFileFaults : public WindowsTextFile {
protected:
    WindowsTextFileFaults() : WindowsTextFile(text_file_faults::faultingModuleFile) {}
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

// A full disk or an I/O error fails the save with the old file as it was and
// nothing left over; a folder that takes no new file is written in place,
// with room for the whole text had first; a file that may not be opened for
// writing is not written.
TEST_F(WindowsTextFileFaults, SavesUnderFaults) {
    const std::string old = "the user's text";
    const struct {
        const char* name;
        std::vector<Fault> faults;
        bool stored;
        bool inPlace;
    } cases[] = {
        {"no faults", {}, true, false},
        {"disk full making the new file", {{"create", ERROR_DISK_FULL}}, false, false},
        {"no room left", {{"create", ERROR_HANDLE_DISK_FULL}}, false, false},
        {"disk full writing", {{"write", ERROR_DISK_FULL}}, false, false},
        {"I/O error flushing", {{"flush", ERROR_IO_DEVICE}}, false, false},
        {"replace failing", {{"replace", ERROR_IO_DEVICE}}, false, false},
        {"replace refused", {{"replace", ERROR_ACCESS_DENIED}}, true, true},
        {"a name taken", {{"create", ERROR_FILE_EXISTS}}, true, false},
        {"folder refuses", {{"create", ERROR_ACCESS_DENIED}}, true, true},
        {"write-protected medium", {{"create", ERROR_WRITE_PROTECT}}, true, true},
        {"in place, no room",
         {{"create", ERROR_ACCESS_DENIED}, {"allocate", ERROR_DISK_FULL}},
         false,
         true},
        {"not to be opened for writing", {{"open", ERROR_ACCESS_DENIED}}, false, true},
        {"in place, the close fails",
         {{"create", ERROR_ACCESS_DENIED}, {"close", ERROR_IO_DEVICE}},
         false,
         true},
    };
    const fs::path file = dir / L"keep \u00FC.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary) << old;
        const std::uint64_t before = fileIndex(file);
        setText(Text, L"a longer new text\nof two lines\n");
        host.sent.clear();
        {
            const Faulting faulting(c.faults);
            trigger(Save, file);
        }
        EXPECT_EQ(bytesOf(file), c.stored ? "a longer new text\r\nof two lines\r\n" : old);
        if (c.inPlace || !c.stored)
            EXPECT_EQ(fileIndex(file), before) << "in place";
        else
            EXPECT_NE(fileIndex(file), before) << "a new file";
        EXPECT_EQ(names(), std::vector<fs::path>{file.filename()}) << "nothing left over";
        EXPECT_EQ(on(Done).size(), 2u) << "a pulse after the dialog";
        fs::remove(file);
    }
}

// On a real full disk (a small tmpfs, where the tests may mount one), a file
// written in place keeps its old text whole: room that cannot be had is never
// written into. So does the safe path.
TEST_F(WindowsTextFileFaults, AFullDiskKeepsTheOldText) {
    const char* where = std::getenv("WH_FULL_DISK");
    const fs::path disk = where ? fs::path("Z:" + std::string(where)) : fs::path();
    if (!where || !fs::exists(disk / ".mounted"))
        GTEST_SKIP() << "no small tmpfs mounted for a full disk (that needs root)";
    const std::string old(100000, 'o');
    const struct {
        const char* name;
        std::vector<Fault> faults;
        bool secondName;
    } cases[] = {
        {"safe path", {}, false},
        {"a second name: in place", {}, true},
        {"the folder takes no new file: in place", {{"create", ERROR_ACCESS_DENIED}}, false},
    };
    const fs::path file = disk / L"notes \u00FC.txt";
    const fs::path other = disk / L"other name.txt";
    const fs::path filler = disk / L"filler";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary) << old;
        if (c.secondName) {
            ASSERT_TRUE(CreateHardLinkW(other.c_str(), file.c_str(), nullptr));
        }
        {
            // The rest of the disk filled up but for less room than the new
            // text needs, so that a write runs out part of the way.
            std::ofstream fill(filler, std::ios::binary);
            const std::string block(4096, 'f');
            while (fill.write(block.data(), std::streamsize(block.size())) && fill.flush()) {
            }
        }
        fs::resize_file(filler, fs::file_size(filler) - 256 * 1024);
        setText(Text, std::wstring(600000, L'n'));
        {
            const Faulting faulting(c.faults);
            trigger(Save, file);
        }
        EXPECT_TRUE(bytesOf(file) == old) << "the old text, whole";
        EXPECT_EQ(fs::file_size(file), old.size());
        if (c.secondName) {
            EXPECT_TRUE(bytesOf(other) == old);
        }
        fs::remove(filler);
        fs::remove(other);
        fs::remove(file);
        EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1)
            << "nothing left but the mark";
    }
}

// A save through a link writes the file it names and leaves the link; one
// through a dangling link makes the file it names (links made from the Linux
// side, tests/safe_save/links.sh).
TEST_F(WindowsTextFile, SavesThroughLinks) {
    const char* where = std::getenv("WH_SAVE_LINKS");
    const fs::path links = where ? fs::path("Z:" + std::string(where)) : fs::path();
    if (!where || !fs::exists(links / "real"))
        GTEST_SKIP() << "no links made from the Linux side (links.sh, run by ctest)";
    const fs::path real = links / "real";
    const struct {
        const char* name;
        fs::path link, named;
        std::vector<fs::path> inReal; // afterwards
    } cases[] = {
        {"a link", links / "link.txt", real / "target.txt", {"target.txt"}},
        {"a dangling link", links / "dangling.txt", real / "made.txt", {"made.txt", "target.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setText(Text, L"new\n");
        trigger(Save, c.link);
        EXPECT_EQ(bytesOf(c.named), "new\r\n");
        EXPECT_NE(fileIndex(c.link), 0u);
        EXPECT_EQ(fileIndex(c.link), fileIndex(c.named)) << "still a link to the file";
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(real)) left.push_back(e.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.inReal) << "nothing left beside the file";
    }
}

// A read-only file is refused exactly where an open for writing is; a long
// name still gets a new file beside it.
TEST_F(WindowsTextFile, ReadOnlyFilesAndLongNames) {
    const fs::path readOnly = dir / L"read-only.txt";
    std::ofstream(readOnly, std::ios::binary) << "theirs";
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE probe = CreateFileW(readOnly.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    const bool writable = probe != INVALID_HANDLE_VALUE;
    if (writable) CloseHandle(probe);
    setText(Text, L"mine");
    trigger(Save, readOnly);
    EXPECT_EQ(bytesOf(readOnly), writable ? "mine" : "theirs");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove(readOnly);

    const fs::path longName = dir / (std::wstring(246, L'l') + L".txt");
    std::ofstream(longName, std::ios::binary) << "old";
    const std::uint64_t before = fileIndex(longName);
    trigger(Save, longName);
    EXPECT_EQ(bytesOf(longName), "mine");
    EXPECT_NE(fileIndex(longName), before) << "a new file renamed over the old";
    EXPECT_EQ(names(), std::vector<fs::path>{longName.filename()});
}

} // namespace
