// The shared library's counterpart of DllMain's process detach: when the
// library is unloaded or the process exits, a plug-in the host did not unload
// is ended as on Windows, switched-off status included.

#include "host/plugin_lifetime.h"
#include "host/process_detach.h"

namespace chatterwick {
namespace {

struct ProcessDetach {
    ProcessDetach() = default;
    ~ProcessDetach() { detachProcess(); }
    ProcessDetach(const ProcessDetach&) = delete;
    ProcessDetach& operator=(const ProcessDetach&) = delete;
};

}  // namespace

// Objects are destroyed in the reverse order of their construction, so this
// one, made at the first load, goes first.
void armProcessDetach() {
    [[maybe_unused]] static const ProcessDetach processDetach;
}

}  // namespace chatterwick
