// The shared library's counterpart of DllMain's process detach: when the
// library is unloaded or the process exits, a plug-in the host did not unload
// is ended as on Windows, switched-off status included.

#include "host/plugin_lifetime.h"
#include "messenger/talk_texts.h"
#include "protocol/plugin_context.h"

namespace {

struct ProcessDetach {
    // Statics are destroyed in the reverse order of their construction: making
    // the talk texts and the context owner first keeps them alive until after
    // the detach work below.
    ProcessDetach() {
        chatterwick::talkTexts();
        chatterwick::currentContext();
    }
    ~ProcessDetach() { chatterwick::detachProcess(); }
    ProcessDetach(const ProcessDetach&) = delete;
    ProcessDetach& operator=(const ProcessDetach&) = delete;
};

const ProcessDetach processDetach;

}  // namespace
