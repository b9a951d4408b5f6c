#include "widening_floor.h"

namespace chatterwick::bench {

// Compiled without the vectoriser (see CMakeLists.txt): a converter that
// looks each character up cannot do better than this scalar loop.
std::size_t widenBytes(const char* bytes, std::size_t count, char16_t* units) {
    for (std::size_t i = 0; i < count; ++i) {
        units[i] = static_cast<unsigned char>(bytes[i]);
    }
    return count;
}

}  // namespace chatterwick::bench
