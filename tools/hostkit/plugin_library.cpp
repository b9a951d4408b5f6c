/*
 * Supplies wording for reports about a plug-in library: missingExports lists the exports whose
 * pointers are null, and pathText gives a path as UTF-8.
 */
#include "tools/hostkit/plugin_library.h"

namespace chatterwick::hostkit {

std::string missingExports(const PluginLibrary& library) {
    std::string missing;
    auto note = [&missing](bool found, const char* name) {
        if (!found) {
            // With load and unload absent the list reads "load, unload".
            missing += (missing.empty() ? "" : ", ") + std::string(name);
        }
    };
    note(library.load != nullptr, "load");
    note(library.request != nullptr, "request");
    note(library.unload != nullptr, "unload");
    return missing.empty()
               ? missing
               : "the plug-in " + pathText(library.path()) + " lacks the export(s) " + missing;
}

std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // u8string() holds char8_t, a type of its own, so the bytes are copied over one by one.
    return std::string(text.begin(), text.end());
}

}  // namespace chatterwick::hostkit
