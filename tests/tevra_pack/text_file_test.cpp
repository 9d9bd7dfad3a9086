// Text File through the module file: triggers, modal and later dialogs, load
// and save, the bare-name rule through the host's resolution, re-reading,
// the pulse, and files that must not be read or lost.
#include "TextFileIo.h"
#include "file_probes.h"
#include "tevra_gui.h"
#include "text_file_faults.h"
#include "unprivileged.h"

// After the framework's headers: glibc's fcntl.h defines LOCK_READ.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using text_file_faults::Fault;
using text_file_faults::Faulting;
using namespace tevra_test;
namespace fs = std::filesystem;
using wh_host::Completion;
using wh_host::DialogAnswer;
using wh_test::attributeOf;
using wh_test::inodeOf;
using wh_test::namesIn;
using wh_test::readBytes;
using wh_test::writeBytes;

enum Pin : int32 { Text, Path, Extension, Load, Save, Done, Choice };

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Sets a user attribute; false where the file system takes none.
bool setUserAttribute(const fs::path& p, const std::string& value) {
    return ::setxattr(p.c_str(), "user.note", value.data(), value.size(), 0) == 0;
}

// An access ACL in the kernel's form: the owner rw, user 4242 r, the group
// r, the mask rw, others nothing (mode 0660).
std::string accessAcl() {
    using namespace wh_test;
    return aclBytes({{AclUserObj, 6, aclNoId},
                     {AclUser, 4, 4242},
                     {AclGroupObj, 4, aclNoId},
                     {AclMask, 6, aclNoId},
                     {AclOther, 0, aclNoId}});
}

// Whether this process could open p for writing, as any program would.
bool openableForWriting(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// While it lives, no file of this process grows beyond `bytes`: a write or a
// reservation past it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*previous_)(int);
    rlimit old_{};
};

class TextFileTest : public ::testing::Test {
protected:
    explicit TextFileTest(const char* moduleFile = "Tevra-Pack")
        : moduleFile_(moduleFile),
          dir(fs::temp_directory_path() /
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

    void make(bool resolves = true, bool faultReport = true) {
        wh_host::GuiHostOptions options;
        if (resolves) options.filesFolder = files;
        options.faultReport = faultReport;
        f = std::make_unique<GuiFixture>(*wh_test::builtModuleFile(moduleFile_).file.factory(),
                                         L"Tevra-Text File", 2, options);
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

    const char* moduleFile_;
    fs::path dir, files;
    std::unique_ptr<GuiFixture> f;
};

// The same through the tests' own module file, whose file calls fail where a
// test asks.
class TextFileFaultTest : public TextFileTest {
protected:
    TextFileFaultTest() : TextFileTest(text_file_faults::faultingModuleFile) {}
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
    {
        const FileSizeLimit limit(4096);
        saveTo(file);
    }
    EXPECT_EQ(readBytes(file), "the user's text");
    EXPECT_EQ(pulses(), (std::vector<bool>{true, false})) << "a save was tried";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"files", "keep.txt"}));
}

// A link is written through to the file it names, which keeps its mode; a
// dangling link creates the file it names, as an open would; the link stays.
TEST_F(TextFileTest, SaveWritesThroughALink) {
    const struct {
        const char* name;
        bool targetExists;
        std::vector<std::pair<std::string, std::string>> links; // name, what it holds
    } cases[] = {
        {"to a file", true, {{"link.txt", "target.txt"}}},
        {"dangling", false, {{"link.txt", "target.txt"}}},
        {"dangling, absolute", false, {{"link.txt", "ABS"}}},
        {"a chain of links, dangling",
         false,
         {{"link.txt", "sub/l2"}, {"sub/l2", "../target.txt"}}},
    };
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        const fs::path folder = dir / "links";
        fs::remove_all(folder);
        fs::create_directories(folder / "sub");
        const fs::path target = folder / "target.txt";
        if (c.targetExists) {
            writeBytes(target, "old");
            fs::permissions(target, mode);
        }
        for (const auto& [name, to] : c.links)
            fs::create_symlink(to == "ABS" ? target : fs::path(to), folder / name);
        f->module->setUtf8(Text, "new");
        saveTo(folder / "link.txt");
        EXPECT_EQ(readBytes(target), "new");
        for (const auto& [name, to] : c.links) EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
        if (c.targetExists) {
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, mode);
        }
    }
}

