// Small pieces on either side: path helpers, the returned string, the
// completion handler, resource names and the protected file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gui_host.h"
#include "mp_gui_services.h"
#include "mp_string.h"
#include "scratch_dir.h"

namespace {

// GetExtension returns the text after the last dot only when that dot lies in the final component,
// so "dir.old/file" has none, and a trailing dot gives "". StripFilename_implementation cuts at
// the last separator of either kind: "a\\b/c.d" gives "a\\b", and "/x" gives "". A name with no
// separator is returned whole, as "noext" and "file.tar.gz" show.
TEST(GuiPaths, ExtensionAndFolder) {
    const struct {
        std::string path, extension, folder;
    } cases[] = {
        {"dir.old/file", "", "dir.old"},
        {"file.tar.gz", "gz", "file.tar.gz"},
        {"a/b\\c", "", "a/b"},
        {"a\\b/c.d", "d", "a\\b"},
        {"C:\\a\\b.txt", "txt", "C:\\a"},
        {"noext", "", "noext"},
        {"x.", "", "x."},
        {".hidden", "hidden", ".hidden"},
        {"/x", "", ""},
        {"", "", ""},
    };
    // Each expectation streams the path, so a failing case names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(StripFilename_implementation(c.path), c.folder) << c.path;
    }
}

// The one returned string of modules and host: bytes kept as they come
// (non-ASCII and invalid UTF-8 alike), sizes of 0 or less and missing bytes
// empty it, and the terminator follows whatever it holds.
TEST(GuiReturnedString, SetDataAndQueries) {
    // Starting from "old" shows that each setData replaces the previous contents rather than
    // appending to them.
    wh_sdk::MpString text("old");
    const struct {
        const char* data;
        std::int32_t size;
        std::string expected;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"abc", -4, ""},
        {nullptr, 5, ""},
        {"a\0b", 3, std::string("a\0b", 3)},
        {"h\xC3\xA9llo \xE2\x82\xAC", 10, "h\xC3\xA9llo \xE2\x82\xAC"},
        {"\xC3\xA9", 1, "\xC3"}, // a cut sequence stays cut: the caller's bytes
        {"\xFF\xFE", 2, "\xFF\xFE"},
    };
    // Each case checks that setData returns 0 even when it empties the string, and that getSize
    // agrees with the stored bytes. For "a\0b" the size is 3, not 1, so the length follows the
    // given size and not the first zero byte.
    for (const auto& c : cases) {
        EXPECT_EQ(text.setData(c.data, c.size), 0);
        EXPECT_EQ(text.str(), c.expected);
        EXPECT_EQ(text.getSize(), static_cast<std::int32_t>(c.expected.size()));
        EXPECT_EQ(std::string(text.getData(), c.expected.size()), c.expected);
        EXPECT_EQ(text.getData()[c.expected.size()], '\0') << "terminated";
    }

    // Only MP_IID_RETURNSTRING and MP_IID_UNKNOWN answer with the string itself. Any other id
    // returns -2 and sets the output to null.
    const struct {
        const char* name;
        const wh::MpGuid* iid;
        std::int32_t result;
    } queries[] = {
        {"string", &wh::MP_IID_RETURNSTRING, 0},
        {"unknown", &wh::MP_IID_UNKNOWN, 0},
        {"other", &wh::MP_IID_GUI_PLUGIN, -2},
    };
    for (const auto& q : queries) {
        void* out = &text; // a stale value the answer must overwrite
        EXPECT_EQ(text.queryInterface(*q.iid, &out), q.result) << q.name;
        EXPECT_EQ(out, q.result == 0 ? static_cast<wh::IString*>(&text) : nullptr) << q.name;
    }
    // A null output pointer is refused with -1 rather than -2.
    EXPECT_EQ(text.queryInterface(wh::MP_IID_RETURNSTRING, nullptr), -1) << "null output";
    // addRef and release both keep returning 1 on every round, so the count never drops to 0 for
    // this stack object.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text.addRef(), 1);
        EXPECT_EQ(text.release(), 1);
    }
}

