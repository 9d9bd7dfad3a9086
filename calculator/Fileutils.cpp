#include "Fileutils.h"

#include "IniText.h"
#include "platform/Platform.h"

std::wstring exePathWithExtension(const std::wstring& extension) {
    std::string native;
    std::wstring path;
    // A path that is not valid UTF-8 would name another file once converted: refuse it.
    if (!platform::executablePath(native) || !utf8ToWide(native, path)) return {};
    // The kernel's path is already canonical, and "/" is the separator here, so
    // it is used as it is rather than turned into backslashes.
    return extension.empty() ? path : changeExtension(path, extension);
}

std::wstring changeExtension(const std::wstring& path, const std::wstring& extension) {
    if (path.empty()) return {};
    std::wstring result = path;
    for (std::size_t i = result.size(); i-- > 0;) {
        const wchar_t c = result[i];
        if (c == L'\\' || c == L'/' || c == L':') break;
        if (c == L'.') {
            result.erase(i);
            break;
        }
    }
    if (!extension.empty()) {
        if (extension[0] != L'.') result += L'.';
        result += extension;
    }
    return result;
}

void normalizeSeparators(std::wstring& path) {
    auto isSeparator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
    const bool network = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    std::wstring out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isSeparator(path[i])) {
            const bool keepPair = network && i == 1;
            if (!out.empty() && out.back() == L'\\' && !keepPair) continue;
            out.push_back(L'\\');
        } else {
            out.push_back(path[i]);
        }
    }
    path = std::move(out);
}

std::wstring intToWString(int value, int width) {
    std::wstring digits = std::to_wstring(value);
    std::wstring sign;
    if (!digits.empty() && digits[0] == L'-') {
        sign = L"-";
        digits.erase(0, 1);
    }
    if (width > 0 && digits.size() < static_cast<std::size_t>(width))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), L'0');
    return sign + digits;
}
