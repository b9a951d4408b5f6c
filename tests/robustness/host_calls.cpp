/*
 * Gives tests the plug-in's exports as calls on plain strings and bools, and copies its kept state
 * into one comparable value. In askPlugin one count serves both steps: it enters request() as the
 * request's length and is then read by takeAnswer as the answer's. The picture bypasses the
 * exports and reads the plug-in's context and talk texts directly.
 */
#include "host_calls.h"

#include "host/exports.h"
#include "hostkit/fixed_block.h"
#include "hostkit/request_text.h"

namespace chatterwick::robustness {

HGLOBAL sendRequest(std::string_view requestBytes, std::int32_t& count) {
    count = static_cast<std::int32_t>(requestBytes.size());
    return request(hostkit::fixedBlockOf(requestBytes), &count);
}

std::optional<std::string> takeAnswer(HGLOBAL answer, std::int32_t count) {
    if (answer == nullptr) {
        return std::nullopt;
    }
    // A fixed block's handle is its address, hence the cast. The explicit length keeps NUL bytes,
    // and the copy must precede the free.
    std::string bytes(static_cast<const char*>(answer), static_cast<std::size_t>(count));
    GlobalFree(answer);
    return bytes;
}

std::optional<std::string> askPlugin(std::string_view requestBytes) {
    std::int32_t count = 0;
    const HGLOBAL answer = sendRequest(requestBytes, count);
    return takeAnswer(answer, count);
}

bool loadPlugin(std::string_view directory) {
    return load(hostkit::fixedBlockOf(directory), static_cast<std::int32_t>(directory.size())) ==
           TRUE;
}

bool unloadPlugin() {
    return unload() == TRUE;
}

PluginPicture pictureOfPlugin() {
    PluginPicture picture;
    // Taken before the context check, so that texts left over after an unload or failed load still
    // show.
    picture.talkTexts = talkTexts();
    const PluginContext* const context = currentContext().get();
    if (context == nullptr) {
        return picture;
    }
    picture.loaded = true;
    picture.ghosts = context->ghosts;
    picture.installedPlugins = context->installedPlugins;
    // Four entries in this order even when all are empty; without a context there are none.
    picture.pathLists = {context->ghostPaths, context->balloonPaths, context->headlinePaths,
                         context->pluginPaths};
    // Drains a copy, front first, so the plug-in's own queue keeps its events.
    for (auto queue = context->pendingEvents; !queue.empty(); queue.pop()) {
        picture.pendingEvents.push_back(queue.front());
    }
    return picture;
}

std::string requestText(std::string_view method, std::string_view charset, std::string_view id,
                        const std::vector<std::string>& references) {
    return hostkit::composeRequest({.method = std::string(method),
                                    .charset = std::string(charset),
                                    .sender = "host",
                                    .id = std::string(id),
                                    .references = references});
}

}  // namespace chatterwick::robustness