// The safe path renames a new file over the old one (a new inode); in place
// keeps the old inode. In place only where the folder takes no new file, the
// file has further names, or a property of it cannot be carried over.
TEST_F(TextFileFaultTest, WhichWayASaveGoes) {
    const struct {
        const char* name;
        std::string fileName;
        std::vector<Fault> faults;
        bool inPlace;
        bool hardLink = false; // a rename would leave the other name with the old text
        bool attribute = false;
    } cases[] = {
        {"plain", "plain.txt", {}, false},
        {"a 250-byte name", std::string(246, 'l') + ".txt", {}, false},
        {"hard link", "linked.txt", {}, true, true},
        {"no permission to create", "a.txt", {{"create", EACCES}}, true},
        {"not permitted to create", "a.txt", {{"create", EPERM}}, true},
        {"read-only file system", "a.txt", {{"create", EROFS}}, true},
        {"a name taken", "a.txt", {{"create", EEXIST}}, false},
        {"mode not carried over", "a.txt", {{"fchmod", EPERM}}, true},
        {"attribute not carried over", "a.txt", {{"fsetxattr", EPERM}}, true, false, true},
        {"attributes not listed", "a.txt", {{"flistxattr", EACCES}}, true},
        // A bind-mounted file, and one the rename cannot reach.
        {"a mount point", "a.txt", {{"rename", EBUSY}}, true},
        {"another file system", "a.txt", {{"rename", EXDEV}}, true},
    };
    std::string notRun; // rows this machine or user cannot run
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        const fs::path file = files / c.fileName;
        writeBytes(file, "a longer old text");
        if (c.attribute && !setUserAttribute(file, "kept")) {
            notRun += std::string(notRun.empty() ? "" : "; ") + c.name;
            continue;
        }
        const fs::path other = dir / "other name.txt";
        if (c.hardLink) fs::create_hard_link(file, other);
        const ino_t before = inodeOf(file);
        f->module->setUtf8(Text, "short");
        {
            const Faulting faulting(c.faults);
            saveTo(file);
        }
        EXPECT_EQ(readBytes(file), "short");
        EXPECT_EQ(inodeOf(file) == before, c.inPlace);
        EXPECT_EQ(namesIn(files), std::vector<std::string>{c.fileName}) << "nothing left over";
        if (c.attribute) {
            EXPECT_EQ(attributeOf(file, "user.note"), "kept");
        }
        if (c.hardLink) {
            EXPECT_EQ(readBytes(other), "short");
            fs::remove(other);
        }
        fs::remove(file);
    }
    if (!notRun.empty()) GTEST_SKIP() << "no user attributes here: " << notRun;
}

// A real read-only folder: the file is written in place. (The fault table
// above makes the same refusal for a user who writes into any folder.) Root
// writes into any folder: as root the save is made by an unprivileged owner
// of the folder and the file, in a child.
TEST_F(TextFileTest, ReadOnlyFolderWritesInPlace) {
    const fs::path file = files / "inplace.txt";
    writeBytes(file, "a longer old text");
    const ino_t before = inodeOf(file);
    if (::geteuid() == 0) {
        for (const fs::path& p : {dir, files, file})
            ASSERT_EQ(::chown(p.c_str(), wh_test::unprivilegedId, wh_test::unprivilegedId), 0);
    }
    fs::permissions(files, fs::perms::owner_read | fs::perms::owner_exec);
    f->module->setUtf8(Text, "short");
    enum class Ran { Saved, FolderWritable };
    const std::optional<Ran> ran = wh_test::asUnprivileged([&] {
        if (::access(files.c_str(), W_OK) == 0) return Ran::FolderWritable;
        saveTo(file);
        return Ran::Saved;
    });
    fs::permissions(files, fs::perms::owner_all);
    ASSERT_TRUE(ran) << "the child did not become an unprivileged user";
    if (*ran == Ran::FolderWritable) GTEST_SKIP() << "this user may write into a read-only folder";
    EXPECT_EQ(readBytes(file), "short");
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_EQ(namesIn(files), std::vector<std::string>{"inplace.txt"});
}

