// The safe-save rules on POSIX through the library, in scratch folders, with
// the file calls failed on demand where no unprivileged test can make the
// error. Cases that need root run their saves as `nobody` in a child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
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

using wh_test::aclBytes;
using wh_test::aclNoId;
enum : std::uint32_t {
    UserObj = wh_test::AclUserObj,
    User = wh_test::AclUser,
    GroupObj = wh_test::AclGroupObj,
    Mask = wh_test::AclMask,
    Other = wh_test::AclOther
};
constexpr std::uint32_t noId = aclNoId;
std::string acl(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    return aclBytes(entries);
}

// An entry for user 65534 with read and write, on top of a 0640-like base.
std::string aclForNobody() {
    return acl({{UserObj, 6, noId},
                {User, 6, 65534},
                {GroupObj, 4, noId},
                {Mask, 6, noId},
                {Other, 0, noId}});
}

bool isRoot() { return ::geteuid() == 0; }

// Runs `save` in a child, as user and group 65534 when `unprivileged` and
// the test runs as root, after `prepare`; its Outcome comes back, or
// {Failed, -signal} when the child did not end on its own.
Outcome inChild(const std::function<Outcome()>& save, bool unprivileged,
                const std::function<void()>& prepare = {}) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {Result::Failed, errno};
    const pid_t child = ::fork();
    if (child == 0) {
        Outcome o{Result::Failed, EPERM};
        if (prepare) prepare();
        if (!unprivileged ||
            (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0))
            o = save();
        const int sent[2] = {static_cast<int>(o.result), o.error};
        (void)!::write(pipe[1], sent, sizeof sent);
        ::_exit(0);
    }
    ::close(pipe[1]);
    int got[2] = {static_cast<int>(Result::Failed), -1};
    const bool told = ::read(pipe[0], got, sizeof got) == sizeof got;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!told) return {Result::Failed, WIFSIGNALED(status) ? -WTERMSIG(status) : -1};
    return {static_cast<Result>(got[0]), got[1]};
}

// Runs `save` as user and group 65534 in a child when the test runs as root,
// in this process otherwise; its Outcome comes back.
Outcome asUnprivileged(const std::function<Outcome()>& save) {
    if (!isRoot()) return save();
    return inChild(save, true);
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
        // Longer than the old text: a reservation would show as padding.
        std::size_t size = 3 * oldText.size();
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
        // Past the first chunk, once the old bytes are overwritten.
        {"in place, I/O error mid-write", faultsText("rename=16", "write=5+1@/notes.txt"), EIO,
         3u << 20},
        {"in place, I/O error at the cut", faultsText("rename=16", "ftruncate=5"), EIO},
        {"in place, I/O error at the sync", faultsText("rename=18", "fsync=5@/notes.txt"), EIO},
        {"hard link, I/O error at the close", "close=5@/notes.txt", EIO},
    };
    std::string notRun;
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            writeBytes(file, oldText);
            const bool hardLink = std::string(c.name).rfind("hard link", 0) == 0;
            if (hardLink) fs::create_hard_link(file, dir / "other name");
            const bool attribute = c.faults.rfind("fsetxattr", 0) == 0;
            if (attribute && ::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) {
                fs::remove(file);
                notRun += std::string(notRun.empty() ? "" : ", ") + way.name + ": " + c.name;
                continue;
            }
            const ino_t before = inodeOf(file);
            const std::string content(c.size, 'n');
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
    if (!notRun.empty()) GTEST_SKIP() << "no user attributes on this file system: " << notRun;
}

