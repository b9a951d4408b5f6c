#pragma once
// The plug-in library, loaded as the host loads it, with its three exports.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>

#include "platform/win32_api.h"

namespace chatterwick::hostkit {

// The three exports as a host calls them: C functions with the cdecl
// convention. Written from the host's side, as a host is written without the
// plug-in's headers; a test holds them to the library's own declarations.
#ifdef _WIN32
using LoadFunction = BOOL(__cdecl*)(HGLOBAL directory, std::int32_t byteCount);
using RequestFunction = HGLOBAL(__cdecl*)(HGLOBAL block, std::int32_t* byteCount);
using UnloadFunction = BOOL(__cdecl*)();
#else
using LoadFunction = BOOL (*)(HGLOBAL directory, std::int32_t byteCount);
using RequestFunction = HGLOBAL (*)(HGLOBAL block, std::int32_t* byteCount);
using UnloadFunction = BOOL (*)();
#endif

class PluginLibrary {
  public:
    explicit PluginLibrary(std::filesystem::path path) : path_(std::move(path)) {}
    ~PluginLibrary() { close(); }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library and finds its exports; the empty text on success,
    // otherwise what went wrong (the library is then not open).
    std::string open();
    // Releases the library, as a host that ends without unload does.
    void close();
    bool isOpen() const { return module_ != nullptr; }
    // The loader's handle of the library (HMODULE on Windows).
    void* nativeHandle() const { return module_; }
    const std::filesystem::path& path() const { return path_; }

    LoadFunction load = nullptr;
    RequestFunction request = nullptr;
    UnloadFunction unload = nullptr;

  private:
    std::filesystem::path path_;
    void* module_ = nullptr;
};

// What the library lacks of the three exports, as a message; empty when it has them.
std::string missingExports(const PluginLibrary& library);

// A path from UTF-8 text, as the tools carry every argument: on Windows its
// UTF-16 units, not the bytes read in the ANSI code page.
std::filesystem::path pathFromText(std::string_view utf8);

// A path as the user gave it (UTF-8): one without a folder names a file in
// the current folder, where the loaders would search their own places instead.
std::filesystem::path pluginPathAsGiven(const std::string& path);

// Why the loader refuses a library built for another width than this
// program (32 or 64 bits); empty when the widths agree or are unknown.
std::string widthMismatch(const std::filesystem::path& path);

// Whether the file is a Windows library the host, a 32-bit program, cannot
// load: a 64-bit one, unless this is the 64-bit Windows build of the tool.
bool hostCannotLoad(const std::filesystem::path& path);

// Why the file cannot be this program's plug-in, as far as the file itself
// tells: missing, a folder, no library, a library of the other system or
// width; empty when it may load.
std::string unloadableBecause(const std::filesystem::path& path);

// A path as UTF-8 text, for messages.
std::string pathText(const std::filesystem::path& path);

// Where the Chatterwick library built beside the tool may be, best first.
std::vector<std::filesystem::path> defaultPluginCandidates(
    const std::filesystem::path& executableDirectory);

// The folder of the running program; empty when it cannot be found.
std::filesystem::path executableDirectory();

}  // namespace chatterwick::hostkit
