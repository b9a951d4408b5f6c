#pragma once
// The host's side of the three exports, compiled into the test program, and
// a picture of everything that the plug-in keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messenger/talk_texts.h"
#include "platform/win32_api.h"
#include "protocol/plugin_context.h"

namespace chatterwick::robustness {

// request() with the bytes in a fresh fixed block; nothing when the plug-in
// returned no block.
std::optional<std::string> askPlugin(std::string_view requestBytes);

// The same in two steps, so that a test can watch the export's allocations
// alone: the call, which sets the count, then taking the answer and freeing
// its block.
HGLOBAL sendRequest(std::string_view requestBytes, std::int32_t& count);
std::optional<std::string> takeAnswer(HGLOBAL answer, std::int32_t count);

// load() with the directory in a fresh fixed block.
bool loadPlugin(std::string_view directory = "C:\\host\\plugin\\chatterwick\\");
bool unloadPlugin();

// Everything the plug-in keeps, compared whole.
struct PluginPicture {
    bool loaded = false;
    std::vector<GhostEntry> ghosts;
    std::vector<std::pair<std::u16string, std::u16string>> installedPlugins;
    std::vector<std::vector<std::u16string>> pathLists;
    std::vector<PendingEvent> pendingEvents;
    TalkTextTable talkTexts;

    friend bool operator==(const PluginPicture&, const PluginPicture&) = default;
};

PluginPicture pictureOfPlugin();

// A request block as the host writes it (the kit's composer): the request
// line, Charset, Sender, ID and the references.
std::string requestText(std::string_view method, std::string_view charset, std::string_view id,
                        const std::vector<std::string>& references = {});

}  // namespace chatterwick::robustness