// No room, no inode, a quota or an I/O error fails the save with the old
// file as it was, the temporary file gone, and no try in place. In place,
// room for the whole text is had first or nothing is written.
TEST_F(TextFileFaultTest, NoRoomFailsTheSaveWithTheOldFileUntouched) {
    const struct {
        const char* name;
        std::vector<Fault> faults;
        bool attribute = false;
    } cases[] = {
        {"no room for the temporary file", {{"create", ENOSPC}}},
        {"a quota on the temporary file", {{"create", EDQUOT}}},
        {"I/O error making it", {{"create", EIO}}},
        {"disk full", {{"write", ENOSPC}}},
        {"I/O error writing", {{"write", EIO}}},
        {"I/O error at the sync", {{"fsync", EIO}}},
        {"a quota at the close", {{"close", EDQUOT}}},
        {"I/O error at the rename", {{"rename", EIO}}},
        {"no room for an attribute", {{"fsetxattr", ENOSPC}}, true},
        {"in place, no room", {{"create", EACCES}, {"fallocate", ENOSPC}}},
        {"in place, a quota", {{"create", EROFS}, {"fallocate", EDQUOT}}},
        // After the room was reserved: neither padded nor cut.
        {"in place, I/O error writing", {{"create", EACCES}, {"write", EIO}}},
    };
    const std::string old = "the user's text";
    std::string notRun; // rows this machine or user cannot run
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        const fs::path file = files / "keep.txt";
        writeBytes(file, old);
        if (c.attribute && !setUserAttribute(file, "kept")) {
            notRun += std::string(notRun.empty() ? "" : "; ") + c.name;
            continue;
        }
        const ino_t before = inodeOf(file);
        f->module->setUtf8(Text, std::string(100000, 'n'));
        f->host->transmissions.clear();
        {
            const Faulting faulting(c.faults);
            saveTo(file);
        }
        EXPECT_TRUE(readBytes(file) == old) << "the old text";
        EXPECT_EQ(inodeOf(file), before);
        EXPECT_EQ(namesIn(files), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(pulses(), (std::vector<bool>{true, false})) << "a save was tried";
        fs::remove(file);
    }
    if (!notRun.empty()) GTEST_SKIP() << "no user attributes here: " << notRun;
}

// The kernel's own refusal of room (a file size limit) in place: nothing of
// the longer text is written.
TEST_F(TextFileFaultTest, InPlaceWithoutRoomWritesNothing) {
    const fs::path file = files / "keep.txt";
    writeBytes(file, "the user's text");
    f->module->setUtf8(Text, std::string(100000, 'n'));
    {
        const FileSizeLimit limit(8192);
        const Faulting faulting({{"create", EACCES}});
        saveTo(file);
    }
    EXPECT_EQ(readBytes(file), "the user's text");
}

