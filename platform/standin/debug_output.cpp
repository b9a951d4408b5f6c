// kernel32's debug output: text that reaches whoever listens (on Windows a
// debugger; here the listener that peer_api.h's listenToDebugOutput set),
// and nobody by default.

#include <atomic>

#include "platform/peer_api.h"
#include "platform/win32_api.h"

namespace {

std::atomic<chatterwick::platform::DebugListener> listener{nullptr};

}  // namespace

namespace chatterwick::platform {

void listenToDebugOutput(DebugListener newListener) {
    listener = newListener;
}

}  // namespace chatterwick::platform

extern "C" {

void WINAPI OutputDebugStringW(LPCWSTR text) {
    if (const chatterwick::platform::DebugListener to = listener.load();
        to != nullptr && text != nullptr) {
        to(text);
    }
}

}  // extern "C"
