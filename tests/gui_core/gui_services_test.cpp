// Platform menus, file dialogs, completions, context items, tooltips and
// resources, driven through the services probe module.
#include <filesystem>
#include <fstream>

#include "mp_string.h"
#include "probe_fixture.h"
#include "scratch_dir.h"

using namespace gui_core_test;
using namespace gui_probe;
using wh_host::Completion;
using wh_host::GuiHost;
using wh_host::GuiHostOptions;

namespace {

// The module is created in SetUp and reset first in TearDown, so the checks there run after it has
// released what it held.
struct ServicesTest : ::testing::Test {
    // The host's graphics host hands out its scripted menus.
    wh_host::Ref<GuiHost> host = GuiHost::create();
    std::unique_ptr<wh_host::GuiModule> probe;

    void SetUp() override {
        probe = createProbe(ids::Services, host->unknown());
        ASSERT_TRUE(probe);
    }
    void TearDown() override {
        probe.reset();
        // No completion may be left waiting, and the host must be back to its own single
        // reference.
        EXPECT_EQ(host->platform().pendingCount(), 0u);
        EXPECT_EQ(host->referenceCount(), 1);
    }
    // Returns the last int transmitted on the pin, or nullopt if there was none.
    std::optional<std::int32_t> intOn(std::int32_t pin) {
        const auto t = lastOn(*host, pin);
        if (!t) return std::nullopt;
        return t->asInt();
    }
    void openMenu(float x, float y, const std::wstring& items) {
        probe->setFloat(pins::MenuX, x);
        probe->setFloat(pins::MenuY, y);
        probe->setText(pins::MenuItems, items);
        // Writing false before true makes the true a change every time. The change test shows that
        // an equal bool byte is not reported as one.
        probe->setBool(pins::OpenMenu, false);
        probe->setBool(pins::OpenMenu, true);
    }
};

// The menu rectangle runs from (x, y) to (x + 120, y + 20): at -5.5 the right edge is 114.5. "b=5"
// sets an id, and the next plain item "é" follows it as 6, stored as UTF-8.
TEST_F(ServicesTest, MenuRectangleAndItems) {
    const struct {
        float x, y;
        WhDrawing_API::MP1_RECT rect;
    } cases[] = {
        {10, 30, {10, 30, 130, 50}}, {0, 0, {0, 0, 120, 20}}, {-5.5f, 2, {-5.5f, 2, 114.5f, 22}}};
    for (const auto& c : cases) {
        openMenu(c.x, c.y, L"a,b=5,\u00E9");
        // Each loop opens a new menu, so back() is the one just opened.
        const auto& menu = *host->platform().menus().back();
        EXPECT_EQ(menu.rect.left, c.rect.left);
        EXPECT_EQ(menu.rect.top, c.rect.top);
        EXPECT_EQ(menu.rect.right, c.rect.right);
        EXPECT_EQ(menu.rect.bottom, c.rect.bottom);
        const std::vector<wh_host::MenuItem> items{{"a", 0, 0}, {"b", 5, 0}, {"\xC3\xA9", 6, 0}};
        EXPECT_EQ(menu.items, items);
        EXPECT_EQ(menu.alignments, std::vector<std::int32_t>{0});
        EXPECT_EQ(menu.shows, 1);
    }
}

// A completion arrives inside the show call or later; either way the module
// reads the choice in it and drops its menu there.
TEST_F(ServicesTest, MenuCompletesAtOnceOrLater) {
    const struct {
        const char* name;
        wh_host::MenuAnswer answer;
        std::int32_t selected;
    } cases[] = {
        {"chosen at once", {Completion::AtOnce, 0, 5}, 5},
        {"chosen later", {Completion::Later, 0, 6}, 6},
        {"cancelled at once", {Completion::AtOnce, -1, 5}, -1},
        {"cancelled later", {Completion::Later, -1, 5}, -1},
    };
    for (const auto& c : cases) {
        probe->setInt(pins::MenuResult, 99); // so that every outcome transmits
        probe->setInt(pins::MenuSelected, 99);
        probe->setInt(pins::ShowResult, 99);
        host->transmissions.clear();
        // Scripts how the next menu the module shows will answer.
        host->platform().answerNextMenu(c.answer);
        openMenu(0, 0, L"a,b=5,c");
        // The show call reports 0 even when the menu is cancelled.
        EXPECT_EQ(intOn(pins::ShowResult), 0) << c.name;
        const bool later = c.answer.when == Completion::Later;
        // Before any pending completion runs, a result has arrived only for AtOnce answers.
        EXPECT_EQ(intOn(pins::MenuResult).has_value(), !later) << c.name;
        if (later) {
            // Running the pending queue completes exactly one menu.
            EXPECT_EQ(host->platform().completePending(), 1) << c.name;
        }
        EXPECT_EQ(intOn(pins::MenuResult), c.answer.result) << c.name;
        // A cancelled menu reports -1 as the selection, even though the answer carried 5.
        EXPECT_EQ(intOn(pins::MenuSelected), c.selected) << c.name;
    }
}

// With no scripted answer, the menu completes as cancelled.
TEST_F(ServicesTest, UnansweredMenuIsCancelled) {
    openMenu(0, 0, L"a");
    EXPECT_EQ(intOn(pins::MenuResult), -1);
}

TEST_F(ServicesTest, LateCompletionsAreIgnored) {
    const struct {
        const char* name;
        // drop selects how the first menu is abandoned before its Later completion runs.
        int drop; // 0: the menu, 1: a newer menu replaces it, 2: the module goes
    } cases[] = {{"menu dropped", 0}, {"menu replaced", 1}, {"module gone", 2}};
    for (const auto& c : cases) {
        probe->setInt(pins::MenuResult, 99);
        probe->setInt(pins::MenuSelected, 99);
        host->transmissions.clear();
        host->platform().answerNextMenu({Completion::Later, 0, 3});
        openMenu(0, 0, L"a,b,c,d");
        if (c.drop == 0) probe->setBool(pins::DropMenu, true);
        if (c.drop == 1) {
            host->platform().answerNextMenu({Completion::Later, 0, 1});
            openMenu(0, 0, L"a,b");
        }
        if (c.drop == 2) probe.reset();
        // Counts the log before completing, so an ignored completion shows as no growth.
        const std::size_t before = host->transmissions.size();
        host->platform().completePending();
        // With a replaced menu, both menus are pending. Only the newer menu's choice of 1 arrives,
        // and MenuResult is sent once.
        if (c.drop == 1) {
            EXPECT_EQ(intOn(pins::MenuSelected), 1) << c.name << ": only the newer menu completes";
            EXPECT_EQ(on(*host, pins::MenuResult).size(), 1u) << c.name;
        } else {
            EXPECT_EQ(host->transmissions.size(), before) << c.name;
        }
        // Restores a module after the "module gone" case and clears DropMenu, so the next case
        // keeps its menu.
        if (!probe) probe = createProbe(ids::Services, host->unknown());
        probe->setBool(pins::DropMenu, false);
    }
}

// Without a graphics host, no menu is recorded and ShowResult reports -1.
TEST(GuiServices, MenuWithoutGraphicsHostIsNotShown) {
    GuiHostOptions options;
    options.graphicsHost = false;
    auto host = GuiHost::create(options);
    auto probe = createProbe(ids::Services, host->unknown());
    ASSERT_TRUE(probe);
    probe->setText(pins::MenuItems, L"a,b");
    probe->setBool(pins::OpenMenu, true);
    const auto t = lastOn(*host, pins::ShowResult);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->asInt(), -1);
    EXPECT_TRUE(host->platform().menus().empty());
}