// A new file that the save's open made is taken away again when the save
// fails or is dropped, and is told to the watch while it is there (a caller
// that stops mid-save removes it).
TEST_F(SafeSave, ANewFileThatFailsIsGone) {
    const struct {
        const char* name;
        std::string faults;
        bool drop = false; // a streamed save destroyed uncommitted
    } cases[] = {
        {"in place, no room", faultsText("create=13", "fallocate=28")},
        {"no room for the temporary's bytes", "write=28"},
        {"I/O error at the rename", "rename=5"},
        {"dropped", "", true},
    };
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            std::vector<std::pair<std::string, bool>> told;
            const auto watch = [&](const std::string& path, bool exists) {
                told.emplace_back(path, exists);
            };
            Outcome o;
            {
                const Faulting faulting(c.faults);
                if (c.drop) {
                    wh_safe_save::StreamingSave s(file.string(), {}, watch);
                    o = s.started();
                    s.write("partial", 7);
                } else if (way.way == &SafeSave::save) {
                    o = wh_safe_save::saveFile(file.string(), newText, {}, watch);
                } else {
                    o = stream(file, newText);
                }
            }
            if (!c.drop) {
                EXPECT_EQ(o.result, Result::Failed) << o.error;
            }
            EXPECT_TRUE(namesIn(dir).empty());
            if (way.way == &SafeSave::save || c.drop) {
                const bool toldTarget =
                    std::find(told.begin(), told.end(), std::make_pair(file.string(), true)) !=
                    told.end();
                EXPECT_TRUE(toldTarget) << "the new file was told";
                EXPECT_FALSE(told.empty() || told.back().second) << "and its end";
            }
        }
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
    // What this file system takes: a row that needs what it lacks is skipped.
    writeBytes(file, "probe");
    const bool userAttributes = ::setxattr(file.c_str(), "user.note", "kept", 4, 0) == 0;
    const bool accessAcls = ::setxattr(file.c_str(), "system.posix_acl_access", nobodyAcl.data(),
                                       nobodyAcl.size(), 0) == 0;
    const bool defaultAcls = ::setxattr(dir.c_str(), "system.posix_acl_default",
                                        folderDefault.data(), folderDefault.size(), 0) == 0;
    ::removexattr(dir.c_str(), "system.posix_acl_default");
    fs::remove(file);
    std::string notRun;
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            if ((c.userAttribute && !userAttributes) || (c.oldAcl && !accessAcls) ||
                (c.folderAcl && !defaultAcls)) {
                notRun += std::string(notRun.empty() ? "" : ", ") + way.name + ": " + c.name;
                continue;
            }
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
    if (!notRun.empty())
        GTEST_SKIP() << "no user attributes or ACLs on this file system: " << notRun;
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
        // As many as the kernel follows.
        {"a chain of 40", true,
         [] {
             std::vector<std::pair<std::string, std::string>> chain{{"link", "l1"}};
             for (int i = 1; i < 39; ++i)
                 chain.emplace_back("l" + std::to_string(i), "l" + std::to_string(i + 1));
             chain.emplace_back("l39", "target.txt");
             return chain;
         }()},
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

// Devices and FIFOs are written directly where the options allow them, also
// a pipe reached through /proc/self/fd or /dev/stdout.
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

    // A pipe cannot seek: the stream is written in one go.
    const auto streamed = [&](const std::string& path) {
        wh_safe_save::StreamingSave s(path, devices);
        if (!s.ok()) return s.started();
        if (!s.write(newText.data(), newText.size())) return Outcome{Result::Failed, s.lastError()};
        return s.commit();
    };
    const struct {
        const char* name;
        bool standardOutput; // the pipe as the child's standard output
    } pipes[] = {{"/proc/self/fd/N", false}, {"/dev/stdout", true}};
    for (const bool whole : {true, false})
        for (const auto& c : pipes) {
            SCOPED_TRACE(std::string(whole ? "whole: " : "streamed: ") + c.name);
            int pipe[2];
            ASSERT_EQ(::pipe(pipe), 0);
            const std::string path =
                c.standardOutput ? "/dev/stdout" : "/proc/self/fd/" + std::to_string(pipe[1]);
            const Outcome o = inChild(
                [&] { return whole ? save(path, newText, devices) : streamed(path); }, false,
                [&] {
                    ::close(pipe[0]);
                    if (c.standardOutput) ::dup2(pipe[1], 1);
                });
            ::close(pipe[1]);
            EXPECT_EQ(o.result, Result::Stored) << o.error;
            char got[256];
            const ssize_t n = ::read(pipe[0], got, sizeof got);
            ::close(pipe[0]);
            EXPECT_EQ(std::string(got, n > 0 ? std::size_t(n) : 0), newText);
        }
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

