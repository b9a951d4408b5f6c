// The stand-in's debug output heard by the store.

#include "hostkit/debug_output.h"
#include "platform/peer_api.h"

namespace chatterwick::hostkit {
namespace {

void caught(const char16_t* text) {
    try {
        detail::keepDebugOutput(text);
    } catch (...) {
        // Without room the text is lost, as a debugger that is too slow loses it.
    }
}

}  // namespace

void catchDebugOutput(const PluginLibrary& /*library*/) {
    platform::listenToDebugOutput(&caught);
}

}  // namespace chatterwick::hostkit
