// The safe-save rules on POSIX through the library, in scratch folders, with
// the file calls failed on demand where no unprivileged test can make the
// error. Cases that need root run their saves as `nobody` in a child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_probes.h"
#include "safe_save.h"
#include "save_faults.h"
#include "scratch_dir.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;
using wh_safe_save::Outcome;
using wh_safe_save::Result;
using wh_save_faults::Faulting;
using wh_test::attributeOf;
using wh_test::inodeOf;
using wh_test::namesIn;
using wh_test::readBytes;
using wh_test::writeBytes;

const std::string oldText = "the user's old text, longer than the new one\n";
const std::string newText = "the new text\n";

// A POSIX ACL as the kernel stores it: a version, then tag, permissions and
// id per entry.
std::string acl(std::vector<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    auto put = [&](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}
enum : std::uint32_t { UserObj = 1, User = 2, GroupObj = 4, Mask = 0x10, Other = 0x20 };
constexpr std::uint32_t noId = 0xFFFFFFFF;

// An entry for user 65534 with read and write, on top of a 0640-like base.
std::string aclForNobody() {
    return acl({{UserObj, 6, noId},
                {User, 6, 65534},
                {GroupObj, 4, noId},
                {Mask, 6, noId},
                {Other, 0, noId}});
}

bool isRoot() { return ::geteuid() == 0; }

// Runs `save` as user and group 65534 in a child when the test runs as root,
// in this process otherwise; its Outcome comes back.
Outcome asUnprivileged(const std::function<Outcome()>& save) {
    return wh_test::asUnprivileged<Outcome>(save, {Result::Failed, EPERM});
}

std::string faultsText(const std::string& a, const std::string& b) { return a + " " + b; }

class SafeSave : public ::testing::Test {
public:
    wh_test::ScratchDir scratch{"safe-save"};
    fs::path dir = scratch.path();
    fs::path file = dir / "notes.txt";

    Outcome save(const fs::path& p, const std::string& content,
                 const wh_safe_save::Options& options = {}) {
        return wh_safe_save::saveFile(p.string(), content, options);
    }
    // The same content through a StreamingSave, in two writes with a seek.
    Outcome stream(const fs::path& p, const std::string& content,
                   const wh_safe_save::Options& options = {}) {
        wh_safe_save::StreamingSave s(p.string(), options);
        if (!s.ok()) return s.started();
        const std::size_t half = content.size() / 2;
        if (!s.write(content.data(), content.size()) || !s.seek(std::int64_t(half)) ||
            !s.write(content.data() + half, content.size() - half))
            return {Result::Failed, s.lastError()};
        return s.commit();
    }
};

using SaveWay = Outcome (SafeSave::*)(const fs::path&, const std::string&,
                                      const wh_safe_save::Options&);
const struct {
    const char* name;
    SaveWay way;
} ways[] = {{"whole", &SafeSave::save}, {"streamed", &SafeSave::stream}};

// Safe path and in place: a plain file gets a new file renamed over it; a
// folder that takes no new file, a refused rename, further hard links or a
// property that cannot be carried over write in place (the same inode).
TEST_F(SafeSave, WhichWayASaveGoes) {
    const struct {
        const char* name;
        std::string faults;
        Result result;
        bool hardLink = false;
    } cases[] = {
        {"plain", "", Result::Stored},
        {"a name taken", "create=17", Result::Stored},
        {"hard link", "", Result::StoredInPlace, true},
        {"no permission to create", "create=13", Result::StoredInPlace},
        {"not permitted to create", "create=1", Result::StoredInPlace},
        {"read-only file system", "create=30", Result::StoredInPlace},
        {"rename: a mount point", "rename=16", Result::StoredInPlace},
        {"rename: another file system", "rename=18", Result::StoredInPlace},
        {"rename: a sticky folder", "rename=1", Result::StoredInPlace},
        {"rename refused", "rename=13", Result::StoredInPlace},
        {"rename on a read-only file system", "rename=30", Result::StoredInPlace},
        {"owner not carried over", "fchown=1", Result::StoredInPlace},
        {"mode not carried over", "fchmod=1", Result::StoredInPlace},
        {"attributes not listed", "flistxattr=13", Result::StoredInPlace},
    };
    // A streamed save whose folder refuses the temporary file takes one in
    // the system's temporary folder.
    wh_safe_save::Options options;
    options.systemTemporaryFolder = true;
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            writeBytes(file, oldText);
            const fs::path other = dir / "other name";
            if (c.hardLink) fs::create_hard_link(file, other);
            // An owner to carry over needs root; for others nothing is carried.
            const bool ownerFault = c.faults.rfind("fchown", 0) == 0;
            if (ownerFault && isRoot()) {
                ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            }
            const Result expected = ownerFault && !isRoot() ? Result::Stored : c.result;
            const ino_t before = inodeOf(file);
            Outcome o;
            {
                const Faulting faulting(c.faults);
                o = (this->*way.way)(file, newText, options);
            }
            EXPECT_EQ(o.result, expected) << o.error;
            EXPECT_EQ(inodeOf(file) == before, expected == Result::StoredInPlace);
            EXPECT_EQ(readBytes(file), newText);
            if (c.hardLink) {
                EXPECT_EQ(readBytes(other), newText) << "both names";
                fs::remove(other);
            }
            EXPECT_EQ(namesIn(dir), std::vector<std::string>{"notes.txt"}) << "nothing left";
            fs::remove(file);
        }
}

