// Text File saves as a person meets them through `wh-host gui`: the shipped
// module file for what a file system does by itself, the tests' own module
// file (TextFileFaults.whm) where a call is to fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

// A failed save leaves the old text byte for byte and says why (exit 3); a
// mount point (the rename refused with EBUSY) is written in place; nothing is
// left beside the file.
TEST(TextFileThroughWhHost, SavesUnderFaults) {
    const struct {
        const char* name;
        std::string faults;
        bool stored;
        bool sameFile;     // the old inode: in place, or untouched
        const char* cause; // what a failure says
    } cases[] = {
        {"no faults", "", true, false, ""},
        {"a bind-mounted file", "rename=16", true, true, ""},
        {"I/O error in the middle of writing in place", "rename=16 write=5@/notes.txt", false, true,
         "Input/output error"},
        {"disk full", "write=28", false, true, "No space left on device"},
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
        EXPECT_EQ(WEXITSTATUS(status), c.stored ? 0 : 3) << out;
        if (!c.stored) {
            EXPECT_NE(out.find("cannot save \"" + file.string() + "\": " + c.cause),
                      std::string::npos)
                << out;
        }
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

// A save or load that Text File could not do: its Done pulse as always,
// then the module's report on standard error (the file and the system's
// cause) and exit 3, before any later step runs (here a save that would work).
TEST(TextFileThroughWhHost, WhatItCouldNotDoEndsTheSession) {
    const wh_test::ScratchDir dir("text-file-host");
    const std::string d = dir.path().string();
    const struct {
        const char* name;
        std::vector<std::string> args; // before the later save
        int code;
        std::string said; // on standard error, after "wh-host gui: "
    } cases[] = {
        {"a folder that does not exist",
         {"--dialog", d + "/none/a.txt", "--pin", "Save=true", "--pin", "Save=false"},
         3,
         "module Tevra-Text File: cannot save \"" + d + "/none/a.txt\": No such file or directory"},
        {"a folder as the path",
         {"--dialog", d, "--pin", "Save=true", "--pin", "Save=false"},
         3,
         "module Tevra-Text File: cannot save \"" + d + "\": Is a directory"},
        {"a bare name without --files",
         {"--dialog", "a.txt", "--pin", "Save=true", "--pin", "Save=false"},
         3,
         "module Tevra-Text File: cannot save \"a.txt\": the host gives no folder for a bare "
         "file name"},
        {"a file that is not there to load",
         {"--dialog", d + "/missing.txt", "--pin", "Load=true", "--pin", "Load=false"},
         3,
         "module Tevra-Text File: cannot load \"" + d +
             "/missing.txt\": No such file or "
             "directory"},
        {"a re-read of a file that is not there",
         {"--pin", "Path=" + d + "/missing.txt", "--pin", "Choice=1"},
         3,
         "module Tevra-Text File: cannot load \"" + d +
             "/missing.txt\": No such file or "
             "directory"},
        {"a bare name with --files",
         {"--files", d, "--dialog", "b.txt", "--pin", "Save=true", "--pin", "Save=false"},
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"gui", moduleFile("Tevra-Pack"), "Tevra-Text File", "--pin",
                                      "Text=mine"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(),
                    {"--dialog", d + "/later.txt", "--pin", "Save=true", "--pin", "Save=false"});
        const wh_test::ProgramOutcome o = wh_test::runProgram(WH_HOST_EXE, args, dir.path(), d);
        EXPECT_EQ(o.code, c.code) << o.out << o.err;
        EXPECT_EQ(o.err, c.said.empty() ? "" : "wh-host gui: " + c.said + "\n");
        const bool saving = std::find(c.args.begin(), c.args.end(), "Save=false") != c.args.end();
        EXPECT_EQ(o.out.find("Done=true\nDone=false\n") != std::string::npos, saving) << o.out;
        EXPECT_EQ(fs::exists(dir / "later.txt"), c.code == 0) << "the later step";
        EXPECT_FALSE(fs::exists(dir / "none"));
        EXPECT_FALSE(fs::exists(dir / "a.txt"));
        EXPECT_FALSE(fs::exists(dir / "missing.txt"));
        fs::remove(dir / "later.txt");
        fs::remove(dir / "stderr");
    }
}

} // namespace