// Extensions are split on commas with empty descriptions. An empty list offers "*", a trailing
// comma adds nothing, and "range 1,2" offers "1" and "2". The initial path gives the part after
// the last separator as the file name and the rest as the folder, with backslashes turned into
// "/". A path with no separator fills both fields, as "b.txt" does.
TEST_F(ServicesTest, DialogIsFilledFromExtensionsAndInitialPath) {
    const struct {
        std::wstring extensions;
        std::wstring initialPath;
        std::vector<std::pair<std::string, std::string>> offered;
        std::string fileName, folder;
    } cases[] = {
        {L"", L"C:\\a\\b.txt", {{"*", ""}}, "b.txt", "C:/a"},
        {L"txt,csv", L"b.txt", {{"txt", ""}, {"csv", ""}}, "b.txt", "b.txt"},
        {L"wav,", L"/home/u/x.y", {{"wav", ""}}, "x.y", "/home/u"},
        {L"range 1,2", L"dir/", {{"1", ""}, {"2", ""}}, "", "dir"},
    };
    // Both dialog types must be filled the same way.
    for (const std::int32_t type : {0, 1}) {
        for (const auto& c : cases) {
            probe->setText(pins::Extensions, c.extensions);
            probe->setText(pins::InitialPath, c.initialPath);
            probe->setInt(pins::OpenDialog, type);
            const auto& dialog = *host->platform().dialogs().back();
            EXPECT_EQ(dialog.type, type);
            EXPECT_EQ(dialog.extensions, c.offered);
            EXPECT_EQ(dialog.fileName, c.fileName);
            EXPECT_EQ(dialog.folder, c.folder);
        }
    }
}

