#pragma once
// The C runtime's functions that the library calls for their platform
// behaviour. Windows builds call msvcrt's own; Linux builds get the stand-in's
// (platform/standin), which follow msvcrt's rules rather than the local C
// library's, whose wchar_t is not a UTF-16 unit and whose rules differ.

#include "platform/win32_api.h"

#ifdef _WIN32
#include <cwchar>
#endif

namespace chatterwick::platform {

#ifdef _WIN32

using ::wcstol;

#else

// wcstol as msvcrt's reads a number, under "C" and "Japanese" alike:
// leading white space skipped (the units Unicode calls spaces, 0x09 to 0x0D,
// U+00A0, U+3000 and others), one optional "+" or "-", then decimal digits of
// any of the scripts whose digits the platform reads (U+FF11 and U+0661 are
// both 1); a value beyond LONG's 32 bits is clamped to the nearest bound, with
// errno ERANGE. When no digit comes, the result is 0 and *end is the text
// itself. Reading stops at the first unit that cannot continue the number,
// and nothing after it is read. Only base 10 is given; any other base reads
// nothing and sets errno to EINVAL.
CHATTERWICK_STANDIN_API LONG wcstol(const WCHAR* text, WCHAR** end, int base) noexcept;

#endif

}  // namespace chatterwick::platform
