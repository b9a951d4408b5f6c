// Loading the plug-in on the stand-in: dlopen. The tool links the stand-in
// library itself, so the plug-in shares its allocator and window table.

#include <dlfcn.h>

#include <system_error>

#include "hostkit/plugin_library.h"

namespace chatterwick::hostkit {
namespace {

std::string lastLoaderError() {
    const char* const error = dlerror();
    return error != nullptr ? error : "unknown error";
}

}  // namespace

std::string PluginLibrary::open() {
    close();
    dlerror();
    module_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const std::string reason = lastLoaderError();
        const std::string because = unloadableBecause(path_);
        return "cannot load the plug-in " + pathText(path_) + ": " +
               (because.empty() ? reason : because);
    }
    load = reinterpret_cast<LoadFunction>(dlsym(module_, "load"));
    request = reinterpret_cast<RequestFunction>(dlsym(module_, "request"));
    unload = reinterpret_cast<UnloadFunction>(dlsym(module_, "unload"));
    std::string missing = missingExports(*this);
    if (!missing.empty()) {
        close();
        return missing;
    }
    return {};
}

void PluginLibrary::close() {
    if (module_ != nullptr) {
        dlclose(module_);
        module_ = nullptr;
    }
    load = nullptr;
    request = nullptr;
    unload = nullptr;
}

std::vector<std::filesystem::path> defaultPluginCandidates(
    const std::filesystem::path& executableDirectory) {
    // bin/ and lib/ of a build tree, the folder of the library's target, or
    // side by side.
    return {executableDirectory / ".." / "lib" / "libchatterwick.so",
            executableDirectory / ".." / "host" / "libchatterwick.so",
            executableDirectory / "libchatterwick.so"};
}

std::filesystem::path executableDirectory() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace chatterwick::hostkit