// No room, a quota, an I/O error or a file too large at any step leaves the
// old file byte-identical, the same inode, with nothing left over; in place
// too, once room was reserved (no padding, no cut).
TEST_F(SafeSave, FailuresLeaveTheOldFileAsItWas) {
    const struct {
        const char* name;
        std::string faults;
        int error;
    } cases[] = {
        {"no room for the temporary", "create=28", ENOSPC},
        {"a quota on the temporary", "create=122", EDQUOT},
        {"I/O error making it", "create=5", EIO},
        {"disk full writing", "write=28", ENOSPC},
        {"file too large", "write=27", EFBIG},
        {"I/O error at the sync", "fsync=5", EIO},
        {"a quota at the close", "close=122", EDQUOT},
        {"I/O error at the rename", "rename=5", EIO},
        {"no room for an attribute", "fsetxattr=28", ENOSPC},
        {"in place, no room", faultsText("rename=16", "fallocate=28"), ENOSPC},
        {"in place, a quota", faultsText("rename=18", "fallocate=122"), EDQUOT},
        {"in place, I/O error mid-write", faultsText("rename=16", "write=5@/notes.txt"), EIO},
        {"in place, I/O error at the cut", faultsText("rename=16", "ftruncate=5"), EIO},
        {"in place, I/O error at the sync", faultsText("rename=18", "fsync=5@/notes.txt"), EIO},
        {"hard link, I/O error at the close", "close=5@/notes.txt", EIO},
    };
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            writeBytes(file, oldText);
            const bool hardLink = std::string(c.name).rfind("hard link", 0) == 0;
            if (hardLink) fs::create_hard_link(file, dir / "other name");
            const bool attribute = c.faults.rfind("fsetxattr", 0) == 0;
            if (attribute && ::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) {
                fs::remove(file);
                continue; // no user attributes on this file system
            }
            const ino_t before = inodeOf(file);
            // Longer than the old text: a reservation would show as padding.
            const std::string content(3 * oldText.size(), 'n');
            Outcome o;
            {
                const Faulting faulting(c.faults);
                o = (this->*way.way)(file, content, {});
            }
            EXPECT_EQ(o.result, Result::Failed);
            EXPECT_EQ(o.error, c.error);
            EXPECT_TRUE(readBytes(file) == oldText) << "the old text, byte for byte";
            EXPECT_EQ(inodeOf(file), before);
            if (hardLink) fs::remove(dir / "other name");
            EXPECT_EQ(namesIn(dir), std::vector<std::string>{"notes.txt"}) << "nothing left";
            fs::remove(file);
        }
}