TEST_F(ServicesTest, DialogCompletions) {
    const struct {
        const char* name;
        wh_host::DialogAnswer answer;
        bool gone; // the module goes before a later completion
    } cases[] = {
        {"chosen at once", {Completion::AtOnce, 0, "/tmp/\xC3\xA9.txt"}, false},
        {"chosen later", {Completion::Later, 0, "/x/y.csv"}, false},
        {"cancelled", {Completion::AtOnce, -1, "/never"}, false},
        {"module gone", {Completion::Later, 0, "/late"}, true},
    };
    for (const auto& c : cases) {
        if (!probe) probe = createProbe(ids::Services, host->unknown());
        // The empty path and 99 are values no case transmits, so both pins send something when the
        // dialog answers.
        probe->setText(pins::DialogPath, L"");
        probe->setInt(pins::DialogResult, 99);
        host->transmissions.clear();
        host->platform().answerNextDialog(c.answer);
        probe->setInt(pins::OpenDialog, 0);
        if (c.gone) probe.reset();
        host->platform().completePending();
        if (c.gone) {
            EXPECT_TRUE(on(*host, pins::DialogResult).empty()) << c.name;
            continue;
        }
        const auto result = lastOn(*host, pins::DialogResult);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->asInt(), c.answer.result) << c.name;
        const auto path = lastOn(*host, pins::DialogPath);
        // The chosen path is sent, as UTF-8, only when the result is 0.
        EXPECT_EQ(path.has_value(), c.answer.result == 0) << c.name;
        if (path) {
            EXPECT_EQ(path->asUtf8(), c.answer.path) << c.name;
        }
    }
}

// With fileDialogs off, opening a dialog records nothing and transmits no ShowResult.
TEST(GuiServices, NoDialogWithoutTheGraphicsHostBase) {
    GuiHostOptions options;
    options.fileDialogs = false;
    auto host = GuiHost::create(options);
    auto probe = createProbe(ids::Services, host->unknown());
    ASSERT_TRUE(probe);
    probe->setInt(pins::OpenDialog, 1);
    EXPECT_TRUE(host->platform().dialogs().empty());
    EXPECT_TRUE(on(*host, pins::ShowResult).empty());
}

