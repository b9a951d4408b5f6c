/*
 * Copies a standard stream's descriptor and writes whole pieces to the copy, which stays open when
 * the original is closed or redirected.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tools/common/own_output_platform.h"

namespace chatterwick::tool {

// The copy's number is 3 or higher, so it cannot take the place of a closed standard stream.
std::optional<OwnDescriptor> duplicateStandard(StandardStream which) {
    const int standard = which == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
    // Closed on exec: the plug-in's children do not get it.
    const int own = fcntl(standard, F_DUPFD_CLOEXEC, 3);
    return own < 0 ? std::nullopt : std::optional<OwnDescriptor>(own);
}

bool writeAll(OwnDescriptor descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(static_cast<int>(descriptor), bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        // A write may take only part: 1000 of 4096 bytes leave 3096.
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace chatterwick::tool
