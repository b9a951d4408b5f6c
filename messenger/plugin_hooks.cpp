#include "messenger/plugin_hooks.h"

#include <utility>

#include "messenger/send_backoff.h"
#include "messenger/served_windows.h"
#include "messenger/status_broadcast.h"
#include "messenger/talk_texts.h"

namespace chatterwick {
namespace {

// Sets, clears or adds the talk text under Reference0 as the references say.
// The text is taken over: nothing reads the request after this handler.
void storeTalkText(std::vector<std::u16string>& references) {
    TalkTextTable& texts = talkTexts();
    const auto entry = texts.find(references[0]);
    if (references.size() == 1) {
        if (entry != texts.end()) {
            entry->second.clear();  // the key stays: its ghost now shows an empty item
        }
        return;
    }
    if (entry != texts.end()) {
        entry->second = std::move(references[1]);
    } else {
        texts.emplace(references[0], std::move(references[1]));
    }
}

}  // namespace

// The framework sets the version text and registers the handlers after it
// (chatterwick_plugin.cpp).
bool onPluginLoad() {
    talkTexts().clear();
    slowThreads().clear();
    servedWindows().clear();
    return true;
}

bool onPluginUnload() {
    talkTexts().clear();
    if (const PluginContext* const context = currentContext().get()) {
        // With the table empty, every ghost shows its display text.
        publishStatus(true, context->ghosts);
    }
    // The next plug-in starts with every window on the normal limit.
    slowThreads().clear();
    servedWindows().clear();
    return true;
}

// The framework's handler has brought the ghost list up to date already.
void handleGhostChange(PluginContext& context, Request& /*request*/, Response& response) {
    response.status = STATUS_NO_CONTENT;
    publishStatus(false, context.ghosts);
}

// The framework's handler has answered; this one leaves the answer alone.
void handleSecondChange(PluginContext& context, Request& /*request*/, Response& /*response*/) {
    catchUpStatus(context.ghosts);
}

void handleSetOriginalText(PluginContext& context, Request& request, Response& response) {
    if (request.references.empty()) {
        response.status = STATUS_BAD_REQUEST;
        return;
    }
    response.status = STATUS_NO_CONTENT;
    storeTalkText(request.references);
    publishStatus(false, context.ghosts);  // also when nothing changed
}

}  // namespace chatterwick
