// Text File through the module file: triggers, modal and later dialogs, load
// and save, the bare-name rule through the host's resolution, re-reading,
// the pulse, and files that must not be read or lost.
#include "TextFileIo.h"
#include "tevra_gui.h"

// After the framework's headers: glibc's fcntl.h defines LOCK_READ.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using namespace tevra_test;
namespace fs = std::filesystem;
using wh_host::Completion;
using wh_host::DialogAnswer;

enum Pin : int32 { Text, Path, Extension, Load, Save, Done, Choice };

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

class TextFileTest : public ::testing::Test {
protected:
    TextFileTest()
        : dir(fs::temp_directory_path() /
              ("tevra-text-file-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          files(dir / "files") {
        fs::remove_all(dir);
        fs::create_directories(files);
    }
    ~TextFileTest() override {
        f.reset();
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    void SetUp() override { make(); }

    void make(bool resolves = true) {
        wh_host::GuiHostOptions options;
        if (resolves) options.filesFolder = files;
        f = std::make_unique<GuiFixture>(L"Tevra-Text File", 2, options);
        ASSERT_TRUE(f->module);
        f->module->setText(Extension, L"txt");
    }
    void press(int32 pin) { f->module->setBool(pin, true); }
    void release(int32 pin) { f->module->setBool(pin, false); }
    void answer(const fs::path& p, Completion when = Completion::AtOnce, int32 result = 0) {
        f->host->platform().answerNextDialog({when, result, utf8(p)});
    }
    std::vector<bool> pulses() const {
        std::vector<bool> v;
        for (const auto& t : f->host->transmissions)
            if (t.pinId == Done) v.push_back(t.asBool());
        return v;
    }
    // Saves pin 0's text to p through a modal save dialog.
    void saveTo(const fs::path& p) {
        answer(p);
        press(Save);
        release(Save);
    }

    fs::path dir, files;
    std::unique_ptr<GuiFixture> f;
};

TEST_F(TextFileTest, AReleaseOpensTheDialog) {
    const struct {
        const char* name;
        std::vector<std::pair<int32, bool>> steps;
        std::vector<int32> types;
    } cases[] = {
        {"press load", {{Load, true}}, {}},
        {"release load", {{Load, true}, {Load, false}}, {0}},
        {"release save", {{Save, true}, {Save, false}}, {1}},
        {"both held, load released", {{Load, true}, {Save, true}, {Load, false}}, {1}},
        {"false again", {{Load, false}, {Load, false}}, {}},
    };
    for (const auto& c : cases) {
        make();
        for (const auto& [pin, value] : c.steps) f->module->setBool(pin, value);
        std::vector<int32> types;
        for (const auto& d : f->host->platform().dialogs()) types.push_back(d->type);
        EXPECT_EQ(types, c.types) << c.name;
    }
}

TEST(TextFile, WithoutFileDialogsNothingIsShown) {
    wh_host::GuiHostOptions options;
    options.fileDialogs = false;
    GuiFixture f(L"Tevra-Text File", 2, options);
    for (int32 pin : {Save, Load}) {
        f.module->setBool(pin, true);
        f.module->setBool(pin, false);
    }
    EXPECT_TRUE(f.host->platform().dialogs().empty());
    EXPECT_TRUE(f.host->transmissions.empty()) << "no pulse";
}

TEST_F(TextFileTest, DialogOffersTheExtensionsAndThePath) {
    f->module->setText(Extension, L"txt,csv");
    f->module->setUtf8(Path, "/some/where/notes.txt");
    press(Load);
    release(Load);
    const auto& d = *f->host->platform().dialogs().at(0);
    EXPECT_EQ(d.extensions,
              (std::vector<std::pair<std::string, std::string>>{{"txt", ""}, {"csv", ""}}));
    EXPECT_EQ(d.fileName, "notes.txt");
    EXPECT_EQ(d.folder, "/some/where");
}

// A modal dialog completes inside the show call and sees the pressed trigger.
TEST_F(TextFileTest, ModalDialogLoadsOrSaves) {
    const fs::path file = dir / "a.txt";
    const struct {
        const char* name;
        int32 trigger;
        int32 result;
        std::string loaded;      // pin 0 afterwards (empty: nothing sent)
        std::string fileAfter;   // the file's bytes afterwards
        std::vector<bool> pulse; // on pin 5
    } cases[] = {
        {"load", Load, 0, "old\r\nline", "old\r\nline", {}},
        {"save", Save, 0, "", "mine\n", {true, false}},
        {"cancelled load", Load, -1, "", "old\r\nline", {}},
        {"cancelled save", Save, -1, "", "old\r\nline", {}},
    };
    for (const auto& c : cases) {
        make();
        writeBytes(file, "old\r\nline");
        f->module->setUtf8(Text, "mine\n");
        f->host->transmissions.clear();
        answer(file, Completion::AtOnce, c.result);
        press(c.trigger);
        release(c.trigger);
        EXPECT_EQ(f->lastText(Text).value_or(L""), wh::wideFromUtf8(c.loaded)) << c.name;
        EXPECT_EQ(readBytes(file), c.fileAfter) << c.name;
        EXPECT_EQ(pulses(), c.pulse) << c.name;
        EXPECT_EQ(f->lastText(Path).has_value(), c.result == 0) << c.name;
        EXPECT_EQ(f->host->platform().pendingCount(), 0u);
    }
}

// A completion after the show returned sees both triggers released: it only
// names the file.
TEST_F(TextFileTest, LaterCompletionOnlySetsThePath) {
    const fs::path file = dir / "b.txt";
    writeBytes(file, "there");
    for (int32 trigger : {Load, Save}) {
        answer(file, Completion::Later);
        press(trigger);
        release(trigger);
        EXPECT_EQ(f->host->platform().completePending(), 1);
        EXPECT_EQ(f->lastText(Path), wh::wideFromUtf8(utf8(file)));
        EXPECT_EQ(f->lastText(Text), std::nullopt);
        EXPECT_EQ(readBytes(file), "there");
        EXPECT_TRUE(pulses().empty());
    }
}

TEST_F(TextFileTest, BothHeldReadsThenWritesBack) {
    const struct {
        const char* name;
        bool exists;
        std::string fileAfter;
    } cases[] = {{"existing file", true, "theirs"}, {"new file", false, "mine"}};
    for (const auto& c : cases) {
        make();
        const fs::path file = dir / "both.txt";
        fs::remove(file);
        if (c.exists) writeBytes(file, "theirs");
        f->module->setUtf8(Text, "mine");
        answer(file);
        press(Load);
        press(Save);
        release(Load);
        EXPECT_EQ(f->host->platform().dialogs().back()->type, 1) << c.name;
        EXPECT_EQ(readBytes(file), c.fileAfter) << c.name;
        EXPECT_EQ(f->lastText(Text),
                  c.exists ? std::optional<std::wstring>(L"theirs") : std::nullopt)
            << c.name;
    }
}

// A file where the host finds files of its name and type is kept by its bare
// name, and loading and saving still reach it through the host.
TEST_F(TextFileTest, BareNameThroughTheHostsResolution) {
    const struct {
        const char* name;
        fs::path file;
        std::wstring extensions;
        bool bare;
    } cases[] = {
        {"in the files folder", files / "song.txt", L"txt", true},
        {"elsewhere", dir / "song.txt", L"txt", false},
        {"another extension", files / "song.log", L"txt", false},
        {"a list of extensions", files / "song.txt", L"txt,log", false},
    };
    for (const auto& c : cases) {
        make();
        f->module->setText(Extension, c.extensions);
        writeBytes(c.file, "first");
        answer(c.file);
        press(Load);
        release(Load);
        const std::wstring expected =
            c.bare ? c.file.filename().wstring() : wh::wideFromUtf8(utf8(c.file));
        EXPECT_EQ(f->lastText(Path), expected) << c.name;
        EXPECT_EQ(f->lastText(Text), L"first") << c.name;
        f->module->setUtf8(Text, "second");
        saveTo(c.file);
        EXPECT_EQ(readBytes(c.file), "second") << c.name;
        fs::remove(c.file);
    }
}

// A bare name the host gives no path for opens nothing, not a file of that
// name in the working folder.
TEST_F(TextFileTest, BareNameWithoutAHostPathOpensNothing) {
    make(false);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    writeBytes(dir / "here.txt", "do not read");
    f->module->setUtf8(Path, "here.txt");
    f->module->setInt(Choice, 1);
    f->module->setUtf8(Text, "mine");
    saveTo("here.txt");
    fs::current_path(before);
    EXPECT_EQ(f->lastText(Text), std::nullopt);
    EXPECT_EQ(readBytes(dir / "here.txt"), "do not read");
}

TEST_F(TextFileTest, ChoiceChangeReReads) {
    const fs::path file = dir / "c.txt";
    writeBytes(file, "one");
    f->module->setUtf8(Path, utf8(file));
    f->module->setInt(Choice, 0);
    EXPECT_EQ(f->lastText(Text), std::nullopt) << "a first 0 reads nothing";
    f->module->setInt(Choice, 3);
    EXPECT_EQ(f->texts(Text), std::vector<std::wstring>{L"one"});
    writeBytes(file, "two");
    f->module->setInt(Choice, 3);
    EXPECT_EQ(f->texts(Text).size(), 1u) << "the same choice again";
    f->module->setInt(Choice, 4);
    EXPECT_EQ(f->lastText(Text), L"two");
    fs::remove(file);
    f->module->setInt(Choice, 5);
    EXPECT_EQ(f->lastText(Text), L"two") << "a missing file";
    writeBytes(file, "three");
    f->module->setInt(Choice, 5);
    EXPECT_EQ(f->lastText(Text), L"two") << "5 was recorded although nothing was read";
    writeBytes(file, "");
    f->module->setInt(Choice, 6);
    EXPECT_EQ(f->lastText(Text), L"") << "an empty file";
}

// What is not a readable regular file of a sane size changes neither pin 0
// nor what a save writes, and never blocks.
TEST_F(TextFileTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    const fs::path fifo = dir / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = dir / "big.txt";
    writeBytes(big, "x");
    fs::resize_file(big, tevra_text_file::maxFileBytes + 1); // sparse
    const fs::path atBound = dir / "bound.txt";
    writeBytes(atBound, "y");
    fs::resize_file(atBound, tevra_text_file::maxFileBytes);
    const struct {
        const char* name;
        fs::path path;
        bool read;
    } cases[] = {
        {"directory", files, false},
        {"FIFO", fifo, false},
        {"device", "/dev/zero", false},
        {"too large", big, false},
        {"missing", dir / "no", false},
        {"at the bound", atBound, true},
        {"read error", "/proc/self/mem", false}, // regular, and its first read fails
    };
    for (const auto& c : cases) {
        make();
        f->module->setUtf8(Text, "kept");
        f->module->setUtf8(Path, utf8(c.path));
        f->module->setInt(Choice, 1);
        EXPECT_EQ(f->lastText(Text).has_value(), c.read) << c.name;
        if (c.read) continue;
        const fs::path out = dir / "out.txt";
        saveTo(out);
        EXPECT_EQ(readBytes(out), "kept") << c.name;
    }
}

// Saving writes a whole new file and renames it over the old one: when the
// disk fills up half-way the old file is as it was, and nothing is left over.
TEST_F(TextFileTest, FailedSaveKeepsTheOldFile) {
    const fs::path file = dir / "keep.txt";
    writeBytes(file, "the user's text");
    f->module->setUtf8(Text, std::string(100000, 'n'));
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    saveTo(file);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(readBytes(file), "the user's text");
    EXPECT_EQ(pulses(), (std::vector<bool>{true, false})) << "a save was tried";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"files", "keep.txt"}));
}