// Temporaries of processes that are gone are removed beside their target
// (also brv's older NAME.tmp-PID-COUNT) and in the system's temporary folder,
// by the clean-up and by every save; those of a running process, of another
// target and other files stay.
TEST_F(SafeSave, StaleTemporariesOfDeadProcesses) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getpid());
    const fs::path tmp = dir / "tmp";
    fs::create_directory(tmp);
    const char* tmpBefore = std::getenv("TMPDIR");
    const std::string tmpWas = tmpBefore ? tmpBefore : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::vector<std::string> stay = {
        ".notes.txt.wh-save-" + live + "-0123abcd",     // running
        ".other.txt.wh-save-" + dead + "-0123abcd",     // another target
        ".notes.txt.wh-save-" + dead + "-0123abcd.bak", // not a temporary's name
        ".notes.txt.wh-save-" + dead + "-0123",         // nor this
        "notes.txt.tmp-" + live + "-3",                 // running
        "notes.txt.tmp-" + dead + "-x",                 // not brv's name
        "notes.txt",
        "tmp",
    };
    const std::vector<std::string> gone = {
        ".notes.txt.wh-save-" + dead + "-0123abcd",
        ".notes.txt.wh-save-" + dead + "-ffffffff",
        "notes.txt.tmp-" + dead + "-3",
    };
    const std::string inTmp = ".notes.txt.wh-save-" + dead + "-00ff00ff";
    const struct {
        const char* name;
        std::function<void()> clean;
    } cases[] = {
        {"the clean-up",
         [&] { EXPECT_EQ(wh_safe_save::removeStaleTemporaries(file.string()), 4); }},
        {"a save", [&] { EXPECT_EQ(save(file, newText).result, Result::Stored); }},
        {"a streamed save", [&] { EXPECT_EQ(stream(file, newText).result, Result::Stored); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : stay)
            if (name != "tmp") writeBytes(dir / name, "x");
        for (const auto& name : gone) writeBytes(dir / name, "left by a kill");
        writeBytes(tmp / inTmp, "left by a kill in place");
        c.clean();
        std::vector<std::string> expected = stay;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(dir), expected);
        EXPECT_TRUE(namesIn(tmp).empty());
    }
    if (tmpBefore)
        ::setenv("TMPDIR", tmpWas.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// The inode flags of a file (chattr's); nothing where the file system has none.
std::optional<int> flagsOf(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool got = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return got ? std::optional<int>(flags) : std::nullopt;
}

bool setFlags(const fs::path& p, int add) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= add, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return set;
}

// What writing or a new file would drop is kept, on the safe path and in
// place (a second hard link): set-id bits, a file capability, trusted.*
// attributes, inode flags. A file that may be written but not read is not
// written in place, where its old bytes could not be put back.
TEST_F(SafeSave, WhatANewFileOrAWriteWouldDrop) {
    if (!isRoot()) GTEST_SKIP() << "set-id files of another user and capabilities need root";
    // A file capability: version 2, cap_net_bind_service permitted.
    std::string capability(20, '\0');
    capability[3] = 2;
    capability[5] = 4;
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return std::to_string(st.st_mode & 07777);
    };
    const struct {
        const char* name;
        bool hardLink;
        bool asNobody;
        std::function<bool(const fs::path&)> give; // false: not on this file system
        std::function<std::string(const fs::path&)> look;
        Result result;
    } cases[] = {
        {"set-id bits, in place, as their owner", true, true,
         [](const fs::path& p) { return ::chmod(p.c_str(), 06775) == 0; }, mode,
         Result::StoredInPlace},
        {"set-id bits, safe path, as their owner", false, true,
         [](const fs::path& p) { return ::chmod(p.c_str(), 06775) == 0; }, mode, Result::Stored},
        {"a capability, in place", true, false,
         [&](const fs::path& p) {
             return ::setxattr(p.c_str(), "security.capability", capability.data(),
                               capability.size(), 0) == 0;
         },
         [](const fs::path& p) { return attributeOf(p, "security.capability").value_or("none"); },
         Result::StoredInPlace},
        {"a trusted attribute, safe path", false, false,
         [](const fs::path& p) { return ::setxattr(p.c_str(), "trusted.note", "kept", 4, 0) == 0; },
         [](const fs::path& p) { return attributeOf(p, "trusted.note").value_or("none"); },
         Result::Stored},
        {"inode flags +A +d +S, safe path", false, false,
         [](const fs::path& p) { return setFlags(p, FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL); },
         [](const fs::path& p) {
             const auto flags = flagsOf(p);
             return flags ? std::to_string(*flags & (FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL))
                          : "none";
         },
         Result::Stored},
        {"write-only, in place", true, true,
         [](const fs::path& p) { return ::chmod(p.c_str(), 0200) == 0; },
         [](const fs::path& p) { return readBytes(p); }, Result::Refused},
    };
    std::string notRun;
    fs::permissions(dir, fs::perms(0777));
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            writeBytes(file, oldText);
            const fs::path other = dir / "other name";
            if (c.hardLink) fs::create_hard_link(file, other);
            if (c.asNobody) {
                ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            }
            if (!c.give(file)) {
                notRun += std::string(notRun.empty() ? "" : ", ") + way.name + ": " + c.name;
                fs::remove(other);
                fs::remove(file);
                continue;
            }
            const std::string before = c.look(file);
            const ino_t inode = inodeOf(file);
            const auto run = [&] { return (this->*way.way)(file, newText, {}); };
            const Outcome o = c.asNobody ? inChild(run, true) : run();
            EXPECT_EQ(o.result, c.result) << o.error;
            if (c.result == Result::Refused) {
                EXPECT_EQ(o.error, EACCES);
            }
            EXPECT_EQ(readBytes(file), c.result == Result::Refused ? oldText : newText);
            EXPECT_EQ(inodeOf(file) == inode, c.result != Result::Stored);
            EXPECT_EQ(c.look(file), c.result == Result::Refused ? oldText : before);
            std::vector<std::string> expected{"notes.txt"};
            if (c.hardLink) expected.push_back("other name");
            EXPECT_EQ(namesIn(dir), expected);
            const int fd = ::open(file.c_str(), O_RDONLY);
            int none = 0;
            if (fd >= 0) (void)::ioctl(fd, FS_IOC_SETFLAGS, &none);
            if (fd >= 0) ::close(fd);
            fs::remove(other);
            fs::remove(file);
        }
    if (!notRun.empty()) GTEST_SKIP() << "not on this file system: " << notRun;
}

