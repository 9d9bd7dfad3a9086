// Scripted platform menus and file dialogs. A test or the command line queues
// the answers; each menu or dialog shown takes the next one and completes at
// once (inside its show call) or later (when completePending runs). Without a
// queued answer it is cancelled at once. What modules asked for is recorded.
// [ui] throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mp_drawing_types.h"
#include "mp_sdk_gui_host.h"

namespace wh_host {

enum class Completion { AtOnce, Later };

struct MenuAnswer {
    Completion when = Completion::AtOnce;
    std::int32_t result = 0; // 0: chosen
    std::int32_t selectedId = -1;
};

struct DialogAnswer {
    Completion when = Completion::AtOnce;
    std::int32_t result = 0; // 0: chosen
    std::string path;        // UTF-8
};

struct MenuItem {
    std::string text;
    std::int32_t id;
    std::int32_t flags;
    bool operator==(const MenuItem&) const = default;
};

// One menu a module opened, as it was filled and shown.
struct MenuRecord {
    WhDrawing_API::MP1_RECT rect{};
    std::vector<MenuItem> items;
    std::vector<std::int32_t> alignments;
    std::int32_t shows = 0;
    std::int32_t selectedId = -1; // what readSelectedId answers
};

struct DialogRecord {
    std::int32_t type = 0;                                       // 0 open, 1 save
    std::vector<std::pair<std::string, std::string>> extensions; // extension, description
    std::string fileName;
    std::string folder;
    std::int32_t shows = 0;
    bool chosen = false;      // readSelectedPath has a path to give
    std::string selectedPath; // UTF-8
};

class PlatformScript {
public:
    PlatformScript();

    void answerNextMenu(MenuAnswer answer);
    void answerNextDialog(DialogAnswer answer);

    // The host side of openPlatformMenu and openFileDialog: a new native object
    // with one reference in *out.
    std::int32_t openMenu(const WhDrawing_API::MP1_RECT* rect, wh_gui::IMpPlatformMenu** out);
    std::int32_t openDialog(std::int32_t dialogType, wh_gui::IMpFileDialog** out);

    // Delivers the completions that were to come later, in the order of their
    // show calls (also those queued while this runs, up to `most` in all);
    // answers how many.
    int completePending(std::size_t most = SIZE_MAX);
    std::size_t pendingCount() const;

    const std::vector<std::shared_ptr<MenuRecord>>& menus() const;
    const std::vector<std::shared_ptr<DialogRecord>>& dialogs() const;

    // Run when a module shows a menu or dialog, before it completes.
    void onMenuShown(std::function<void(const MenuRecord&)> watcher);
    void onDialogShown(std::function<void(const DialogRecord&)> watcher);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace wh_host
