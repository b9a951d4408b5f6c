#include "hostkit/debug_output.h"

#include <mutex>
#include <utility>

namespace chatterwick::hostkit {
namespace {

// A plug-in that writes without end between two takes is not kept from
// growing the store without bound.
constexpr std::size_t MAX_KEPT_TEXTS = 256;
constexpr std::size_t MAX_TEXT_UNITS = 4096;

std::mutex keptLock;
std::vector<std::u16string> kept;

}  // namespace

void detail::keepDebugOutput(const char16_t* text) {
    std::u16string copy;
    for (std::size_t i = 0; text[i] != 0 && i < MAX_TEXT_UNITS; ++i) {
        copy += text[i];
    }
    const std::lock_guard lock(keptLock);
    if (kept.size() < MAX_KEPT_TEXTS) {
        kept.push_back(std::move(copy));
    }
}

std::vector<std::u16string> takeDebugOutput() {
    const std::lock_guard lock(keptLock);
    return std::exchange(kept, {});
}

}  // namespace chatterwick::hostkit
