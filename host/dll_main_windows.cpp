// The DLL entry point. The runtime constructs the library's statics (the talk
// texts among them) before the attach call and destroys them after the detach
// call, so ending the plug-in here still finds them.

#include "host/plugin_lifetime.h"
#include "platform/win32_api.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        chatterwick::detachProcess();
    }
    return TRUE;
}
