// Loading the plug-in on Windows: LoadLibraryW and GetProcAddress.

#include <string>
#include <system_error>

#include "hostkit/plugin_library.h"

namespace chatterwick::hostkit {
namespace {

std::string systemMessage(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

template <typename Function>
Function exportOf(void* module, const char* name) {
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name);
    // Any function pointer converts back to its own type; the cast through
    // void(*)() keeps the compiler from warning about the signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

std::string PluginLibrary::open() {
    close();
    const HMODULE module = LoadLibraryW(path_.c_str());
    if (module == nullptr) {
        const std::string reason = systemMessage(GetLastError());
        const std::string because = unloadableBecause(path_);
        return "cannot load the plug-in " + pathText(path_) + ": " +
               (because.empty() ? reason : because);
    }
    module_ = module;
    load = exportOf<LoadFunction>(module_, "load");
    request = exportOf<RequestFunction>(module_, "request");
    unload = exportOf<UnloadFunction>(module_, "unload");
    std::string missing = missingExports(*this);
    if (!missing.empty()) {
        close();
        return missing;
    }
    return {};
}

void PluginLibrary::close() {
    if (module_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module_));
        module_ = nullptr;
    }
    load = nullptr;
    request = nullptr;
    unload = nullptr;
}

std::vector<std::filesystem::path> defaultPluginCandidates(
    const std::filesystem::path& executableDirectory) {
    // Side by side (a build tree's bin/), the folder of the library's target,
    // or the plug-in folder of an installation.
    return {executableDirectory / "chatterwick.dll",
            executableDirectory / ".." / "host" / "chatterwick.dll",
            executableDirectory / ".." / "plugin" / "chatterwick.dll"};
}

std::filesystem::path executableDirectory() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return {};
    }
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

}  // namespace chatterwick::hostkit
