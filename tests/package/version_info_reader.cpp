// Reads a Windows file's version resource back through the system's own
// GetFileVersionInfoW and VerQueryValueW, as the file's properties show it, and
// prints it as UTF-8 lines "Name: value" for the package's checks.
//
//   version_info_reader FILE

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The string values that the version resource of every Chatterwick file has.
constexpr const wchar_t* STRING_NAMES[] = {L"CompanyName",  L"FileDescription", L"FileVersion",
                                           L"InternalName", L"LegalCopyright",  L"OriginalFilename",
                                           L"ProductName",  L"ProductVersion"};

// Converts in two calls, the first for the size and the second for the bytes.
std::string toUtf8(const std::wstring& text) {
    // WideCharToMultiByte treats a length of 0 as an error, so empty text must not reach it.
    if (text.empty()) {
        return {};
    }
    // With no buffer and size 0 the call returns the number of bytes needed. The explicit length
    // keeps a terminator out of the count, so the string gets no trailing zero byte.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

std::string versionNumber(DWORD mostSignificant, DWORD leastSignificant) {
    return std::to_string(HIWORD(mostSignificant)) + "." + std::to_string(LOWORD(mostSignificant)) +
           "." + std::to_string(HIWORD(leastSignificant)) + "." +
           std::to_string(LOWORD(leastSignificant));
}

// A type other than application or DLL is printed as its decimal number rather than treated as an
// error.
std::string fileTypeName(DWORD fileType) {
    switch (fileType) {
        case VFT_APP:
            return "application";
        case VFT_DLL:
            return "dll";
        default:
            return std::to_string(fileType);
    }
}

// The pointer that VerQueryValueW returns leads into resource itself, so nothing is freed here and
// the vector must stay unchanged while it is in use.
bool printFixedInfo(std::vector<BYTE>& resource) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The path of a single backslash asks for the root block. The order of the conditions matters:
    // fixed may be read only after the query has succeeded and the size covers the structure.
    if (!VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
        size < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
        std::puts("error: no fixed version information");
        return false;
    }
    std::printf("Fixed file version: %s\n",
                versionNumber(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
    std::printf("Fixed product version: %s\n",
                versionNumber(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    std::printf("Fixed file type: %s\n", fileTypeName(fixed->dwFileType).c_str());
    return true;
}

// The string table of the first language that the resource names.
bool printStrings(std::vector<BYTE>& resource) {
    // Matches the layout of an entry in the translation table, two 16-bit words with the language
    // first.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT size = 0;
    // The size is in bytes, so this asks for at least one whole entry before translations[0] is
    // read.
    if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &size) ||
        size < sizeof(Translation)) {
        std::puts("error: no translation table");
        return false;
    }
    // The longest result is 16 + 8 + 1 = 25 characters and a terminator, which fits in 32.
    wchar_t table[32];
    // String tables are keyed by language and code page as eight hex digits: 0x0411 and 1200
    // (0x04B0) give \\StringFileInfo\\041104b0\\. The name of a value is appended to this.
    swprintf(table, 32, L"\\StringFileInfo\\%04x%04x\\", translations[0].language,
             translations[0].codePage);
    std::printf("Translation: %04x %u\n", translations[0].language, translations[0].codePage);
    for (const wchar_t* name : STRING_NAMES) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(table) + name;
        // A value that is missing or empty is printed as (none) and does not make the function
        // fail; judging it is left to whoever reads the output.
        if (VerQueryValueW(resource.data(), path.c_str(), reinterpret_cast<void**>(&value),
                           &length) &&
            length > 0) {
            std::printf("%s: %s\n", toUtf8(name).c_str(), toUtf8(std::wstring(value)).c_str());
        } else {
            std::printf("%s: (none)\n", toUtf8(name).c_str());
        }
    }
    return true;
}

}  // namespace

// wmain: the file name arrives as UTF-16, whatever the code page.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: version_info_reader FILE\n", stderr);
        return 2;
    }
    const std::wstring file = argv[1];
    DWORD ignored = 0;
    // The function requires the second argument but only sets it to zero.
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    // A size of 0 is the failure result, and GetLastError then tells why.
    if (size == 0) {
        std::printf("error: no version resource (GetFileVersionInfoSizeW: error %lu)\n",
                    GetLastError());
        return 1;
    }
    std::vector<BYTE> resource(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, resource.data())) {
        std::printf("error: GetFileVersionInfoW: error %lu\n", GetLastError());
        return 1;
    }
    // Both parts run before the results are combined; calling them inside the && would hide the
    // strings whenever the fixed part fails.
    const bool fixedRead = printFixedInfo(resource);
    const bool stringsRead = printStrings(resource);
    // 0 means that both parts were found and 1 that reading failed; a wrong command line returns
    // 2.
    return fixedRead && stringsRead ? 0 : 1;
}
