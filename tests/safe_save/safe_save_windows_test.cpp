// The library's rules where the Windows build meets them alone, under wine:
// saves through links (made from the Linux side, links.sh), a replace that
// stops half way, a close that fails in place, targets that cannot be moved,
// and the stale temporaries a save removes.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "safe_save.h"
#include "save_faults.h"
#include "windows_file_probes.h"

namespace {

namespace fs = std::filesystem;
using wh_safe_save::Outcome;
using wh_safe_save::Result;
using wh_save_faults::Faulting;
using wh_test::fileIndex;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// A save as a caller makes it: whole, or streamed and committed (by way of
// the system's temporary folder where the target's takes no new file, as
// wh-host's).
struct Saver {
    const char* name;
    std::function<Outcome(const fs::path&, const std::string&)> save;
};

const Saver savers[] = {
    {"whole", [](const fs::path& p,
                 const std::string& bytes) { return wh_safe_save::saveFile(utf8(p), bytes); }},
    {"streamed",
     [](const fs::path& p, const std::string& bytes) {
         wh_safe_save::Options options;
         options.systemTemporaryFolder = true;
         wh_safe_save::StreamingSave save(utf8(p), options);
         if (!save.ok()) return save.started();
         if (!save.write(bytes.data(), bytes.size()))
             return Outcome{Result::Failed, save.lastError()};
         return save.commit();
     }},
};

class SafeSaveWindows : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir =
        fs::temp_directory_path() / ("safe-save-windows-" + std::to_string(GetCurrentProcessId()));
    fs::path file = dir / "target.txt";
};

// What links.sh made, or nothing (the test skips).
fs::path linksDir() {
    const char* where = std::getenv("WH_SAVE_LINKS");
    return where ? fs::path("Z:" + std::string(where)) : fs::path();
}

