// kernel32's MoveFileExW on rename(2), which replaces an existing file in one
// step. Names are UTF-16, as on Windows, and become UTF-8 for Linux.

#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/win32_api.h"

namespace {

// Renames a file after converting both names, reporting failure as FALSE plus a last-error code.
// Null names and names that convert to nothing are refused before the file system is touched. Of
// the flags, only MOVEFILE_REPLACE_EXISTING has an effect.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Empty when the name does not convert.
std::string utf8Name(LPCWSTR name) {
    // With length -1 the count includes the terminator, so 1 means an empty name and 0 a failed
    // conversion.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, converted.data(), bytes, nullptr, nullptr);
    converted.pop_back();  // the terminator
    return converted;
}

DWORD errorOf(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        // Everything else ends here, including EXDEV for a move between file systems.
        default:
            return ERROR_ACCESS_DENIED;
    }
}

}  // namespace

extern "C" {

BOOL WINAPI MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
    if (existingName == nullptr || newName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from;
    std::string to;
    // Building the strings can throw, and no exception may leave a function with a C interface.
    try {
        from = utf8Name(existingName);
        to = utf8Name(newName);
    } catch (...) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (from.empty() || to.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat existing {};
    // rename would replace the target without asking, so an existing one has to be noticed
    // beforehand.
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && stat(to.c_str(), &existing) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        SetLastError(errorOf(errno));
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
