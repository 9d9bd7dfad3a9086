#include "output_file.h"

#include <cstring>
#include <vector>

#include "module_file.h"
#include "safe_save.h"
#include "stop.h"

namespace wh_host {

// The save and its entries in the list of temporary files that a stop
// removes; it outlives the OutputFile once committed, until put in place.
struct OutputFile::Saving : WaitingOutput {
    Saving(const std::string& path, const std::string& what) : path(path), what(what) {}

    ~Saving() override {
        const StopsHeld held;
        if (save && !placed) save->discard();
        for (int entry : temporaries) removeTemporary(entry);
    }

    void place() override {
        const wh_safe_save::Outcome outcome = [&] {
            // A copy over the old bytes must not stop halfway.
            const StopsHeld held;
            return save->commit();
        }();
        if (!outcome.stored())
            fail(wh_safe_save::describe(outcome.error) +
                 (outcome.keptTemporary.empty()
                      ? ""
                      : "; the new content is kept in " + outcome.keptTemporary));
        placed = true;
    }

    [[noreturn]] void fail(const std::string& cause) const {
        throw HostError(EXIT_FILE, "cannot write " + what + " " + path + ": " + cause);
    }

    // The save tells which temporary files exist, with stops held.
    void watch(const std::string& temporary, bool exists) {
        if (exists) {
            temporaries.push_back(addTemporary(temporary));
            names.push_back(temporary);
            return;
        }
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == temporary) {
                removeTemporary(temporaries[i]);
                temporaries.erase(temporaries.begin() + static_cast<std::ptrdiff_t>(i));
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

    const std::string path, what;
    std::unique_ptr<wh_safe_save::StreamingSave> save;
    bool placed = false;
    std::vector<int> temporaries; // entries, beside the names they hold
    std::vector<std::string> names;
};

OutputFile::OutputFile(const std::string& path, const std::string& what)
    : saving_(std::make_unique<Saving>(path, what)) {
    stopOnSignals();
    wh_safe_save::Options options;
    options.allowDevices = true; // `--out /dev/null`, a pipe
    options.systemTemporaryFolder = true;
    // A stop waits while a temporary file is made and not yet in the list.
    const StopsHeld held;
    Saving* const s = saving_.get();
    s->save = std::make_unique<wh_safe_save::StreamingSave>(
        path, options, [s](const std::string& temporary, bool exists) {
            const StopsHeld held;
            s->watch(temporary, exists);
        });
    const wh_safe_save::Outcome started = s->save->started();
    if (!started.stored()) fail(wh_safe_save::describe(started.error));
    descriptor_ = s->save->descriptor();
}

OutputFile::~OutputFile() = default;

bool OutputFile::write(const void* data, size_t bytes) {
    if (saving_->save->write(data, bytes)) return true;
    error_ = saving_->save->lastError();
    return false;
}

bool OutputFile::seek(std::int64_t offset) {
    if (saving_->save->seek(offset)) return true;
    error_ = saving_->save->lastError();
    return false;
}

// An error given is an errno value; the save's own are the system's codes.
std::string OutputFile::cause(int error) const {
    return error ? std::strerror(error) : wh_safe_save::describe(error_);
}

void OutputFile::fail(const std::string& cause) const { saving_->fail(cause); }

void OutputFile::commit() {
    descriptor_ = -1;
    placeAtEnd(std::move(saving_));
}

} // namespace wh_host