// Another user's link, file or FIFO in a sticky folder, with the kernel's
// protections on: refused as an ordinary open for writing is, the file the
// link names untouched and never made.
TEST_F(SafeSave, AnotherUsersPlantsInAStickyFolder) {
    if (!isRoot()) GTEST_SKIP() << "another user's files need root to plant";
    const char* settings[] = {"/proc/sys/fs/protected_symlinks", "/proc/sys/fs/protected_regular",
                              "/proc/sys/fs/protected_fifos"};
    // Put back as they were however the test ends.
    struct Settings {
        std::vector<std::pair<std::string, std::string>> before;
        ~Settings() {
            for (const auto& [name, value] : before) std::ofstream(name) << value;
        }
    } restored;
    for (const char* setting : settings) restored.before.emplace_back(setting, readBytes(setting));
    for (const char* setting : settings) std::ofstream(setting) << "1\n";
    for (const char* setting : settings)
        if (readBytes(setting) != "1\n")
            GTEST_SKIP() << "the kernel's protections cannot be set here (" << setting << ")";
    const fs::path sticky = dir / "sticky";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms(01777));
    fs::permissions(dir, fs::perms(0755));
    const fs::path mine = dir / "private.wav";
    const fs::path missing = dir / "missing.wav";
    wh_safe_save::Options devices;
    devices.allowDevices = true;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        wh_safe_save::Options options;
    } cases[] = {
        {"a link to root's file", [&](const fs::path& p) { fs::create_symlink(mine, p); }, {}},
        {"a dangling link", [&](const fs::path& p) { fs::create_symlink(missing, p); }, {}},
        {"a file for all to write",
         [&](const fs::path& p) {
             writeBytes(p, "planted");
             fs::permissions(p, fs::perms(0666));
         },
         {}},
        {"a FIFO", [&](const fs::path& p) { ::mkfifo(p.c_str(), 0666); }, devices},
    };
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            writeBytes(mine, oldText);
            const fs::path planted = sticky / "out.wav";
            c.plant(planted);
            ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
            // The FIFO's reader: the other user, waiting for root's output.
            const int reader =
                c.options.allowDevices ? ::open(planted.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            const Outcome o = (this->*way.way)(planted, newText, c.options);
            if (reader >= 0) {
                char got[64];
                EXPECT_LE(::read(reader, got, sizeof got), 0) << "nothing reached the reader";
                ::close(reader);
            }
            EXPECT_EQ(o.result, Result::Refused) << o.error;
            EXPECT_EQ(o.error, EACCES);
            EXPECT_EQ(readBytes(mine), oldText);
            EXPECT_FALSE(fs::exists(missing));
            EXPECT_EQ(namesIn(sticky), std::vector<std::string>{"out.wav"});
            fs::remove(planted);
        }
}