// A new file that fails in place (the folder refused the temporary file but
// took the file itself) is taken away again.
TEST_F(SafeSave, ANewFileThatFailsIsGone) {
    const Faulting faulting(faultsText("create=13", "fallocate=28"));
    const Outcome o = save(file, newText);
    EXPECT_EQ(o.result, Result::Failed);
    EXPECT_TRUE(namesIn(dir).empty());
}

// The owner, group, mode, user attributes and ACLs come out as they were,
// nothing added: a default ACL of the folder that the temporary file
// inherits is not kept when the old file had no ACL.
TEST_F(SafeSave, PropertiesComeOutAsTheyWere) {
    const std::string nobodyAcl = aclForNobody();
    const std::string folderDefault = acl({{UserObj, 7, noId},
                                           {User, 6, 65534},
                                           {GroupObj, 5, noId},
                                           {Mask, 7, noId},
                                           {Other, 0, noId}});
    const struct {
        const char* name;
        fs::perms mode;
        bool oldAcl;
        bool folderAcl;
        bool userAttribute;
    } cases[] = {
        {"mode 0640", fs::perms(0640), false, false, false},
        {"odd mode 0604", fs::perms(0604), false, false, false},
        {"a user attribute", fs::perms(0600), false, false, true},
        {"an access ACL", fs::perms(0660), true, false, false},
        {"private, the folder has a default ACL", fs::perms(0640), false, true, false},
        {"with an ACL, the folder has a default ACL", fs::perms(0640), true, true, true},
    };
    writeBytes(file, "probe");
    if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0 ||
        ::setxattr(file.c_str(), "system.posix_acl_access", nobodyAcl.data(), nobodyAcl.size(),
                   0) != 0 ||
        ::setxattr(dir.c_str(), "system.posix_acl_default", folderDefault.data(),
                   folderDefault.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes or ACLs on this file system";
    ::removexattr(dir.c_str(), "system.posix_acl_default");
    fs::remove(file);
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            const fs::path folder = dir / "f";
            fs::create_directory(folder);
            const fs::path target = folder / "private.txt";
            writeBytes(target, oldText);
            fs::permissions(target, c.mode);
            if (c.userAttribute) {
                ASSERT_EQ(::setxattr(target.c_str(), "user.note", "kept", 4, 0), 0);
            }
            if (c.oldAcl) {
                ASSERT_EQ(::setxattr(target.c_str(), "system.posix_acl_access", nobodyAcl.data(),
                                     nobodyAcl.size(), 0),
                          0);
            }
            if (c.folderAcl) {
                ASSERT_EQ(::setxattr(folder.c_str(), "system.posix_acl_default",
                                     folderDefault.data(), folderDefault.size(), 0),
                          0);
            }
            if (isRoot()) {
                ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
            }
            struct stat before {};
            ASSERT_EQ(::stat(target.c_str(), &before), 0);
            const auto aclBefore = attributeOf(target, "system.posix_acl_access");
            const Outcome o = (this->*way.way)(target, newText, {});
            EXPECT_EQ(o.result, Result::Stored) << o.error;
            struct stat after {};
            ASSERT_EQ(::stat(target.c_str(), &after), 0);
            EXPECT_EQ(readBytes(target), newText);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(attributeOf(target, "system.posix_acl_access"), aclBefore);
            EXPECT_EQ(attributeOf(target, "user.note"),
                      c.userAttribute ? std::optional<std::string>("kept") : std::nullopt);
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"private.txt"});
            fs::remove_all(folder);
        }
}

