// Safe saving on Windows: the rules of safe_save.h with UTF-16 paths, links
// followed to the file the opened target is, a temporary file moved over it
// by ReplaceFileW (which keeps the old file's attributes and security; the
// old file goes to a name of ours on the way) or MoveFileExW, and in place
// with room that is really allocated (a longer end alone makes a sparse file
// on some file systems).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "safe_save.h"
#include "safe_save_system.h"

namespace wh_safe_save {

namespace {

constexpr const wchar_t* temporaryMark = L".wh-save-";

class Handle {
public:
    Handle() = default;
    Handle(HANDLE h, std::wstring path) : h_(h), path_(std::move(path)) {}
    Handle(Handle&& other) noexcept
        : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(h_, other.h_);
        std::swap(path_, other.path_);
        return *this;
    }
    ~Handle() {
        if (*this) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    const std::wstring& path() const { return path_; }
    const wchar_t* name() const { return path_.c_str(); }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    bool close() {
        if (!*this) return true;
        return system::close(name(), std::exchange(h_, INVALID_HANDLE_VALUE)) != 0;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
};

// The last error, never 0: a call that failed without saying why still failed.
int systemError() {
    const DWORD error = GetLastError();
    return error ? int(error) : int(ERROR_GEN_FAILURE);
}

// The path as UTF-16; nothing for bytes that are not UTF-8, which would name
// another file once replaced.
std::optional<std::wstring> widePath(const std::string& path) {
    if (path.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()),
                                      nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(),
                        n);
    return wide;
}

std::wstring folderOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

std::wstring baseOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The start of a temporary's name for a target: its name cut short (never
// inside a surrogate pair).
std::wstring temporaryPrefix(const std::wstring& target) {
    const std::wstring name = baseOf(target);
    std::size_t keep = std::min<std::size_t>(name.size(), 32);
    if (keep > 0 && keep < name.size() && name[keep] >= 0xDC00 && name[keep] <= 0xDFFF) --keep;
    return L"." + name.substr(0, keep) + temporaryMark;
}

Handle openFile(const char* call, const std::wstring& path, DWORD access, DWORD disposition,
                DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) {
    return Handle(
        system::createFile(call, path.c_str(), access, share, disposition, FILE_ATTRIBUTE_NORMAL),
        path);
}

Handle makeTemporary(const std::wstring& folder, const std::wstring& target) {
    std::random_device seed;
    std::mt19937 random(seed());
    static const wchar_t digits[] = L"0123456789abcdef";
    const std::wstring start =
        folder + L"\\" + temporaryPrefix(target) + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::wstring name = start;
        for (int i = 0; i < 8; ++i) name += digits[random() % 16];
        // Shared for deletion only: a stop (Ctrl+C) removes it while it is open.
        Handle h =
            openFile("create", name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_SHARE_DELETE);
        if (h || (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return h;
    }
    return Handle();
}

// A name in `folder` of the temporaries' pattern that nothing has yet: where
// a replace puts the old file, so that the system makes no name of its own
// (wine leaves an empty `rfXXXX.tmp` when a replace fails) and a kill leaves
// a name the next save removes.
std::wstring unusedName(const std::wstring& folder, const std::wstring& target) {
    std::random_device seed;
    std::mt19937 random(seed());
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring name;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = folder + L"\\" + temporaryPrefix(target) + std::to_wstring(GetCurrentProcessId()) +
               L"-";
        for (int i = 0; i < 8; ++i) name += digits[random() % 16];
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND)
            break;
    }
    return name;
}

bool present(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The name a handle reached, links followed: the file a save replaces. The
// system's long-path prefix is dropped unless the caller gave one; the
// caller's path where the system cannot say.
std::wstring finalPathOf(HANDLE h, const std::wstring& path) {
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return path;
        const bool fits = n < name.size();
        name.resize(n);
        if (fits) break;
        if (attempt == 3) return path;
    }
    const std::wstring_view longPrefix = L"\\\\?\\";
    if (path.compare(0, longPrefix.size(), longPrefix) == 0 ||
        name.compare(0, longPrefix.size(), longPrefix) != 0)
        return name;
    if (name.compare(longPrefix.size(), 4, L"UNC\\") == 0)
        return L"\\" + name.substr(longPrefix.size() + 3);
    return name.substr(longPrefix.size());
}

// Where a folder takes no new file or a file may be written but not replaced
// (held open by a program that does not share its deletion; under wine, a
// mount point).
bool writeInPlaceOn(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_NOT_SAME_DEVICE ||
           error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool moveTo(HANDLE h, std::int64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

bool writeAll(const Handle& h, const char* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
        DWORD written = 0;
        if (!system::writeFile(h.name(), h.get(), bytes, chunk, &written)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool readAll(const Handle& h, char* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
        DWORD read = 0;
        if (!system::readFile(h.name(), h.get(), bytes, chunk, &read)) return false;
        if (read == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        bytes += read;
        size -= read;
    }
    return true;
}

bool isDiskFile(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t sizeOf(HANDLE h) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(h, &size) ? size.QuadPart : -1;
}

std::int64_t allocatedOf(HANDLE h) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info)
               ? info.AllocationSize.QuadPart
               : -1;
}

// The new content: a file of its own (the temporary), read from its start.
struct Content {
    const Handle* file = nullptr;
    std::int64_t size = 0;
};

void restore(const Handle& h, const std::optional<std::string>& old, std::int64_t oldSize,
             std::int64_t oldAllocated) {
    if (old && moveTo(h.get(), 0)) (void)writeAll(h, old->data(), old->size());
    (void)system::truncate(h.name(), h.get(), oldSize);
    if (oldAllocated >= 0) (void)system::allocate(h.name(), h.get(), oldAllocated);
    (void)system::flush(h.name(), h.get());
}

// Room for `size` bytes that is really there: asked of the file system and
// checked, and where it cannot say (wine) or gives less (a sparse end), the
// bytes past the old end written as zeros. The old bytes are not touched.
bool reserve(const Handle& h, std::int64_t oldSize, std::int64_t size) {
    if (system::allocate(h.name(), h.get(), size)) {
        if (allocatedOf(h.get()) >= size) return true;
    } else {
        const DWORD error = GetLastError();
        if (error != ERROR_CALL_NOT_IMPLEMENTED && error != ERROR_NOT_SUPPORTED &&
            error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_FUNCTION)
            return false;
    }
    if (!moveTo(h.get(), oldSize)) return false;
    const std::vector<char> zeros(std::size_t(1) << 16, '\0');
    for (std::int64_t at = oldSize; at < size;) {
        const auto n = std::size_t(std::min<std::int64_t>(size - at, zeros.size()));
        if (!writeAll(h, zeros.data(), n)) return false;
        at += std::int64_t(n);
    }
    if (system::flush(h.name(), h.get())) return true;
    return false;
}

// Writes over the file's own bytes: room for the whole content is allocated
// and checked first, so that a disk without it leaves the old bytes; then the
// content, then the end. Any failure from there on brings the old bytes and
// length back.
Outcome writeInPlace(Handle h, bool readable, const Content& content) {
    if (!h) return {Result::Failed, systemError()};
    if (!isDiskFile(h.get())) return {Result::Refused, ERROR_INVALID_PARAMETER};
    const std::int64_t oldSize = sizeOf(h.get());
    const std::int64_t oldAllocated = allocatedOf(h.get());
    if (oldSize < 0) return {Result::Failed, systemError()};
    std::optional<std::string> old;
    if (readable) {
        try {
            old.emplace(std::size_t(oldSize), '\0');
        } catch (const std::bad_alloc&) {
            return {Result::Failed, ERROR_NOT_ENOUGH_MEMORY};
        }
        if (!moveTo(h.get(), 0) || !readAll(h, old->data(), old->size()))
            return {Result::Failed, systemError()};
    }
    if (content.size > oldSize && !reserve(h, oldSize, content.size)) {
        const int error = systemError();
        // Nothing written: not even room a reservation half made.
        if (oldAllocated >= 0) (void)system::allocate(h.name(), h.get(), oldAllocated);
        (void)system::truncate(h.name(), h.get(), oldSize);
        return {Result::Failed, error};
    }
    bool written = moveTo(h.get(), 0) && moveTo(content.file->get(), 0);
    std::vector<char> buffer(std::size_t(1) << 20);
    for (std::int64_t at = 0; written && at < content.size;) {
        const auto n = std::size_t(std::min<std::int64_t>(content.size - at, buffer.size()));
        written = readAll(*content.file, buffer.data(), n) && writeAll(h, buffer.data(), n);
        at += std::int64_t(n);
    }
    if (!written || !system::truncate(h.name(), h.get(), content.size) ||
        !system::flush(h.name(), h.get())) {
        const int error = systemError();
        restore(h, old, oldSize, oldAllocated);
        return {Result::Failed, error};
    }
    if (!h.close()) {
        // The close is where a deferred write error shows: the old bytes go
        // back through a handle of its own.
        const int error = systemError();
        Handle again = openFile("open", h.path(), GENERIC_WRITE, OPEN_EXISTING);
        if (again) restore(again, old, oldSize, oldAllocated);
        return {Result::Failed, error};
    }
    return {Result::StoredInPlace, 0};
}

// Removes the temporaries of `target` that processes no longer running left
// beside it; the ones of this process stay.
int removeStale(const std::wstring& target) {
    const std::wstring folder = folderOf(target);
    const std::wstring prefix = temporaryPrefix(target);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        const std::wstring rest = std::wstring(found.cFileName).substr(prefix.size());
        const auto dash = rest.find(L'-');
        if (dash == std::wstring::npos || dash == 0 || dash > 10 || rest.size() != dash + 9 ||
            rest.find_first_not_of(L"0123456789") != dash ||
            rest.find_first_not_of(L"0123456789abcdef", dash + 1) != std::wstring::npos)
            continue;
        const DWORD pid = DWORD(std::wcstoul(rest.substr(0, dash).c_str(), nullptr, 10));
        if (pid == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (process) {
            DWORD code = 0;
            const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
            CloseHandle(process);
            if (running) continue;
        } else if (GetLastError() != ERROR_INVALID_PARAMETER) {
            continue; // there, but not ours to ask about
        }
        if (DeleteFileW((folder + L"\\" + found.cFileName).c_str())) ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

} // namespace

std::string describe(int error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
        out.resize(std::size_t(bytes > 0 ? bytes : 0));
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, text, int(n), out.data(), bytes, nullptr, nullptr);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
            out.pop_back();
    }
    if (text) LocalFree(text);
    return out.empty() ? "error " + std::to_string(error) : out;
}

struct StreamingSave::State {
    Options options;
    TemporaryWatch watch;
    Outcome started{Result::Failed, ERROR_INVALID_PARAMETER};
    std::wstring target;
    bool exists = false;
    bool direct = false;
    bool inPlace = false;
    Handle old; // a device written directly
    Handle temporary;
    std::wstring temporaryWide;
    std::string temporaryName; // UTF-8, for the caller
    int descriptor = -1;       // a C runtime descriptor over `temporary` or `old`
    int error = 0;
    bool done = false;

    static std::string utf8(const std::wstring& wide) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
        std::string s(std::size_t(n > 0 ? n : 0), '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), s.data(), n, nullptr,
                                nullptr);
        return s;
    }

    void watched() {
        temporaryWide = temporary.path();
        temporaryName = utf8(temporaryWide);
        if (watch) watch(temporaryName, true);
    }

    void closeDescriptor() {
        if (descriptor >= 0) _close(std::exchange(descriptor, -1));
    }

    void forgetTemporary() {
        if (temporaryWide.empty()) return;
        closeDescriptor();
        temporary = Handle();
        DeleteFileW(temporaryWide.c_str());
        temporaryWide.clear();
        const std::string name = std::exchange(temporaryName, std::string());
        if (watch) watch(name, false);
    }

    // A name with no file: the file is made as an ordinary write makes it
    // (through a dangling link, the file the link names, which nothing lists
    // under wine) to learn which file that is, and taken away again for the
    // save to make it whole. False (the start refused) where it cannot be made.
    bool learnNewName() {
        Handle made = openFile("open", target, GENERIC_WRITE | DELETE, OPEN_ALWAYS);
        if (!made) {
            started = {Result::Refused, systemError()};
            return false;
        }
        target = finalPathOf(made.get(), target);
        // Not empty: made meanwhile by someone else, and saved over as it is.
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        exists =
            sizeOf(made.get()) != 0 ||
            !SetFileInformationByHandle(made.get(), FileDispositionInfo, &remove, sizeof remove);
        return true;
    }

    void start(const std::string& path, bool streaming) {
        const auto wide = widePath(path);
        if (!wide) {
            started = {Result::Refused, ERROR_INVALID_NAME};
            return;
        }
        if (wide->empty()) {
            started = {Result::Refused, ERROR_PATH_NOT_FOUND};
            return;
        }
        target = *wide;
        const DWORD attributes = GetFileAttributesW(target.c_str());
        exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            started = {Result::Refused, ERROR_DIRECTORY};
            return;
        }
        if (!exists && !learnNewName()) return;
        if (exists) {
            // Refused where an open for writing is refused (a read-only file,
            // no permission).
            Handle probe = openFile("open", target, GENERIC_WRITE, OPEN_EXISTING);
            if (!probe) {
                started = {Result::Refused, systemError()};
                return;
            }
            if (!isDiskFile(probe.get())) {
                if (!options.allowDevices) {
                    started = {Result::Refused, ERROR_INVALID_PARAMETER};
                    return;
                }
                old = std::move(probe);
                direct = true;
                started = {Result::Stored, 0};
                return;
            }
            // Through a link, the file it names is the one replaced.
            target = finalPathOf(probe.get(), target);
            BY_HANDLE_FILE_INFORMATION info{};
            // A move would leave the file's other names with the old content.
            inPlace = GetFileInformationByHandle(probe.get(), &info) && info.nNumberOfLinks > 1;
        }
        removeStale(target);
        if (inPlace && !streaming) {
            started = {Result::Stored, 0};
            return;
        }
        temporary = makeTemporary(folderOf(target), target);
        if (temporary) {
            watched();
            started = {Result::Stored, 0};
            return;
        }
        const int why = systemError();
        if (!writeInPlaceOn(why)) {
            started = {Result::Failed, why};
            return;
        }
        if (!exists) {
            started = {Result::Refused, why};
            return;
        }
        inPlace = true;
        if (streaming) {
            wchar_t folder[MAX_PATH + 1];
            const DWORD n = options.systemTemporaryFolder ? GetTempPathW(MAX_PATH + 1, folder) : 0;
            if (n == 0 || n > MAX_PATH) {
                started = {Result::Failed, why};
                return;
            }
            std::wstring tmp(folder, n);
            while (!tmp.empty() && (tmp.back() == L'\\' || tmp.back() == L'/')) tmp.pop_back();
            temporary = makeTemporary(tmp, target);
            if (!temporary) {
                started = {Result::Failed, systemError()};
                return;
            }
            watched();
        }
        started = {Result::Stored, 0};
    }

