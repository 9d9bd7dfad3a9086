/*
 * Plays the platform's menus and file dialogs from a script. Each menu or dialog a module opens
 * records what it is given, and each show takes the next queued answer. That answer completes at
 * once, or is queued until completePending delivers it. One State is shared by the script and
 * every object it opens, so answers, records and queued completions stay valid while any of them
 * lives. An answer with result 0 is written into its record before the callback hears it, so the
 * read methods already see it from within OnComplete.
 */
#include "platform_script.h"

#include <functional>

#include "host_ref.h"

namespace wh_host {

struct PlatformScript::State {
    struct Pending {
        wh_gui::ICompletionCallback* callback; // one reference held
        std::int32_t result;
        std::function<void()> choose; // makes the answer readable
    };

    std::deque<MenuAnswer> menuAnswers;
    std::deque<DialogAnswer> dialogAnswers;
    std::vector<std::shared_ptr<MenuRecord>> menus;
    std::vector<std::shared_ptr<DialogRecord>> dialogs;
    std::deque<Pending> pending;
    std::function<void(const MenuRecord&)> menuShown;
    std::function<void(const DialogRecord&)> dialogShown;

    ~State() {
        // Completions that never came: give the callbacks back unheard.
        for (auto& p : pending) p.callback->release();
    }

    // Completes now or queues; `self` is the native object, kept alive meanwhile.
    std::int32_t complete(wh::IMpUnknown* self, wh_gui::ICompletionCallback* callback,
                          Completion when, std::int32_t result, std::function<void()> choose) {
        if (!callback) return -1;
        // This callback reference is the one a queued Pending holds, or it is given back right
        // after OnComplete when the answer comes at once.
        callback->addRef();
        // A later completion holds no reference to the menu or dialog; choose captures the record,
        // which outlives it.
        if (when == Completion::Later) {
            pending.push_back({callback, result, std::move(choose)});
            return 0;
        }
        // The menu or dialog is held across OnComplete, because the callback may release the last
        // reference to it.
        self->addRef();
        if (result == 0) choose();
        callback->OnComplete(result);
        callback->release();
        self->release();
        return 0;
    }
};

namespace {

using State = PlatformScript::State;

class ScriptedMenu final : public Counted<wh_gui::IMpPlatformMenu> {
public:
    ScriptedMenu(std::shared_ptr<State> state, std::shared_ptr<MenuRecord> record)
        : state_(std::move(state)), record_(std::move(record)) {}

    std::int32_t addMenuItem(const char* text, std::int32_t id, std::int32_t flags) override {
        if (!text) return -1;
        record_->items.push_back({text, id, flags});
        return 0;
    }
    std::int32_t setAlignment(std::int32_t alignment) override {
        record_->alignments.push_back(alignment);
        return 0;
    }
    std::int32_t showMenuAsync(wh_gui::ICompletionCallback* callback) override {
        if (!callback) return -1;
        ++record_->shows;
        // The watcher sees the record as shown, before any answer is taken.
        if (state_->menuShown) state_->menuShown(*record_);
        // With no answer queued, a show completes at once with result -1: nothing is chosen and
        // selectedId keeps its value.
        MenuAnswer answer{Completion::AtOnce, -1, -1};
        if (!state_->menuAnswers.empty()) {
            answer = state_->menuAnswers.front();
            state_->menuAnswers.pop_front();
        }
        // The record is copied into the lambda so that a queued choice can still write to it after
        // the menu is gone.
        auto record = record_;
        return state_->complete(this, callback, answer.when, answer.result,
                                [record, id = answer.selectedId] { record->selectedId = id; });
    }
    std::int32_t readSelectedId() override { return record_->selectedId; }

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<MenuRecord> record_;
};

class ScriptedDialog final : public Counted<wh_gui::IMpFileDialog> {
public:
    ScriptedDialog(std::shared_ptr<State> state, std::shared_ptr<DialogRecord> record)
        : state_(std::move(state)), record_(std::move(record)) {}

