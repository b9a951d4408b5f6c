// The DLL entry point. The runtime constructs the library's statics (the
// plug-in's among them) before the attach call and destroys them after the
// detach call, so ending the plug-in here still finds them.

#include "host/plugin_lifetime.h"
#include "host/process_detach.h"
#include "platform/win32_api.h"

namespace chatterwick {

// DllMain below is the path; there is nothing to set up.
void armProcessDetach() {}

}  // namespace chatterwick

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        chatterwick::detachProcess();
    }
    return TRUE;
}
