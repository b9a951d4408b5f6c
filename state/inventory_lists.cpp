#include "state/inventory_lists.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chatterwick {

namespace {

using PathList = std::vector<std::u16string>;

// Each report replaces the previous one whole; gaps stay as empty entries.
// The request's list is taken over, not copied, when no handler of the
// plug-in's comes after this one to read it; else the copy is made aside and
// moved in, so that storage running out midway leaves the previous report
// whole rather than half overwritten.
void replacePaths(PathList& field, const PluginContext& context, Request& request,
                  Response& response) {
    if (context.pluginHandlers.find(request.id) == context.pluginHandlers.end()) {
        field = std::move(request.references);
    } else {
        PathList paths = request.references;
        field = std::move(paths);
    }
    response.status = STATUS_NO_CONTENT;
}

}  // namespace

std::vector<std::u16string> splitAtSeparator(std::u16string_view text, std::size_t maxPieces) {
    std::vector<std::u16string> pieces;
    std::size_t position = 0;
    while (pieces.size() < maxPieces) {
        const std::size_t found = text.find(LIST_SEPARATOR, position);
        if (found == std::u16string_view::npos) {
            pieces.emplace_back(text.substr(position));
            break;
        }
        pieces.emplace_back(text.substr(position, found - position));
        position = found + 1;
    }
    return pieces;
}

void recordInstalledPlugins(PluginContext& context, Request& request, Response& response) {
    std::vector<std::pair<std::u16string, std::u16string>> plugins;
    plugins.reserve(request.references.size());
    for (const std::u16string& reference : request.references) {
        // Only the two pieces kept are cut out: a reference of many separators
        // costs no more than one of two.
        auto pieces = splitAtSeparator(reference, 2);
        // A reference without a separator (gaps included) has no second text.
        std::u16string second = pieces.size() > 1 ? std::move(pieces[1]) : std::u16string();
        plugins.emplace_back(std::move(pieces[0]), std::move(second));
    }
    context.installedPlugins = std::move(plugins);
    response.status = STATUS_NO_CONTENT;
}

void recordGhostPaths(PluginContext& context, Request& request, Response& response) {
    replacePaths(context.ghostPaths, context, request, response);
}

void recordBalloonPaths(PluginContext& context, Request& request, Response& response) {
    replacePaths(context.balloonPaths, context, request, response);
}

void recordHeadlinePaths(PluginContext& context, Request& request, Response& response) {
    replacePaths(context.headlinePaths, context, request, response);
}

void recordPluginPaths(PluginContext& context, Request& request, Response& response) {
    replacePaths(context.pluginPaths, context, request, response);
}

}  // namespace chatterwick