// A save through a link writes the file it names and leaves the link; one
// through a dangling link makes the file it names.
TEST(SafeSaveWindowsLinks, WriteThroughTheFileALinkNames) {
    const fs::path links = linksDir();
    if (links.empty() || !fs::exists(links / "real"))
        GTEST_SKIP() << "no links made from the Linux side (links.sh, run by ctest)";
    const fs::path real = links / "real";
    // Beside the links (wine lists no dangling link).
    const auto linkNames = [&] {
        std::vector<std::string> v = namesIn(links);
        v.erase(std::remove_if(v.begin(), v.end(),
                               [](const std::string& n) { return n.rfind("bound", 0) == 0; }),
                v.end());
        return v;
    };
    for (const Saver& saver : savers) {
        const struct {
            const char* name;
            fs::path link, named;
            std::vector<std::string> top, inReal; // the names afterwards
        } cases[] = {
            {"a link",
             links / "link.txt",
             real / "target.txt",
             {"link.txt", "real"},
             {"target.txt"}},
            {"a dangling link",
             links / "dangling.txt",
             real / "made.txt",
             {"dangling.txt", "link.txt", "real"},
             {"made.txt", "target.txt"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.name);
            const Outcome outcome = saver.save(c.link, "new content");
            EXPECT_EQ(outcome.result, Result::Stored) << wh_safe_save::describe(outcome.error);
            EXPECT_EQ(bytesOf(c.named), "new content");
            EXPECT_NE(fileIndex(c.link), 0u);
            EXPECT_EQ(fileIndex(c.link), fileIndex(c.named)) << "still a link to the file";
            EXPECT_EQ(linkNames(), c.top) << "nothing left beside the link";
            EXPECT_EQ(namesIn(real), c.inReal) << "nothing left beside the file";
            put(real / "target.txt", "old");
            fs::remove(real / "made.txt");
        }
    }
}

// A target that cannot be moved is written in place, and nothing of the
// system's own making stays beside it (wine's ReplaceFile leaves an empty
// `rfXXXX.tmp` of its own where the move fails).
TEST_F(SafeSaveWindows, ATargetThatCannotBeMovedIsWrittenInPlace) {
    const fs::path links = linksDir();
    const bool mounted = !links.empty() && fs::exists(links / "bound.mounted");
    std::vector<std::string> skipped;
    for (const Saver& saver : savers) {
        const struct {
            const char* name;
            DWORD holderShares; // 0: not held open
            bool bound;         // a file bind-mounted over it
            Result result;
        } cases[] = {
            {"held open, writers shared", FILE_SHARE_READ | FILE_SHARE_WRITE, false,
             Result::StoredInPlace},
            {"held open, readers only shared", FILE_SHARE_READ, false, Result::Refused},
            {"bind-mounted", 0, true, Result::StoredInPlace},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.name);
            if (c.bound && !mounted) {
                skipped.push_back(std::string(saver.name) + ", " + c.name);
                continue;
            }
            const fs::path target = c.bound ? links / "bound" / "target.txt" : file;
            put(target, "old");
            HANDLE holder = INVALID_HANDLE_VALUE;
            if (c.holderShares)
                holder = CreateFileW(target.c_str(), GENERIC_READ, c.holderShares, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
            ASSERT_EQ(holder == INVALID_HANDLE_VALUE, c.holderShares == 0);
            const Outcome outcome = saver.save(target, "the new content");
            if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
            EXPECT_EQ(outcome.result, c.result) << wh_safe_save::describe(outcome.error);
            EXPECT_EQ(bytesOf(target), c.result == Result::Refused ? "old" : "the new content");
            EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"target.txt"})
                << "nothing left over";
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "no file bind-mounted (links.sh as root): " << skipped.front() << ", "
                     << skipped.back();
}

// A replace that stops half way leaves the old file gone from its name: the
// new one is moved there, else the old one back; where neither moves, the
// temporary holding the only copy of the new content is kept and named.
TEST_F(SafeSaveWindows, AReplaceStoppedHalfWayLosesNoContent) {
    const std::string half = std::to_string(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    const std::string halfFirst = std::to_string(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    for (const Saver& saver : savers) {
        const struct {
            const char* name;
            std::string faults; // every move to the target is a "replace"
            Result result;
            const char* content; // the target's afterwards; nullptr: not there
            bool kept;
        } cases[] = {
            {"then moved", "replace=" + half, Result::Stored, "new", false},
            {"the old put back", "replace=" + half + "*2", Result::Failed, "old", false},
            {"nothing moves", "replace=" + half + "*0", Result::Failed, nullptr, true},
            {"nothing moves, the first code", "replace=" + halfFirst + "*0", Result::Failed,
             nullptr, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.name);
            fs::remove_all(dir);
            fs::create_directories(dir);
            put(file, "old");
            Outcome outcome;
            {
                const Faulting faulting(c.faults);
                outcome = saver.save(file, "new");
            }
            EXPECT_EQ(outcome.result, c.result);
            if (c.content) {
                EXPECT_EQ(bytesOf(file), c.content);
                EXPECT_EQ(namesIn(dir), std::vector<std::string>{"target.txt"});
            } else {
                EXPECT_FALSE(fs::exists(file));
            }
            ASSERT_EQ(!outcome.keptTemporary.empty(), c.kept) << outcome.keptTemporary;
            if (c.kept) {
                const fs::path kept = fs::u8path(outcome.keptTemporary);
                EXPECT_EQ(kept.parent_path(), dir);
                EXPECT_EQ(bytesOf(kept), "new") << "the only copy of the new content, kept";
                std::vector<std::string> held;
                for (const std::string& name : namesIn(dir)) held.push_back(bytesOf(dir / name));
                std::sort(held.begin(), held.end());
                EXPECT_EQ(held, (std::vector<std::string>{"new", "old"})) << "the old kept too";
            }
        }
    }
}

// In place, a close that fails after the writes (where a deferred write
// error shows) puts the old bytes back.
TEST_F(SafeSaveWindows, AFailedCloseInPlaceRestoresTheOldBytes) {
    const std::string close = "close=" + std::to_string(ERROR_IO_DEVICE) + "@\\target.txt";
    const std::string refused = "create=" + std::to_string(ERROR_ACCESS_DENIED);
    const struct {
        const char* name;
        std::string faults;
        bool secondName;
    } cases[] = {
        {"the folder takes no new file", refused + " " + close, false},
        {"a second name", close, true},
    };
    for (const Saver& saver : savers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(saver.name) + ", " + c.name);
            fs::remove_all(dir);
            fs::create_directories(dir);
            put(file, "the old text, longer than the new");
            if (c.secondName) {
                ASSERT_TRUE(CreateHardLinkW((dir / "other.txt").c_str(), file.c_str(), nullptr));
            }
            Outcome outcome;
            {
                const Faulting faulting(c.faults);
                outcome = saver.save(file, "new");
            }
            EXPECT_EQ(outcome.result, Result::Failed);
            EXPECT_EQ(outcome.error, int(ERROR_IO_DEVICE));
            EXPECT_EQ(bytesOf(file), "the old text, longer than the new");
            if (c.secondName) {
                EXPECT_EQ(bytesOf(dir / "other.txt"), "the old text, longer than the new");
            }
        }
    }
}

// Every save removes the temporaries of its own target that processes no
// longer running left; this process's, and other targets', stay.
TEST_F(SafeSaveWindows, ASaveRemovesItsTargetsStaleTemporaries) {
    const std::string own = std::to_string(GetCurrentProcessId());
    const struct {
        const char* name;
        bool stays;
    } planted[] = {
        {".target.txt.wh-save-4000000000-0123abcd", false}, // no such process
        {".target.txt.wh-save-4000000000-89abcdef", false},
        {".target.txt.wh-save-4000000000-0123abc", true}, // not the pattern
        {".other.txt.wh-save-4000000000-0123abcd", true}, // another target's
    };
    for (const Saver& saver : savers) {
        SCOPED_TRACE(saver.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        put(file, "old");
        std::vector<std::string> left{"target.txt"};
        for (const auto& p : planted) {
            put(dir / p.name, "stale");
            if (p.stays) left.push_back(p.name);
        }
        const std::string mine = ".target.txt.wh-save-" + own + "-0123abcd";
        put(dir / mine, "this process's");
        left.push_back(mine);
        std::sort(left.begin(), left.end());
        EXPECT_TRUE(saver.save(file, "new").stored());
        EXPECT_EQ(bytesOf(file), "new");
        EXPECT_EQ(namesIn(dir), left);
    }
}

} // namespace
