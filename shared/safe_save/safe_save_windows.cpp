// Safe saving on Windows.
#include "safe_save.h"

#include <cerrno>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "safe_save_system.h"

namespace wh_safe_save {

std::string describe(int error) { return std::to_string(error); }

struct StreamingSave::State {
    Outcome started{Result::Failed, ERROR_CALL_NOT_IMPLEMENTED};
    std::string temporary;
};

Outcome saveFile(const std::string&, std::string_view, const Options&, const TemporaryWatch&) {
    return {Result::Failed, ERROR_CALL_NOT_IMPLEMENTED};
}

StreamingSave::StreamingSave(const std::string&, const Options&, TemporaryWatch)
    : state_(std::make_unique<State>()) {}
StreamingSave::~StreamingSave() = default;
Outcome StreamingSave::started() const { return state_->started; }
int StreamingSave::descriptor() const { return -1; }
const std::string& StreamingSave::temporaryPath() const { return state_->temporary; }
bool StreamingSave::direct() const { return false; }
bool StreamingSave::write(const void*, std::size_t) { return false; }
bool StreamingSave::seek(std::int64_t) { return false; }
int StreamingSave::lastError() const { return ERROR_CALL_NOT_IMPLEMENTED; }
Outcome StreamingSave::commit() { return state_->started; }
void StreamingSave::discard() {}

int removeStaleTemporaries(const std::string&) { return 0; }

} // namespace wh_safe_save