// A save is refused, the file unwritten, exactly where an ordinary open for
// writing is refused (root opens any file for writing).
TEST_F(TextFileFaultTest, RefusedWhereAnOpenForWritingIs) {
    const struct {
        const char* name;
        fs::perms mode;
        bool otherOwner;
        std::vector<Fault> faults;
    } cases[] = {
        {"read-only file",
         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         false,
         {}},
        {"another owner's file",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
             fs::perms::others_read,
         true,
         {}},
        // Refused for reading and writing, and then for writing alone.
        {"open refused",
         fs::perms::owner_read | fs::perms::owner_write,
         false,
         {{"open", EACCES, 2}}},
        {"open on a read-only file system",
         fs::perms::owner_read | fs::perms::owner_write,
         false,
         {{"open", EROFS}}},
    };
    std::string notRun; // rows this machine or user cannot run
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        const fs::path file = files / "theirs.txt";
        writeBytes(file, "their text");
        fs::permissions(file, c.mode);
        struct stat owner {};
        const uid_t other = ::geteuid() == 65534 ? 1 : 65534;
        if (c.otherOwner && ::chown(file.c_str(), other, other) != 0) {
            notRun += std::string(notRun.empty() ? "" : "; ") + c.name;
            fs::remove(file);
            continue;
        }
        ::stat(file.c_str(), &owner);
        const bool refused = !c.faults.empty() || !openableForWriting(file);
        const ino_t before = inodeOf(file);
        f->module->setUtf8(Text, "mine");
        {
            const Faulting faulting(c.faults);
            saveTo(file);
        }
        EXPECT_EQ(readBytes(file), refused ? "their text" : "mine");
        if (refused) {
            EXPECT_EQ(inodeOf(file), before);
        }
        struct stat after {};
        ::stat(file.c_str(), &after);
        EXPECT_EQ(after.st_mode, owner.st_mode);
        EXPECT_EQ(after.st_uid, owner.st_uid);
        EXPECT_EQ(after.st_gid, owner.st_gid);
        EXPECT_EQ(namesIn(files), std::vector<std::string>{"theirs.txt"});
        fs::remove(file);
    }
    if (!notRun.empty()) GTEST_SKIP() << "a file of another owner needs root: " << notRun;
}

// The renamed file keeps the old one's owner, group, mode, ACL and user
// attributes; where the group cannot be set, the file is written in place.
TEST_F(TextFileFaultTest, ASaveKeepsOwnerGroupModeAndAttributes) {
    const struct {
        const char* name;
        std::vector<Fault> faults;
        bool inPlace;
    } cases[] = {
        {"carried over", {}, false},
        {"group not permitted", {{"fchown", EPERM}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        const fs::path file = files / "owned.txt";
        writeBytes(file, "old");
        // root:nogroup where root runs the test; the test's own group else,
        // which the temporary file has already (no change of owner needed).
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(file.c_str(), 0, 65534), 0);
        }
        const std::string acl = accessAcl();
        const bool attributes =
            setUserAttribute(file, "kept") &&
            ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
        if (!attributes) std::cout << "no user attributes or ACLs here: " << c.name << "\n";
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::group_write);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const auto aclBefore = attributeOf(file, "system.posix_acl_access");
        f->module->setUtf8(Text, "new");
        {
            const Faulting faulting(c.faults);
            saveTo(file);
        }
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(readBytes(file), "new");
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Without a change of owner the fault is never met.
        if (root) {
            EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
        }
        if (attributes) {
            EXPECT_EQ(attributeOf(file, "user.note"), "kept");
            EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), aclBefore);
            EXPECT_EQ(aclBefore, acl);
        }
        EXPECT_EQ(namesIn(files), std::vector<std::string>{"owned.txt"});
        fs::remove(file);
    }
}

// A private file stays private in a folder whose default ACL grants another
// user access: the saved file has the old file's mode and no ACL.
TEST_F(TextFileTest, APrivateFileStaysPrivateUnderAFolderDefaultAcl) {
    std::string folderAcl = accessAcl(); // its user entry, 4242, as the folder's default
    const fs::path file = files / "private.txt";
    writeBytes(file, "old");
    fs::permissions(file, fs::perms(0640));
    if (::setxattr(files.c_str(), "system.posix_acl_default", folderAcl.data(), folderAcl.size(),
                   0) != 0)
        GTEST_SKIP() << "no default ACLs on this file system";
    f->module->setUtf8(Text, "new");
    saveTo(file);
    EXPECT_EQ(readBytes(file), "new");
    EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), std::nullopt) << "no ACL added";
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
}