// The successful query leaves an extra reference, which the first release gives back, returning 1.
// The final release returns 0.
TEST(GuiCompletion, HandlerCountsAndForwards) {
    std::vector<std::int32_t> seen;
    auto* handler = wh_gui::MpCompletionHandler::create([&](std::int32_t r) { seen.push_back(r); });
    void* out = nullptr;
    EXPECT_EQ(handler->queryInterface(wh_gui::WH_IID_COMPLETION_CALLBACK, &out), 0);
    EXPECT_EQ(out, static_cast<wh_gui::ICompletionCallback*>(handler));
    EXPECT_EQ(handler->queryInterface(wh::MP_IID_RETURNSTRING, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(handler->release(), 1);
    // OnComplete forwards each result to the function and returns 0.
    EXPECT_EQ(handler->OnComplete(0), 0);
    EXPECT_EQ(handler->OnComplete(-1), 0);
    // After detach, OnComplete still returns 0 but no longer calls the function, so 5 never
    // reaches seen.
    handler->detach();
    EXPECT_EQ(handler->OnComplete(5), 0);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, -1}));
    EXPECT_EQ(handler->release(), 0);

    // With no function, OnComplete returns 0 and has nothing to call.
    auto* empty = wh_gui::MpCompletionHandler::create(nullptr);
    EXPECT_EQ(empty->OnComplete(0), 0);
    EXPECT_EQ(empty->release(), 0);
}

// The function detaches and drops the last reference while OnComplete is still running. The test
// expects the call to return 0 with the function run exactly once.
TEST(GuiCompletion, FunctionMayDropTheLastReference) {
    wh_gui::MpCompletionHandler* handler = nullptr;
    int runs = 0;
    handler = wh_gui::MpCompletionHandler::create([&](std::int32_t) {
        ++runs;
        handler->detach();
        handler->release(); // the owner lets go from inside its completion
    });
    EXPECT_EQ(handler->OnComplete(0), 0);
    EXPECT_EQ(runs, 1);
}

// Names resolve below the folder after "." and ".." are collapsed and backslashes are read as
// separators. "a/../b" gives /skin/b, but "a/.." lands on the folder itself and gives nullopt, as
// "." does. Rooted, UNC-like and drive names such as "c:x" are refused. "..." is an ordinary name.
TEST(GuiResourceNames, StayBelowTheFolder) {
    const std::filesystem::path folder = "/skin";
    const struct {
        std::string name;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"a.png", folder / "a.png"},
        {"a/b.png", folder / "a" / "b.png"},
        {"a\\b.png", folder / "a" / "b.png"},
        {"a/./b//c", folder / "a" / "b" / "c"},
        {"a/../b", folder / "b"},
        {"a/..", std::nullopt},
        {"..", std::nullopt},
        {"../a", std::nullopt},
        {"a/../../b", std::nullopt},
        {"a\\..\\..\\b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\share\\x", std::nullopt},
        {"C:\\x", std::nullopt},
        {"c:x", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"...", folder / "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wh_host::resolveBelow(folder, c.name), c.expected) << c.name;
    // An empty folder resolves nothing, not even a plain name.
    EXPECT_EQ(wh_host::resolveBelow({}, "a.png"), std::nullopt) << "no folder, nothing resolves";
}

// The file holds ten bytes, "0123456789". Reads continue from where the last one stopped: after
// the first 4 bytes, a 16-byte read finds only 6 left.
TEST(GuiProtectedFile, ReadsWhatIsThere) {
    const wh_test::ScratchDir dir("gui-core-protected-file");
    const auto path = dir / "protected.txt";
    std::ofstream(path, std::ios::binary) << "0123456789";
    auto file = wh_host::ProtectedFile::open(path);
    ASSERT_TRUE(file);
    wh::int64 size = 0;
    EXPECT_EQ(file->readFileSize(&size), 0);
    EXPECT_EQ(size, 10);
    // Null size output, null buffer and negative length are each rejected with -1.
    EXPECT_EQ(file->readFileSize(nullptr), -1);
    char buffer[16] = {};
    EXPECT_EQ(file->readFileData(buffer, 4, 0), 0);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file->readFileData(nullptr, 4, 0), -1);
    EXPECT_EQ(file->readFileData(buffer, -1, 0), -1);
    // The short read still copies the 6 remaining bytes to the start of the buffer, which the next
    // line checks.
    EXPECT_EQ(file->readFileData(buffer, 16, 0), -1) << "only 6 bytes are left";
    EXPECT_EQ(std::string(buffer, 6), "456789");
    // A zero-length read succeeds even at the end of the file.
    EXPECT_EQ(file->readFileData(buffer, 0, 0), 0);
    std::filesystem::remove(path);
    // open fails for a removed file and for a directory.
    EXPECT_FALSE(wh_host::ProtectedFile::open(path));
    EXPECT_FALSE(wh_host::ProtectedFile::open(dir.path()));
}

} // namespace