// A save is refused unwritten exactly where an ordinary open for writing is
// refused; directories and loops are refused; devices and FIFOs only where
// the options allow them.
TEST_F(SafeSave, RefusedWhereAnOpenForWritingIs) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = dir / "loop";
    fs::create_symlink("loop2", loop);
    fs::create_symlink("loop", dir / "loop2");
    const struct {
        const char* name;
        fs::path path;
        int error;
        std::string faults;
    } cases[] = {
        {"a folder", dir, EISDIR, ""},
        {"a FIFO", fifo, EINVAL, ""},
        {"a device", "/dev/null", EINVAL, ""},
        {"a loop of links", loop, ELOOP, ""},
        {"no name", "", ENOENT, ""},
        {"in a folder that is not there", dir / "no" / "notes.txt", ENOENT, ""},
        {"open refused", file, EACCES, "open=13*2"},
        {"open on a read-only file system", file, EROFS, "open=30"},
    };
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            writeBytes(file, oldText);
            Outcome o;
            {
                const Faulting faulting(c.faults);
                o = (this->*way.way)(c.path, newText, {});
            }
            EXPECT_EQ(o.result, Result::Refused);
            EXPECT_EQ(o.error, c.error);
            EXPECT_EQ(readBytes(file), oldText);
        }
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"fifo", "loop", "loop2", "notes.txt"}));
}

// Files the user may not write, as a user who is not root: refused, the file
// as it was; a file of another user that the user may write keeps its owner
// (written in place).
TEST_F(SafeSave, AnotherUsersFiles) {
    if (!isRoot()) GTEST_SKIP() << "files of another user need root to make";
    const struct {
        const char* name;
        fs::perms folderMode;
        fs::perms mode;
        Result result;
    } cases[] = {
        {"read-only for all", fs::perms(0777), fs::perms(0444), Result::Refused},
        {"the owner's alone", fs::perms(0777), fs::perms(0600), Result::Refused},
        {"writable by all", fs::perms(0777), fs::perms(0666), Result::StoredInPlace},
        {"writable by all, a sticky folder", fs::perms(01777), fs::perms(0666),
         Result::StoredInPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(dir, c.folderMode);
        writeBytes(file, oldText);
        fs::permissions(file, c.mode);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        for (const auto& way : ways) {
            const Outcome o = asUnprivileged([&] { return (this->*way.way)(file, newText, {}); });
            EXPECT_EQ(o.result, c.result) << way.name << " " << o.error;
        }
        EXPECT_EQ(readBytes(file), c.result == Result::Refused ? oldText : newText);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"notes.txt"});
        fs::remove(file);
    }
}

// A folder that takes no new file: the file is written in place; a
// streaming save takes its temporary file in the system's temporary folder
// when allowed and fails otherwise, the file as it was.
TEST_F(SafeSave, AFolderThatTakesNoNewFile) {
    const fs::path folder = dir / "closed";
    fs::create_directory(folder);
    const fs::path target = folder / "notes.txt";
    writeBytes(target, oldText);
    fs::permissions(target, fs::perms(0666));
    fs::permissions(folder, fs::perms(0555));
    fs::permissions(dir, fs::perms(0777));
    wh_safe_save::Options viaSystem;
    viaSystem.systemTemporaryFolder = true;
    const struct {
        const char* name;
        std::function<Outcome()> save;
        Result result;
    } cases[] = {
        {"whole", [&] { return save(target, newText); }, Result::StoredInPlace},
        {"streamed, system folder", [&] { return stream(target, newText, viaSystem); },
         Result::StoredInPlace},
        {"streamed", [&] { return stream(target, newText); }, Result::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(target, oldText);
        const ino_t before = inodeOf(target);
        const Outcome o = asUnprivileged(c.save);
        EXPECT_EQ(o.result, c.result) << o.error;
        EXPECT_EQ(readBytes(target), c.result == Result::Failed ? oldText : newText);
        EXPECT_EQ(inodeOf(target), before);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"notes.txt"});
    }
}