TEST_F(TextFileTest, SaveWritesThroughALinkAndKeepsTheMode) {
    const fs::path target = dir / "target.txt";
    const fs::path link = dir / "link.txt";
    writeBytes(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, link);
    f->module->setUtf8(Text, "new");
    saveTo(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Where no temporary file can be made beside it, the file is written in place.
TEST_F(TextFileTest, WithoutATemporaryFileTheSaveWritesInPlace) {
    const struct {
        const char* name;
        std::string fileName;
        bool readOnlyFolder;
        bool hardLink; // a rename would leave the other name with the old text
    } cases[] = {
        // No room for the temporary file's longer name.
        {"long name", std::string(250, 'l') + ".txt", false, false},
        {"read-only folder", "inplace.txt", true, false},
        {"hard link", "linked.txt", false, true},
    };
    for (const auto& c : cases) {
        if (c.readOnlyFolder && ::geteuid() == 0) {
            std::cout << "skipped under root, which writes into any folder: " << c.name << "\n";
            continue;
        }
        make();
        const fs::path file = files / c.fileName;
        writeBytes(file, "a longer old text");
        const fs::path other = dir / "other name.txt";
        if (c.hardLink) fs::create_hard_link(file, other);
        if (c.readOnlyFolder) fs::permissions(files, fs::perms::owner_read | fs::perms::owner_exec);
        f->module->setUtf8(Text, "short");
        saveTo(file);
        fs::permissions(files, fs::perms::owner_all);
        EXPECT_EQ(readBytes(file), "short") << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(files), {}), 1) << c.name;
        if (c.hardLink) {
            EXPECT_EQ(readBytes(other), "short") << c.name;
            fs::remove(other);
        }
        fs::remove(file);
    }
}

