#include "dynamic_library.h"

#include <windows.h>

#include "mp_text_convert.h"

namespace wh_host {

LibraryHandle openLibrary(const std::string& path, std::string& why) {
    // A path in UTF-16; no error dialog for a file that is not a loadable library.
    // A name without a folder is a file in the current folder, not a name
    // for the loader to search its path for.
    const bool bare = path.find_first_of("/\\:") == std::string::npos;
    const std::wstring widePath = wh::wideFromUtf8(bare ? ".\\" + path : path);
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryExW(widePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!module) {
        wchar_t* message = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
        std::wstring text =
            length ? std::wstring(message, length) : L"error " + std::to_wstring(error);
        if (message) LocalFree(message);
        while (!text.empty() &&
               (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
        why = wh::utf8FromWide(text);
    }
    return reinterpret_cast<LibraryHandle>(module);
}

void* findSymbol(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

} // namespace wh_host