// Links are written through; a dangling one creates the file it names; the
// links stay links.
TEST_F(SafeSave, LinksAreWrittenThrough) {
    const struct {
        const char* name;
        bool targetExists;
        std::vector<std::pair<std::string, std::string>> links; // name, what it holds
    } cases[] = {
        {"to a file", true, {{"link", "target.txt"}}},
        {"dangling", false, {{"link", "target.txt"}}},
        {"a chain, dangling", false, {{"link", "sub/l2"}, {"sub/l2", "../target.txt"}}},
    };
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            const fs::path folder = dir / "links";
            fs::create_directories(folder / "sub");
            const fs::path target = folder / "target.txt";
            if (c.targetExists) writeBytes(target, oldText);
            for (const auto& [name, to] : c.links) fs::create_symlink(to, folder / name);
            const Outcome o = (this->*way.way)(folder / "link", newText, {});
            EXPECT_EQ(o.result, Result::Stored) << o.error;
            EXPECT_EQ(readBytes(target), newText);
            for (const auto& [name, to] : c.links)
                EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
            fs::remove_all(folder);
        }
}

// Devices and FIFOs are written directly where the options allow them.
TEST_F(SafeSave, DevicesWhereAllowed) {
    wh_safe_save::Options devices;
    devices.allowDevices = true;
    EXPECT_EQ(save("/dev/null", newText, devices).result, Result::Stored);
    wh_safe_save::StreamingSave s("/dev/null", devices);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.direct());
    EXPECT_TRUE(s.temporaryPath().empty());
    EXPECT_TRUE(s.write(newText.data(), newText.size()));
    EXPECT_EQ(s.commit().result, Result::Stored);
}

// The temporary file's path is told while it exists and again once it is
// gone; a save dropped unfinished leaves the target as it was.
TEST_F(SafeSave, TemporariesAreToldAndTakenAway) {
    writeBytes(file, oldText);
    std::vector<std::pair<std::string, bool>> told;
    const auto watch = [&](const std::string& path, bool exists) {
        EXPECT_EQ(fs::exists(path), exists) << path;
        told.emplace_back(path, exists);
    };
    {
        wh_safe_save::StreamingSave s(file.string(), {}, watch);
        ASSERT_TRUE(s.ok());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, s.temporaryPath());
        const std::string name = fs::path(s.temporaryPath()).filename();
        EXPECT_EQ(name.rfind(".notes.txt.wh-save-" + std::to_string(::getpid()) + "-", 0), 0u)
            << name;
        EXPECT_TRUE(s.write("partial", 7));
    }
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].second);
    EXPECT_EQ(readBytes(file), oldText);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"notes.txt"});

    told.clear();
    EXPECT_EQ(wh_safe_save::saveFile(file.string(), newText, {}, watch).result, Result::Stored);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].second);
    EXPECT_FALSE(told[1].second);
}

// A name of any length gets a temporary file that fits beside it.
TEST_F(SafeSave, LongNames) {
    const struct {
        const char* name;
        std::string fileName;
    } cases[] = {
        {"255 bytes", std::string(251, 'l') + ".txt"},
        {"255 bytes of two-byte characters",
         [] {
             std::string s;
             for (int i = 0; i < 127; ++i) s += "\xC3\xA9";
             return "x" + s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / c.fileName;
        writeBytes(target, oldText);
        EXPECT_EQ(save(target, newText).result, Result::Stored);
        EXPECT_EQ(readBytes(target), newText);
        fs::remove(target);
    }
}

// Temporaries of processes that are gone are removed beside their target;
// those of a running process, of another target and other files stay.
TEST_F(SafeSave, StaleTemporariesOfDeadProcesses) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getpid());
    const std::vector<std::string> stay = {
        ".notes.txt.wh-save-" + live + "-0123abcd",     // running
        ".other.txt.wh-save-" + dead + "-0123abcd",     // another target
        ".notes.txt.wh-save-" + dead + "-0123abcd.bak", // not a temporary's name
        ".notes.txt.wh-save-" + dead + "-0123",         // nor this
        "notes.txt",
    };
    for (const auto& name : stay) writeBytes(dir / name, "x");
    writeBytes(dir / (".notes.txt.wh-save-" + dead + "-0123abcd"), "left by a kill");
    writeBytes(dir / (".notes.txt.wh-save-" + dead + "-ffffffff"), "and another");
    EXPECT_EQ(wh_safe_save::removeStaleTemporaries(file.string()), 2);
    std::vector<std::string> expected = stay;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir), expected);
}

} // namespace