// A second trigger while a dialog is open drops the older one; a completion
// for a dialog (or a module) that is gone does nothing.
TEST_F(TextFileTest, OnlyTheNewestDialogCompletes) {
    writeBytes(dir / "first.txt", "1");
    writeBytes(dir / "second.txt", "2");
    answer(dir / "first.txt", Completion::Later);
    press(Load);
    release(Load);
    answer(dir / "second.txt", Completion::Later);
    press(Load);
    release(Load);
    EXPECT_EQ(f->host->platform().completePending(), 2);
    EXPECT_EQ(f->texts(Path),
              std::vector<std::wstring>{wh::wideFromUtf8(utf8(dir / "second.txt"))});

    answer(dir / "first.txt", Completion::Later);
    press(Save);
    release(Save);
    f.reset();
    EXPECT_EQ(f, nullptr);
    make();
    EXPECT_EQ(f->host->platform().completePending(), 0) << "a new host has nothing pending";
}

TEST_F(TextFileTest, CompletionAfterTheModuleIsGone) {
    auto host = f->host;
    answer(dir / "first.txt", Completion::Later);
    press(Load);
    release(Load);
    f->module.reset();
    host->transmissions.clear();
    EXPECT_EQ(host->platform().completePending(), 1);
    EXPECT_TRUE(host->transmissions.empty());
}

// Windows text mode, done by hand: what the Windows build writes for a text
// and reads back.
TEST(TextMode, ConversionsOfTheWindowsBuild) {
    const struct {
        std::string text, file;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"}, {"", ""}, {"\n\n", "\r\n\r\n"}, {"a\rb", "a\rb"}, {"\r", "\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tevra_text_file::lfToCrlf(c.text), c.file);
        EXPECT_EQ(tevra_text_file::crlfToLf(c.file), c.text);
    }
    EXPECT_EQ(tevra_text_file::crlfToLf("\r\r\n"), "\r\n");
}

} // namespace