    Outcome finish() {
        if (inPlace) return finishInPlace();
        const bool flushed = system::flush(temporary.name(), temporary.get()) != 0;
        const int flushError = flushed ? 0 : systemError();
        // Closed before the move: a file open here can be neither moved nor deleted.
        closeDescriptor();
        const bool closed = temporary.close();
        if (!flushed || !closed) {
            const Outcome failed{Result::Failed, flushed ? systemError() : flushError};
            forgetTemporary();
            return failed;
        }
        const std::wstring from = temporaryWide;
        const std::wstring backup = exists ? unusedName(folderOf(target), target) : L"";
        if (exists ? system::replaceFile(target.c_str(), from.c_str(), backup.c_str())
                   : system::moveFile(from.c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            gone();
            if (exists) DeleteFileW(backup.c_str()); // the old file
            return {Result::Stored, 0};
        }
        const int why = systemError();
        if (exists && !present(target)) return undoHalfReplace(from, backup, why);
        if (exists) DeleteFileW(backup.c_str()); // nothing of the system's own left
        if (!writeInPlaceOn(why) || !exists) {
            forgetTemporary();
            return {Result::Failed, why};
        }
        temporary = openFile("open", from, GENERIC_READ, OPEN_EXISTING);
        if (!temporary) {
            const Outcome failed{Result::Failed, systemError()};
            forgetTemporary();
            return failed;
        }
        return finishInPlace();
    }

    // A replace stopped half way, the old file gone from its name: the new
    // one is moved there, else the old one back. Where neither moves, the
    // temporary holds the only copy of the new content: it is kept, out of
    // the names a later save removes (the old file too), and said where.
    Outcome undoHalfReplace(const std::wstring& from, const std::wstring& backup, int why) {
        if (system::moveFile(from.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            gone();
            DeleteFileW(backup.c_str());
            return {Result::Stored, 0};
        }
        if (present(backup) &&
            system::moveFile(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            forgetTemporary();
            return {Result::Failed, why};
        }
        (void)MoveFileExW(backup.c_str(), (backup + L"-old").c_str(), 0);
        const std::wstring kept = from + L"-kept";
        const std::string keptName = utf8(MoveFileExW(from.c_str(), kept.c_str(), 0) ? kept : from);
        gone();
        return {Result::Failed, why, keptName};
    }

    // The temporary file is the target now.
    void gone() {
        temporaryWide.clear();
        const std::string name = std::exchange(temporaryName, std::string());
        if (watch) watch(name, false);
    }

    Outcome finishInPlace() {
        if (!temporary) {
            forgetTemporary();
            return {Result::Failed, ERROR_INVALID_HANDLE};
        }
        const Content content{&temporary, sizeOf(temporary.get())};
        Handle h = openFile("open", target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        bool readable = bool(h);
        if (!h && GetLastError() == ERROR_ACCESS_DENIED) {
            h = openFile("open", target, GENERIC_WRITE, OPEN_EXISTING);
            readable = false;
        }
        const Outcome outcome = h ? writeInPlace(std::move(h), readable, content)
                                  : Outcome{Result::Failed, systemError()};
        forgetTemporary();
        return outcome;
    }
};

StreamingSave::StreamingSave(const std::string& path, const Options& options, TemporaryWatch watch)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    s.watch = std::move(watch);
    s.start(path, true);
    if (s.started.stored()) {
        // The caller writes through a C runtime descriptor of its own handle
        // (the position is shared); the library keeps the first for its calls.
        const Handle& under = s.direct ? s.old : s.temporary;
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (DuplicateHandle(GetCurrentProcess(), under.get(), GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS))
            s.descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
        if (s.descriptor < 0) {
            if (copy != INVALID_HANDLE_VALUE) CloseHandle(copy);
            s.started = {Result::Failed, ERROR_TOO_MANY_OPEN_FILES};
        }
    }
    if (!s.started.stored()) {
        s.forgetTemporary();
        s.old = Handle();
        s.done = true;
    }
}

StreamingSave::~StreamingSave() { discard(); }

Outcome StreamingSave::started() const { return state_->started; }

int StreamingSave::descriptor() const { return state_->done ? -1 : state_->descriptor; }

const std::string& StreamingSave::temporaryPath() const { return state_->temporaryName; }

bool StreamingSave::direct() const { return state_->direct; }

bool StreamingSave::write(const void* bytes, std::size_t size) {
    State& s = *state_;
    if (s.done) {
        s.error = ERROR_INVALID_HANDLE;
        return false;
    }
    if (writeAll(s.direct ? s.old : s.temporary, static_cast<const char*>(bytes), size))
        return true;
    s.error = systemError();
    return false;
}

bool StreamingSave::seek(std::int64_t offset) {
    State& s = *state_;
    if (s.done || !moveTo((s.direct ? s.old : s.temporary).get(), offset)) {
        s.error = s.done ? int(ERROR_INVALID_HANDLE) : systemError();
        return false;
    }
    return true;
}

int StreamingSave::lastError() const { return state_->error; }

Outcome StreamingSave::commit() {
    State& s = *state_;
    if (s.done)
        return s.started.stored() ? Outcome{Result::Failed, ERROR_INVALID_HANDLE} : s.started;
    s.done = true;
    s.closeDescriptor();
    if (s.direct) {
        (void)system::flush(s.old.name(), s.old.get()); // a pipe or a console cannot be flushed
        return s.old.close() ? Outcome{Result::Stored, 0} : Outcome{Result::Failed, systemError()};
    }
    return s.finish();
}

void StreamingSave::discard() {
    State& s = *state_;
    s.done = true;
    s.closeDescriptor();
    s.forgetTemporary();
    s.old = Handle();
}

int removeStaleTemporaries(const std::string& path) {
    const auto wide = widePath(path);
    if (!wide || wide->empty()) return 0;
    return removeStale(*wide);
}

} // namespace wh_safe_save