// File dialogs have one provider, the user-interface host, whether a module
// asks it (through either of its interfaces) or its graphics host; menus come
// from the same script.
TEST(GuiServices, OneDialogProviderWhicheverInterfaceAsks) {
    using Unknown = wh_host::Ref<wh::IMpUnknown>;
    // Adopts the reference the query handed out, so the Ref releases it. A failed query leaves
    // found null and gives an empty Ref.
    const auto query = [](wh::IMpUnknown* from, const wh::MpGuid& iid) {
        void* found = nullptr;
        from->queryInterface(iid, &found);
        return Unknown::adopt(static_cast<wh::IMpUnknown*>(found));
    };
    for (const bool dialogs : {true, false}) {
        GuiHostOptions options;
        options.fileDialogs = dialogs;
        auto host = GuiHost::create(options);
        {
            // The graphics host is expected whichever way fileDialogs is set.
            const Unknown graphics = query(host->unknown(), wh_gui::WH_IID_GRAPHICS_HOST);
            ASSERT_TRUE(graphics);
            const struct {
                const char* name;
                Unknown through;
            } paths[] = {
                {"first", query(host->unknown(), wh::MP_IID_UI_HOST)},
                {"second", query(host->unknown(), wh::MP_IID_UI_HOST2)},
                {"graphics", graphics},
            };
            for (const auto& path : paths) {
                ASSERT_TRUE(path.through) << path.name;
                // found starts non-null, so a refused query must actively clear it.
                void* found = &host;
                const wh::int32 result =
                    path.through->queryInterface(wh_gui::WH_IID_GRAPHICS_HOST_BASE, &found);
                if (!dialogs) {
                    EXPECT_EQ(result, -2) << path.name;
                    EXPECT_EQ(found, nullptr) << path.name;
                    continue;
                }
                ASSERT_EQ(result, 0) << path.name;
                auto* base = static_cast<wh_gui::IMpGraphicsHostBase*>(found);
                // Every path must hand back the very object the host itself is.
                EXPECT_EQ(base, static_cast<wh_gui::IMpGraphicsHostBase*>(host.get())) << path.name;
                wh_gui::IMpFileDialog* dialog = nullptr;
                ASSERT_EQ(base->openFileDialog(1, &dialog), 0) << path.name;
                // Tagging each dialog with the path's name lets the check below see which
                // interface opened it.
                dialog->setDialogFileName(path.name);
                dialog->release();
                base->release();
            }
            // The inner block ends before reference counting, so every Ref taken here has been
            // released by then.
            auto* g = static_cast<wh_gui::IMpGraphicsHost*>(graphics.get());
            const WhDrawing_API::MP1_RECT rect{1, 2, 3, 4};
            wh_gui::IMpPlatformMenu* menu = nullptr;
            ASSERT_EQ(g->openPlatformMenu(&rect, &menu), 0);
            menu->release();
        }
        std::vector<std::string> opened;
        for (const auto& d : host->platform().dialogs())
            opened.push_back(std::to_string(d->type) + " " + d->fileName);
        const std::vector<std::string> expected{"1 first", "1 second", "1 graphics"};
        EXPECT_EQ(opened, dialogs ? expected : std::vector<std::string>{});
        // The menu opened through the graphics host is recorded in both configurations.
        ASSERT_EQ(host->platform().menus().size(), 1u);
        EXPECT_EQ(host->platform().menus()[0]->rect.bottom, 4.0f);
        EXPECT_EQ(host->referenceCount(), 1);
    }
}

// "Paste=7" sets an id, and "ü" follows it as 8, sent as UTF-8. "----" is listed as an ordinary
// item with id 1. The sink's count staying at 1 shows that the module kept no reference to it.
TEST_F(ServicesTest, ContextItemsAndTooltip) {
    probe->setText(pins::ContextItems, L"Copy,----,Paste=7,\u00FC");
    auto sink = wh_host::ContextItemSink::create();
    EXPECT_EQ(probe->second()->populateContextMenu(3, 4, sink.get()), 0);
    const std::vector<wh_host::ContextItem> items{
        {"Copy", 0, 0}, {"----", 1, 0}, {"Paste", 7, 0}, {"\xC3\xBC", 8, 0}};
    EXPECT_EQ(sink->items, items);
    EXPECT_EQ(sink->referenceCount(), 1);

    // The wide tooltip comes back into the MpString as UTF-8.
    probe->setText(pins::Tooltip, L"h\u00E9llo");
    wh_sdk::MpString text;
    EXPECT_EQ(probe->second()->getToolTip(1, 1, &text), 0);
    EXPECT_EQ(text.str(), "h\xC3\xA9llo");
}