// A name chosen in the dialog that is not UTF-8 is saved to and loaded from
// the file of those bytes, which the text pin cannot hold; no other file is
// touched.
TEST_F(TextFileTest, ANameThatIsNotUtf8) {
    const std::string chosen = files.string() + "/caf\xE9.txt";
    const std::string shown = files.string() + "/caf\xEF\xBF\xBD.txt";
    writeBytes(shown, "another file");
    f->module->setUtf8(Text, "mine");
    f->host->platform().answerNextDialog({Completion::AtOnce, 0, chosen});
    press(Save);
    release(Save);
    EXPECT_EQ(readBytes(chosen), "mine");
    EXPECT_EQ(readBytes(shown), "another file");

    writeBytes(chosen, "mine, changed");
    f->module->setInt(Choice, 1); // re-read
    EXPECT_EQ(f->lastText(Text), L"mine, changed");
    f->host->platform().answerNextDialog({Completion::AtOnce, 0, chosen});
    press(Load);
    release(Load);
    EXPECT_EQ(f->lastText(Text), L"mine, changed");
    EXPECT_EQ(readBytes(shown), "another file");
}

// What it could not do goes to the host's fault report, naming the file and
// the cause; to a host without the report the module is as it was: the same
// pins, the same pulse, the same files.
TEST_F(TextFileTest, ASaveOrLoadItCouldNotDoIsReported) {
    const fs::path big = dir / "big.txt";
    writeBytes(big, "x");
    fs::resize_file(big, tevra_text_file::maxFileBytes + 1); // sparse
    const std::string d = utf8(dir);
    const struct {
        const char* name;
        std::vector<int32> triggers; // pressed in order, then the first released
        std::string chosen;          // the dialog's answer
        bool resolves;               // the host gives bare names a folder
        std::vector<std::string> reports;
        std::vector<bool> pulse;
    } cases[] = {
        {"save into a folder that does not exist",
         {Save},
         d + "/none/a.txt",
         true,
         {"cannot save \"" + d + "/none/a.txt\": No such file or directory"},
         {true, false}},
        {"save over a folder",
         {Save},
         d,
         true,
         {"cannot save \"" + d + "\": Is a directory"},
         {true, false}},
        {"save to a bare name the host gives no folder",
         {Save},
         "a.txt",
         false,
         {"cannot save \"a.txt\": the host gives no folder for a bare file name"},
         {true, false}},
        {"load of a file that is not there",
         {Load},
         d + "/missing.txt",
         true,
         {"cannot load \"" + d + "/missing.txt\": No such file or directory"},
         {}},
        {"load of a file too large",
         {Load},
         d + "/big.txt",
         true,
         {"cannot load \"" + d + "/big.txt\": larger than 16 MiB"},
         {}},
        {"load and save of a new file", {Load, Save}, d + "/new.txt", true, {}, {true, false}},
        {"a save that works", {Save}, d + "/saved.txt", true, {}, {true, false}},
    };
    for (const auto& c : cases) {
        for (const bool reported : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (reported ? "" : ", a host without the report"));
            make(c.resolves, reported);
            f->module->setUtf8(Text, "mine");
            f->host->transmissions.clear();
            answer(c.chosen);
            for (const int32 trigger : c.triggers) press(trigger);
            release(c.triggers.front());
            EXPECT_EQ(f->host->faults().lines(), reported ? c.reports : std::vector<std::string>{});
            EXPECT_EQ(pulses(), c.pulse);
            EXPECT_EQ(f->lastText(Text), std::nullopt);
            EXPECT_EQ(fs::exists(dir / "none"), false);
            EXPECT_EQ(readBytes(dir / "new.txt"), c.chosen == d + "/new.txt" ? "mine" : "");
            fs::remove(dir / "new.txt");
        }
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