// A kill in place before the first write leaves the old file byte-identical
// (room was reserved, the length unchanged); a kill on the way leaves its
// temporary, which the next save of the target removes.
TEST_F(SafeSave, AKilledSaveLeavesTheOldFileAndTheNextCleans) {
    const struct {
        const char* name;
        std::string faults;
        bool hardLink = false;
    } cases[] = {
        {"in place, at the first write", faultsText("rename=16", "write=kill@/notes.txt")},
        {"hard link, at the first write", "write=kill@/notes.txt", true},
        {"at the rename", "rename=kill"},
    };
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            writeBytes(file, oldText);
            if (c.hardLink) fs::create_hard_link(file, dir / "other name");
            const std::string content(3 * oldText.size(), 'n');
            Outcome o;
            {
                const Faulting faulting(c.faults);
                o = inChild([&] { return (this->*way.way)(file, content, {}); }, false);
            }
            EXPECT_EQ(o.error, -SIGKILL);
            EXPECT_TRUE(readBytes(file) == oldText) << "the old text, byte for byte";
            EXPECT_EQ(save(file, newText).result,
                      c.hardLink ? Result::StoredInPlace : Result::Stored);
            std::vector<std::string> expected{"notes.txt"};
            if (c.hardLink) expected.push_back("other name");
            EXPECT_EQ(namesIn(dir), expected) << "the temporary removed";
            fs::remove(dir / "other name");
            fs::remove(file);
        }
}

// A file-size limit below the new content fails the save with EFBIG, the old
// file as it was and no temporary, instead of ending the process.
TEST_F(SafeSave, AFileSizeLimitFailsTheSave) {
    const std::string content(4096, 'n');
    // The caller's own writes through the descriptor, as wh-host's encoder's.
    const auto throughDescriptor = [&]() -> Outcome {
        wh_safe_save::StreamingSave s(file.string());
        if (!s.ok()) return s.started();
        for (std::size_t at = 0; at < content.size();) {
            const ssize_t n = ::write(s.descriptor(), content.data() + at, content.size() - at);
            if (n <= 0) return {Result::Failed, errno};
            at += static_cast<std::size_t>(n);
        }
        return s.commit();
    };
    const struct {
        const char* name;
        std::string faults;
        std::function<Outcome()> save;
    } cases[] = {
        {"whole, safe path", "", [&] { return save(file, content); }},
        {"streamed, safe path", "", [&] { return stream(file, content); }},
        {"whole, in place", "rename=16", [&] { return save(file, content); }},
        {"streamed, in place", "rename=16", [&] { return stream(file, content); }},
        {"through the descriptor", "", throughDescriptor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, oldText);
        Outcome o;
        {
            const Faulting faulting(c.faults);
            o = inChild(c.save, false, [] {
                const rlimit limit{1024, 1024};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        EXPECT_EQ(o.result, Result::Failed);
        EXPECT_EQ(o.error, EFBIG);
        EXPECT_EQ(readBytes(file), oldText);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"notes.txt"});
    }
}

// A target whose path fits within PATH_MAX is saved where its temporary's
// path would not: the temporary's name cut shorter, or in place where even
// that does not fit.
TEST_F(SafeSave, PathsNearTheLimit) {
    const struct {
        const char* name;
        std::size_t folderSize;
        std::size_t nameSize;
        Result result;
    } cases[] = {
        {"a shorter temporary", 4060, 34, Result::Stored},
        {"no room for a temporary", 4080, 10, Result::StoredInPlace},
    };
    // A streamed save in place waits in the system's temporary folder.
    wh_safe_save::Options viaSystem;
    viaSystem.systemTemporaryFolder = true;
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            fs::path folder = dir;
            while (folder.string().size() + 201 < c.folderSize) folder /= std::string(200, 'd');
            folder /= std::string(c.folderSize - folder.string().size() - 1, 'e');
            ASSERT_EQ(folder.string().size(), c.folderSize);
            fs::create_directories(folder);
            const fs::path target = folder / std::string(c.nameSize, 'n');
            writeBytes(target, oldText);
            const ino_t before = inodeOf(target);
            const Outcome o = (this->*way.way)(target, newText, viaSystem);
            EXPECT_EQ(o.result, c.result) << o.error;
            EXPECT_EQ(readBytes(target), newText);
            EXPECT_EQ(inodeOf(target) == before, c.result == Result::StoredInPlace);
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{target.filename()});
            fs::remove_all(dir / std::string(200, 'd'));
            fs::remove_all(folder);
        }
}

// Two scopes with the same faults count afresh: the second fails as the
// first did.
TEST_F(SafeSave, FaultsCountAfreshInEachScope) {
    writeBytes(file, oldText);
    for (int scope = 0; scope < 2; ++scope) {
        SCOPED_TRACE(scope);
        const Faulting faulting("rename=5");
        EXPECT_EQ(save(file, newText).error, EIO);
    }
}

} // namespace