// Resource names resolve below the skin folder, never outside it.
TEST(GuiResources, ResolveBelowTheSkinFolder) {
    // outside.png sits next to the skin folder, so any name that escaped the skin would find real
    // bytes.
    const wh_test::ScratchDir scratch("gui-core-resources");
    const std::filesystem::path& root = scratch.path();
    const auto skin = root / "skin";
    std::filesystem::create_directories(skin / "sub");
    const auto write = [](const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    };
    write(skin / "knob.png", "KNOB");
    write(skin / "sub" / "img.png", "IMG");
    write(skin / "global.txt", "font-size:12");
    write(root / "outside.png", "SECRET");

    GuiHostOptions options;
    options.skinFolder = skin;
    options.filesFolder = root / "files";
    auto host = GuiHost::create(options);
    auto probe = createProbe(ids::Services, host->unknown());
    ASSERT_TRUE(probe);

    const std::string outside = (root / "outside.png").string();
    // The type changes the lookup: "global" resolves to global.txt as ImageMeta but not as Image.
    // A directory, a missing file, escaping names, and absolute or drive paths all fail with -1
    // and an empty path.
    const struct {
        std::string name, type;
        std::filesystem::path file; // empty: does not resolve
        std::string bytes;
    } cases[] = {
        {"knob.png", "Image", skin / "knob.png", "KNOB"},
        {"sub/img.png", "Image", skin / "sub" / "img.png", "IMG"},
        {"sub\\img.png", "Image", skin / "sub" / "img.png", "IMG"},
        {"sub/../knob.png", "Image", skin / "knob.png", "KNOB"},
        {"./sub//img.png", "Image", skin / "sub" / "img.png", "IMG"},
        {"global", "ImageMeta", skin / "global.txt", "font-size:12"},
        {"global", "Image", {}, ""},
        {"missing.png", "Image", {}, ""},
        {"sub", "Image", {}, ""},
        {"", "Image", {}, ""},
        {"../outside.png", "Image", {}, ""},
        {"sub/../../outside.png", "Image", {}, ""},
        {"..\\outside.png", "Image", {}, ""},
        {outside, "Image", {}, ""},
        {"C:\\outside.png", "Image", {}, ""},
    };
    for (const auto& c : cases) {
        // All three pins are set to values no case produces, so a result, a path and any bytes are
        // transmitted fresh.
        probe->setInt(pins::ResolveResult, 99);
        probe->setText(pins::ResolvedPath, L"-");
        probe->setBlob(pins::ResourceBytes, {});
        probe->setUtf8(pins::ResourceName, c.name);
        probe->setUtf8(pins::ResourceType, c.type);
        host->transmissions.clear();
        probe->setBool(pins::Resolve, false);
        // Resolve is toggled false then true so each case triggers a fresh lookup.
        probe->setBool(pins::Resolve, true);
        const auto result = lastOn(*host, pins::ResolveResult);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->asInt(), c.file.empty() ? -1 : 0) << c.name;
        const auto path = lastOn(*host, pins::ResolvedPath);
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(path->asUtf8(), c.file.empty() ? std::string() : c.file.string()) << c.name;
        const auto bytes = lastOn(*host, pins::ResourceBytes);
        // A missing byte transmission counts as empty, which is what failed cases expect.
        EXPECT_EQ(bytes ? std::string(bytes->bytes.begin(), bytes->bytes.end()) : std::string(),
                  c.bytes)
            << c.name;
    }

    // File names resolve below filesFolder even though notes.txt was never written. For an
    // escaping name nothing is sent, so the "-" set before stays the answer.
    const struct {
        std::string name;
        std::string path;
    } files[] = {{"notes.txt", (root / "files" / "notes.txt").string()},
                 {"../notes.txt", "-"},
                 {"/etc/passwd", "-"}};
    for (const auto& f : files) {
        probe->setText(pins::ResolvedPath, L"-");
        host->transmissions.clear();
        probe->setUtf8(pins::FileName, f.name);
        const auto path = lastOn(*host, pins::ResolvedPath);
        EXPECT_EQ(path ? path->asUtf8() : std::string("-"), f.path) << f.name;
    }
    // The module is destroyed before the host and the scratch directory go out of scope.
    probe.reset();
}

} // namespace
