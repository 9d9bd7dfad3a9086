// Text File saves as a person meets them through `wh-host gui`: the shipped
// module file for what a file system does by itself, the tests' own module
// file (TextFileFaults.whm) where a call is to fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "../support/file_probes.h"
#include "../support/scratch_dir.h"
#include "module_driver.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using wh_test::attributeOf;
using wh_test::inodeOf;

const std::string oldText = "the user's old text, longer than the new one";

std::string moduleFile(const std::string& name) { return wh_test::builtModulePath(name); }

// Pins Text=TEXT and Save pressed and released, with the dialog answering `file`.
std::string saveThroughGui(const std::string& module, const std::string& faults,
                           const std::string& file, const std::string& text, int* status) {
    const std::string env =
        faults.empty() ? "" : "WH_SAVE_FAULTS=" + wh_test::shellQuote(faults) + " ";
    return wh_test::runProgram(env + WH_HOST_EXE + " gui " + moduleFile(module) +
                                   " \"Tevra-Text File\" --pin " +
                                   wh_test::shellQuote("Text=" + text) + " --dialog " +
                                   wh_test::shellQuote(file) + " --pin Save=true --pin Save=false",
                               status);
}

// A default ACL that gives user 65534 read and write.
std::string defaultAclForNobody() {
    using namespace wh_test;
    return aclBytes({{AclUserObj, 7, aclNoId},
                     {AclUser, 6, 65534},
                     {AclGroupObj, 5, aclNoId},
                     {AclMask, 7, aclNoId},
                     {AclOther, 0, aclNoId}});
}

// A failed save leaves the old text byte for byte; a mount point (the rename
// refused with EBUSY) is written in place; nothing is left beside the file.
TEST(TextFileThroughWhHost, SavesUnderFaults) {
    const struct {
        const char* name;
        std::string faults;
        bool stored;
        bool sameFile; // the old inode: in place, or untouched
    } cases[] = {
        {"no faults", "", true, false},
        {"a bind-mounted file", "rename=16", true, true},
        {"I/O error in the middle of writing in place", "rename=16 write=5@/notes.txt", false,
         true},
        {"disk full", "write=28", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wh_test::ScratchDir dir("text-file-host");
        const fs::path file = dir / "notes.txt";
        { std::ofstream(file, std::ios::binary) << oldText; }
        const ino_t before = inodeOf(file);
        const std::string text(3 * oldText.size(), 'n'); // longer: room is reserved in place
        int status = -1;
        const std::string out = saveThroughGui("TextFileFaults", c.faults, file, text, &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(wh_test::readWholeFile(file) == (c.stored ? text : oldText)) << "the text";
        EXPECT_EQ(inodeOf(file) == before, c.sameFile);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << "nothing left over";
    }
}

// A 0640 file in a folder whose default ACL grants another user access stays
// private after a save through the shipped module file.
TEST(TextFileThroughWhHost, APrivateFileStaysPrivate) {
    const wh_test::ScratchDir dir("text-file-host");
    const std::string acl = defaultAclForNobody();
    if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no default ACLs on this file system";
    const fs::path file = dir / "private.txt";
    { std::ofstream(file, std::ios::binary) << oldText; }
    // The file made under the default ACL has an ACL of its own: take it away.
    ::removexattr(file.c_str(), "system.posix_acl_access");
    fs::permissions(file, fs::perms(0640));
    int status = -1;
    const std::string out = saveThroughGui("Tevra-Pack", "", file, "new", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(wh_test::readWholeFile(file), "new");
    EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), std::nullopt) << "no ACL added";
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
}

// A name that is not UTF-8, chosen in the dialog, is the file written and
// read back; the file named by its replaced form is not touched.
TEST(TextFileThroughWhHost, ANameThatIsNotUtf8) {
    const wh_test::ScratchDir dir("text-file-host");
    const std::string chosen = (dir / "caf\xE9.txt").string();
    const std::string replaced = (dir / "caf\xEF\xBF\xBD.txt").string();
    { std::ofstream(replaced, std::ios::binary) << "another file"; }
    int status = -1;
    const std::string saved = saveThroughGui("Tevra-Pack", "", chosen, "mine", &status);
    EXPECT_EQ(status, 0) << saved;
    EXPECT_EQ(wh_test::readWholeFile(chosen), "mine");
    EXPECT_EQ(wh_test::readWholeFile(replaced), "another file");

    const std::string loaded =
        wh_test::runProgram(std::string(WH_HOST_EXE) + " gui " + moduleFile("Tevra-Pack") +
                                " \"Tevra-Text File\" --dialog " + wh_test::shellQuote(chosen) +
                                " --pin Load=true --pin Load=false",
                            &status);
    EXPECT_EQ(status, 0) << loaded;
    EXPECT_NE(loaded.find("\nText=mine\n"), std::string::npos) << loaded;
}

} // namespace
