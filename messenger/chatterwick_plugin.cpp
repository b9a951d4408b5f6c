// Chatterwick as the framework sees it: its version text, its handlers and
// its two hooks.

#include "messenger/plugin_hooks.h"
#include "protocol/plugin_definition.h"

namespace chatterwick {
namespace {

const HandlerRegistration HANDLERS[] = {
    {u"OnGhostBoot", handleGhostChange},       {u"OnGhostExit", handleGhostChange},
    {u"OnGhostInfoUpdate", handleGhostChange}, {u"OnSetOriginalText", handleSetOriginalText},
    {u"OnSecondChange", handleSecondChange},
};

}  // namespace

const PluginDefinition PLUGIN{
    .versionText = VERSION_TEXT,
    .handlers = HANDLERS,
    .onLoad = onPluginLoad,
    .onUnload = onPluginUnload,
};

}  // namespace chatterwick
