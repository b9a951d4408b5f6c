/*
 * Copies a standard stream's handle and writes whole pieces to the copy, which outlives the
 * closing of the original.
 */
#include <windows.h>

#include "tools/common/own_output_platform.h"

namespace chatterwick::tool {

std::optional<OwnDescriptor> duplicateStandard(StandardStream which) {
    const HANDLE standard =
        GetStdHandle(which == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    HANDLE own = nullptr;
    // A process without such a stream gets a null handle, a failed lookup the invalid one; neither
    // can be duplicated.
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return std::nullopt;
    }
    return reinterpret_cast<OwnDescriptor>(own);
}

bool writeAll(OwnDescriptor descriptor, const char* bytes, std::size_t count) {
    const auto handle = reinterpret_cast<HANDLE>(descriptor);
    while (count > 0) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, narrower than a 64-bit size_t: 100000 bytes go as 65536,
        // then 34464.
        const DWORD piece = count > 65536 ? 65536 : static_cast<DWORD>(count);
        if (!WriteFile(handle, bytes, piece, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

}  // namespace chatterwick::tool
