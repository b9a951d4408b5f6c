#pragma once
// Whether the platform converts a code page at all: Wine 8 has no code page
// 50220, so tests that need it skip there.

#include "platform/win32_api.h"

namespace chatterwick::testing {

inline bool platformHasCodePage(unsigned codePage) {
    return MultiByteToWideChar(codePage, 0, "a", 1, nullptr, 0) > 0;
}

#define CHATTERWICK_SKIP_WITHOUT_CODE_PAGE(codePage)                                  \
    do {                                                                              \
        if (!::chatterwick::testing::platformHasCodePage(codePage)) {                 \
            GTEST_SKIP() << "this platform does not implement code page " << codePage \
                         << " (Wine 8 lacks 50220)";                                  \
        }                                                                             \
    } while (false)

}  // namespace chatterwick::testing