    std::int32_t addDialogExtension(const char* extension, const char* description) override {
        if (!extension) return -1;
        // A null description is kept as an empty string.
        record_->extensions.emplace_back(extension, description ? description : "");
        return 0;
    }
    std::int32_t setDialogFileName(const char* name) override {
        if (!name) return -1;
        record_->fileName = name;
        return 0;
    }
    std::int32_t setDialogFolder(const char* folder) override {
        if (!folder) return -1;
        record_->folder = folder;
        return 0;
    }
    std::int32_t showDialogAsync(wh_gui::ICompletionCallback* callback) override {
        if (!callback) return -1;
        ++record_->shows;
        if (state_->dialogShown) state_->dialogShown(*record_);
        // With no answer queued, the dialog completes at once with -1 and chosen stays false.
        DialogAnswer answer{Completion::AtOnce, -1, {}};
        if (!state_->dialogAnswers.empty()) {
            answer = state_->dialogAnswers.front();
            state_->dialogAnswers.pop_front();
        }
        auto record = record_;
        return state_->complete(this, callback, answer.when, answer.result,
                                [record, path = answer.path] {
                                    record->chosen = true;
                                    record->selectedPath = path;
                                });
    }
    std::int32_t readSelectedPath(wh::IString* path) override {
        // Until an answer with result 0 has been applied, there is no path to read.
        if (!path || !record_->chosen) return -1;
        return path->setData(record_->selectedPath.data(),
                             static_cast<std::int32_t>(record_->selectedPath.size()));
    }

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<DialogRecord> record_;
};

} // namespace

PlatformScript::PlatformScript() : state_(std::make_shared<State>()) {}

void PlatformScript::answerNextMenu(MenuAnswer answer) { state_->menuAnswers.push_back(answer); }

void PlatformScript::onMenuShown(std::function<void(const MenuRecord&)> watcher) {
    state_->menuShown = std::move(watcher);
}

void PlatformScript::onDialogShown(std::function<void(const DialogRecord&)> watcher) {
    state_->dialogShown = std::move(watcher);
}

void PlatformScript::answerNextDialog(DialogAnswer answer) {
    state_->dialogAnswers.push_back(std::move(answer));
}

std::int32_t PlatformScript::openMenu(const WhDrawing_API::MP1_RECT* rect,
                                      wh_gui::IMpPlatformMenu** out) {
    if (!out) return -1;
    *out = nullptr;
    auto record = std::make_shared<MenuRecord>();
    // Without a rect, the record keeps its default rect.
    if (rect) record->rect = *rect;
    // Records are kept in the order opened and are shared with the object, so they stay readable
    // after it is released.
    state_->menus.push_back(record);
    *out = new ScriptedMenu(state_, record);
    return 0;
}

std::int32_t PlatformScript::openDialog(std::int32_t dialogType, wh_gui::IMpFileDialog** out) {
    if (!out) return -1;
    *out = nullptr;
    auto record = std::make_shared<DialogRecord>();
    record->type = dialogType;
    state_->dialogs.push_back(record);
    *out = new ScriptedDialog(state_, record);
    return 0;
}

int PlatformScript::completePending(std::size_t most) {
    // This local copy keeps State alive if a callback destroys the PlatformScript meanwhile.
    const std::shared_ptr<State> state = state_; // a completion may drop the script
    int delivered = 0;
    while (!state->pending.empty() && static_cast<std::size_t>(delivered) < most) {
        // Each completion is popped before its callback runs. A show answered Later from inside
        // OnComplete therefore queues behind the rest, and it may still be delivered in this call
        // while fewer than `most` have gone.
        State::Pending p = std::move(state->pending.front());
        state->pending.pop_front();
        if (p.result == 0) p.choose();
        p.callback->OnComplete(p.result);
        p.callback->release();
        ++delivered;
    }
    return delivered;
}

std::size_t PlatformScript::pendingCount() const { return state_->pending.size(); }

const std::vector<std::shared_ptr<MenuRecord>>& PlatformScript::menus() const {
    return state_->menus;
}

const std::vector<std::shared_ptr<DialogRecord>>& PlatformScript::dialogs() const {
    return state_->dialogs;
}

} // namespace wh_host
