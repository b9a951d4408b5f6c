/*
 * Hands all callers one shared owning pointer, by reference.
 */
#include "protocol/plugin_context.h"

namespace chatterwick {

std::unique_ptr<PluginContext>& currentContext() {
    // Constructed once, on the first call.
    static std::unique_ptr<PluginContext> context;
    return context;
}

}  // namespace chatterwick
